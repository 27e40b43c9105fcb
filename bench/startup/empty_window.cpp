// An empty main window shown the way the program shows its frame (the screen's available area,
// maximized), with nothing else: what a start-up costs at the least.
#include <QApplication>
#include <QMainWindow>
#include <QScreen>

#include "app/first_frame_probe.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    zev::FirstFrameProbe::installIfAsked(app);
    QMainWindow w;
    w.setWindowTitle(QStringLiteral("ZEV"));
    if (QScreen* screen = QGuiApplication::primaryScreen())
        w.setGeometry(screen->availableGeometry());
    w.showMaximized();
    return app.exec();
}
