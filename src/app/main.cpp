#include <QApplication>
#include <QMessageBox>
#include <cstdio>
#include <string>

#include "app/app_setup.h"
#include "app/qel_app.h"
#include "platform/paths.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    zev::setUpApplication(app);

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
    zev::QelApp qel(zev::Paths::fromWorkspace(home));
    qel.start();
    const int rc = app.exec();
    qel.shutdown();
    return rc;
}
