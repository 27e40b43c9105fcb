#include <QApplication>
#include <QMessageBox>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/main_frame.h"
#include "platform/paths.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ZEV"));
    QApplication::setOrganizationName(QStringLiteral("zev"));

    std::filesystem::path home = zev::defaultWorkspace();
    const QStringList args = QApplication::arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--home") && i + 1 < args.size()) {
            home = args[++i].toStdString();
        } else if (args[i].startsWith(QLatin1String("--home="))) {
            home = args[i].mid(7).toStdString();
        } else if (args[i] == QLatin1String("--help") || args[i] == QLatin1String("-h")) {
            std::printf("Usage: zev [--home DIR]\n");
            return 0;
        }
    }
    std::string error;
    if (!zev::prepareWorkspace(home, zev::findResourcesDir() / "workspace", &error)) {
        QMessageBox::critical(nullptr, QStringLiteral("ZEV"), QString::fromStdString(error));
        return 1;
    }
    zev::MainFrame frame;
    frame.showMaximized();
    return app.exec();
}
