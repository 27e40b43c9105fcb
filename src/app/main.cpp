#include <fontconfig/fontconfig.h>

#include <QApplication>
#include <QMessageBox>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <cstdio>
#include <string>
#include <thread>

#include "acquisition/driver_entry.h"
#include "app/app_context.h"
#include "app/app_setup.h"
#include "app/application.h"
#include "app/first_frame_probe.h"
#include "app/main_frame.h"
#include "app/startup_prefetch.h"
#include "platform/paths.h"

int main(int argc, char** argv) {
    // The first widget that measures text waits for the font configuration: its files read and
    // its caches mapped, longer than anything else the frame's building waits for. That needs
    // no application object, so it is done while the application connects to the display.
    std::thread fontConfig([] { FcInit(); });
    QApplication app(argc, argv);
    fontConfig.join();
    zev::setUpApplication(app);
    zev::FirstFrameProbe::installIfAsked(app);
    // The command icons are drawn beside the frame's building at the bars' icon size; on a
    // scaled screen the bars ask for other sizes, which the icons draw themselves as before.
    const qreal scale = QGuiApplication::primaryScreen()
                            ? QGuiApplication::primaryScreen()->devicePixelRatio()
                            : 1.0;
    const int iconPx = QApplication::style()->pixelMetric(QStyle::PM_ToolBarIconSize);
    zev::StartupPrefetch prefetch(scale == 1.0 ? zev::MainFrame::commandIconFiles() : QStringList(),
                                  QSize(iconPx, iconPx));

    std::filesystem::path home = zev::defaultWorkspace();
    bool quitAfterStart = false;
    zev::WorkspaceFill fill = zev::WorkspaceFill::FirstRun;
    QStringList files;
    const QStringList args = QApplication::arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--home") && i + 1 < args.size()) {
            home = args[++i].toStdString();
        } else if (args[i].startsWith(QLatin1String("--home="))) {
            home = args[i].mid(7).toStdString();
        } else if (args[i] == QLatin1String("--fill-workspace")) {
            // The defaults back: every file missing in the workspace is copied again.
            fill = zev::WorkspaceFill::Missing;
        } else if (args[i] == QLatin1String("--quit-after-start")) {
            // For the installation check: start, say which driver module the settings name,
            // and quit.
            quitAfterStart = true;
        } else if (args[i] == QLatin1String("--help") || args[i] == QLatin1String("-h")) {
            std::printf("Usage: zev [--home DIR] [--fill-workspace] [FILE...]\n");
            return 0;
        } else if (!args[i].startsWith(QLatin1Char('-'))) {
            files << args[i];  // spectrum files to open, as a file manager passes them
        }
    }
    std::string error;
    if (!zev::prepareWorkspace(home, zev::findResourcesDir() / "workspace", &error, fill)) {
        QMessageBox::critical(nullptr, QStringLiteral("ZEV"), QString::fromStdString(error));
        return 1;
    }
    zev::QelAppOptions options;
    options.prefetch = &prefetch;
    zev::QelApp qel(zev::Paths::fromWorkspace(home), options);
    qel.start();
    if (!files.isEmpty())
        QTimer::singleShot(0, &app, [&qel, files] { qel.frame().filesDropped(files); });
    int status = 0;
    if (quitAfterStart) {
        const zev::AppContext& c = qel.context();
        const zev::DriverEntry entry = zev::parseDriverEntry(c.settings.currentDriverEntry(), 0, 0);
        const auto module =
            zev::resolveDriverModule(entry.moduleName, c.paths, zev::programDriverDirs());
        std::printf("driver: %s\n", module.empty() ? "(none)" : module.string().c_str());
        std::fflush(stdout);
        status = module.empty() ? 1 : 0;
        QTimer::singleShot(0, &app, [] { QApplication::quit(); });
    }
    const int rc = app.exec();
    qel.shutdown();
    return rc != 0 ? rc : status;
}
