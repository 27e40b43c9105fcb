// Drives the program the way an operator would and saves screenshots: the four standard
// windows tiled, an accumulation running, a spectrum with its peaks in logarithmic scale, the
// About box, the appearance dialog and an open menu. Run under a display (xvfb-run -a).
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <cstdio>
#include <functional>

#include "acquisition/ui/accumulation_panel.h"
#include "app/about_dialog.h"
#include "app/app_context.h"
#include "app/app_setup.h"
#include "app/main_frame.h"
#include "app/qel_app.h"
#include "platform/profile.h"
#include "platform/ui/command_ids.h"

using namespace zev;

namespace {

QString outDir;

void shot(const QString& name) {
    QApplication::processEvents();
    const QPixmap p = QGuiApplication::primaryScreen()->grabWindow(0);
    const QString file = outDir + QLatin1Char('/') + name;
    std::printf("%s %s\n", qPrintable(file), p.save(file) ? "saved" : "FAILED");
}

// Runs the steps one after another, each `ms` after the previous one.
struct Script {
    std::vector<std::pair<int, std::function<void()>>> steps;
    size_t next = 0;
    void add(int ms, std::function<void()> f) { steps.emplace_back(ms, std::move(f)); }
    void run() {
        if (next >= steps.size()) {
            QApplication::quit();
            return;
        }
        auto& [ms, f] = steps[next++];
        QTimer::singleShot(ms, [this, &f] {
            f();
            run();
        });
    }
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    setUpApplication(app);
    outDir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    const std::filesystem::path ws = std::filesystem::temp_directory_path() / "zev-screens-ws";
    std::filesystem::remove_all(ws);
    prepareWorkspace(ws, findResourcesDir() / "workspace");
    writePrivateProfileString("simulator", "speed", "100", ws / "simulator.ini");

    SilentInteraction ui;
    ui.printToStderr = true;
    QelAppOptions options;
    options.ui = &ui;
    options.sound = false;
    QelApp qel(Paths::fromWorkspace(ws), options);
    qel.start();
    MainFrame& frame = qel.frame();
    TDNakop* panel = qel.accumulationPanel();

    Script s;
    s.add(1500, [&] {
        frame.dispatch(cmd::WindowTile);
        shot(QStringLiteral("01-tiled.png"));
    });
    s.add(200, [&] {
        qel.docs().activateStandard(kBufNakop);
        frame.dispatch(cmd::WindowCascade);
        if (QMdiSubWindow* w = qel.docs().standardWindow(kBufNakop)) w->showMaximized();
        panel->findChild<QLineEdit*>(QStringLiteral("edit101"))->setText(QStringLiteral("900"));
        panel->findChild<QPushButton*>(QStringLiteral("button102"))->click();
    });
    s.add(2600, [&] { shot(QStringLiteral("02-accumulating-a.png")); });
    s.add(3000, [&] { shot(QStringLiteral("02-accumulating-b.png")); });
    s.add(6000, [&] {
        // The exposure is over: the accumulated spectrum goes to the signal.
        emit qel.context().notifier.copySpectrum(qel.docs().standardWindow(kBufNakop),
                                                 qel.docs().standardWindow(kBufSignal));
        qel.docs().activateStandard(kBufSignalFon);
        if (QMdiSubWindow* w = qel.docs().standardWindow(kBufSignalFon)) w->showMaximized();
    });
    s.add(500, [&] {
        frame.dispatch(cmd::PeakSearch);
        frame.dispatch(cmd::Logarithm);
        frame.dispatch(cmd::AutoScale);
    });
    s.add(800, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w != &frame && w->isVisible() && qobject_cast<QDialog*>(w)) w->move(700, 80);
        shot(QStringLiteral("03-peaks-log.png"));
    });
    s.add(200, [&] {
        auto* about = new AboutDialog(&frame);
        about->setAttribute(Qt::WA_DeleteOnClose);
        about->show();
        QTimer::singleShot(400, [about] {
            shot(QStringLiteral("04-about.png"));
            about->close();
        });
    });
    s.add(800, [&] {
        QTimer::singleShot(600, [] {
            shot(QStringLiteral("05-appearance.png"));
            if (QWidget* m = QApplication::activeModalWidget())
                if (auto* d = qobject_cast<QDialog*>(m)) d->reject();
        });
        frame.dispatch(cmd::Appearance);
    });
    s.add(500, [&] {
        QMenu* menu = frame.topMenu(QStringLiteral("Файл"));
        menu->popup(frame.mapToGlobal(QPoint(8, 22)));
        QTimer::singleShot(300, [menu, &frame] {
            menu->setActiveAction(frame.action(cmd::Exit));
            QTimer::singleShot(200, [menu] {
                shot(QStringLiteral("06-file-menu.png"));
                menu->close();
            });
        });
    });
    s.add(1200, [&] {
        QMenu* menu = frame.topMenu(QStringLiteral("Обработка"));
        menu->popup(frame.mapToGlobal(QPoint(260, 22)));
        QTimer::singleShot(400, [menu] {
            shot(QStringLiteral("07-processing-menu.png"));
            menu->close();
        });
    });
    s.add(1000, [&] {
        frame.dispatch(cmd::WindowTile);
        QMenu* menu = frame.topMenu(QStringLiteral("Окно"));
        menu->popup(frame.mapToGlobal(QPoint(400, 22)));
        QTimer::singleShot(400, [menu] {
            shot(QStringLiteral("08-window-menu.png"));
            menu->close();
        });
    });
    s.add(800, [] {});
    s.run();
    const int rc = app.exec();
    qel.docs().standardDocument(kBufNakop)->setDirty(false);
    qel.shutdown();
    return rc;
}
