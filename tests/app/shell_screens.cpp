// Drives the program the way an operator would and saves screenshots: the four standard
// windows tiled, an accumulation running, a spectrum with its peaks in logarithmic scale, the
// About box, the appearance dialog, open menus, and every dialog of the menus and bars opened by
// its command on the accumulated spectrum; then the windows following their documents (a file
// opened, an accumulation started over it, reset, the stabilization switched), the dose-rate
// window and help coming back after their native windows were destroyed, help over a dialog that
// waits for it, and a failed Open. Run under a display (xvfb-run -a).
#include <dlfcn.h>
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <QTimer>

#include <cstdint>
#include <cstdio>
#include <functional>

#include "acquisition/ui/accumulation_panel.h"
#include "activity/ui/activity_commands.h"
#include "activity/ui/peak_activity_dialog.h"
#include "activity/ui/peak_efficiency_dialog.h"
#include "app/about_dialog.h"
#include "app/app_context.h"
#include "app/app_setup.h"
#include "app/application.h"
#include "app/dialog_commands.h"
#include "app/main_frame.h"
#include "app/tool_box.h"
#include "dose/ui/dose_window.h"
#include "nuclides/ui/library_list_dialog.h"
#include "peaks/ui/peak_list_dialog.h"
#include "platform/atomic_file.h"
#include "platform/profile.h"
#include "platform/ui/command_ids.h"
#include "platform/ui/help_window.h"
#include "protocol/ui/protocol_add_dialog.h"
#include "protocol/ui/protocol_printer.h"
#include "protocol/ui/protocol_session.h"
#include "protocol/ui/protocol_window.h"
#include "spectrum/qel_file.h"

using namespace zev;

namespace {

QString outDir;

void shot(const QString& name) {
    // Without a window manager the frame repaints what a moved dialog uncovered only once the
    // server's expose events came back: give them a moment.
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 150) {
        QApplication::processEvents();
        QThread::msleep(10);
    }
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

// The dialogs come up where a window manager would put them: over the frame, not in a corner,
// side by side when there are several.
void placeDialogs(QWidget& frame) {
    std::vector<QWidget*> dialogs;
    int width = 0;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w == &frame || !w->isVisible() || !qobject_cast<QDialog*>(w)) continue;
        dialogs.push_back(w);
        width += w->frameGeometry().width() + 12;
    }
    int x = std::max(40, frame.geometry().center().x() - width / 2);
    for (QWidget* w : dialogs) {
        w->move(x, std::max(60, frame.geometry().center().y() - w->height() / 2 - 120));
        x += w->frameGeometry().width() + 12;
    }
}

// Runs `command`; once its modal dialog is up, `prepare` may fill it, the screenshot is taken
// and `finish` closes it (reject by default).
void modalShot(QWidget& frame, const std::function<void(int)>& dispatch, int command,
               const QString& name, std::function<void(QDialog&)> prepare = {},
               std::function<void(QDialog&)> finish = {}) {
    QTimer::singleShot(700, [&frame, name, prepare, finish] {
        auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!d) {
            std::printf("%s: no dialog came up\n", qPrintable(name));
            return;
        }
        if (prepare) prepare(*d);
        placeDialogs(frame);
        QTimer::singleShot(400, [name, d, finish] {
            shot(name);
            if (finish)
                finish(*d);
            else
                d->reject();
        });
    });
    dispatch(command);
}

// Destroys the X window of `w` behind Qt's back, as a window manager that went away or a forced
// close from outside does. libxcb is already loaded by the platform plugin.
bool destroyNativeWindow(QWidget& w) {
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    void* lib = dlopen("libxcb.so.1", RTLD_NOW | RTLD_NOLOAD);
    if (!x11 || !lib) return false;
    using DestroyFn = unsigned (*)(void*, uint32_t);
    using FlushFn = int (*)(void*);
    auto destroy = reinterpret_cast<DestroyFn>(dlsym(lib, "xcb_destroy_window"));
    auto flush = reinterpret_cast<FlushFn>(dlsym(lib, "xcb_flush"));
    if (!destroy || !flush) return false;
    destroy(x11->connection(), static_cast<uint32_t>(w.winId()));
    flush(x11->connection());
    return true;
}

QMdiSubWindow* maximize(QelApp& qel, int buffer) {
    qel.docs().activateStandard(buffer);
    QMdiSubWindow* w = qel.docs().standardWindow(buffer);
    if (w) w->showMaximized();
    return w;
}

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
    s.add(800, [&] { placeDialogs(frame); });
    s.add(300, [&] { shot(QStringLiteral("03-peaks-log.png")); });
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
    // The dialogs of the analysis commands, on the accumulated spectrum.
    auto dispatch = [&frame](int command) { frame.dispatch(command); };
    auto closeDialogs = [&frame] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w != &frame && w->isVisible() && qobject_cast<QDialog*>(w)) w->close();
    };
    s.add(600, [&] {
        closeDialogs();
        qel.docs().activateStandard(kBufSignalFon);
        if (QMdiSubWindow* w = qel.docs().standardWindow(kBufSignalFon)) w->showMaximized();
    });
    s.add(300, [&] { frame.dispatch(cmd::PeakParameters); });
    s.add(700, [&] {
        placeDialogs(frame);
        if (ADPickList* list = qel.dialogs().peakLists().dialog()) list->setIndexValue(2);
    });
    s.add(400, [&] { shot(QStringLiteral("09-peak-list.png")); });
    s.add(300, [&] {
        closeDialogs();
        modalShot(frame, dispatch, cmd::PeakSearchSettings,
                  QStringLiteral("10-search-parameters.png"));
    });
    s.add(300, [&] {
        modalShot(frame, dispatch, cmd::SmoothingFilter, QStringLiteral("11-smoothing.png"));
    });
    s.add(300, [&] {
        modalShot(frame, dispatch, cmd::NuclideLibraries, QStringLiteral("12-libraries.png"));
    });
    s.add(300, [&] {
        modalShot(frame, dispatch, cmd::Radiometry, QStringLiteral("13-radiometry.png"));
    });
    s.add(300, [&] {
        modalShot(frame, dispatch, cmd::RadiometrySetup, QStringLiteral("14-radiometry-mode.png"));
    });
    s.add(300, [&] {
        // The calibration dialog works on the accumulation window.
        qel.docs().activateStandard(kBufNakop);
        if (QMdiSubWindow* w = qel.docs().standardWindow(kBufNakop)) w->showMaximized();
        frame.dispatch(cmd::EnergyCalibration);
    });
    s.add(1200, [&] { placeDialogs(frame); });
    s.add(300, [&] {
        shot(QStringLiteral("15-energy-calibration.png"));
        closeDialogs();
    });
    // Without a window manager nothing activates a new window; the dialogs fill their lists on
    // activation.
    s.add(300, [&] { frame.dispatch(cmd::ActivityByPeaks); });
    s.add(1000, [&] {
        placeDialogs(frame);
        if (QDialog* d = qel.dialogs().activity().activityDialog()) d->activateWindow();
    });
    s.add(300, [&] {
        shot(QStringLiteral("16-activity-by-peaks.png"));
        closeDialogs();
    });
    s.add(300, [&] { frame.dispatch(cmd::EffCalibrationByPeaks); });
    s.add(1000, [&] {
        placeDialogs(frame);
        if (QDialog* d = qel.dialogs().activity().calibrationDialog()) d->activateWindow();
    });
    s.add(300, [&] {
        shot(QStringLiteral("17-calibration-by-peaks.png"));
        closeDialogs();
    });
    s.add(300, [&] {
        modalShot(frame, dispatch, cmd::ActivityByErn, QStringLiteral("18-activity-ern.png"));
    });
    s.add(300, [&] {
        modalShot(frame, dispatch, cmd::EffCalibrationByErn,
                  QStringLiteral("19-calibration-ern.png"));
    });
    s.add(300, [&] {
        qel.docs().activateStandard(kBufSignalFon);
        modalShot(frame, dispatch, cmd::AddToProtocol, QStringLiteral("20-add-to-protocol.png"), {},
                  [](QDialog& d) {
                      if (auto* p = qobject_cast<ADProtPar*>(&d))
                          p->button(ADProtPar::kAdd)->click();
                  });
    });
    s.add(900, [&] { shot(QStringLiteral("21-protocol.png")); });
    s.add(300, [&] {
        // Printed without a printer: a PDF beside the protocol in the archive directory.
        ProtocolPrinter& printer = qel.dialogs().protocol().printer();
        printer.confirm = [](QPrinter&, QWidget*) { return true; };
        frame.dispatch(cmd::FilePrint);
        std::printf("protocol printed on %d page(s)\n", printer.lastPageCount());
        qel.docs().activateStandard(kBufSignalFon);
        frame.dispatch(cmd::FilePrint);
    });
    // The bar "Дозиметр".
    s.add(500, [&] { frame.dispatch(cmd::DoseRate); });
    s.add(2500, [&] { placeDialogs(frame); });
    s.add(300, [&] { shot(QStringLiteral("22-dose-rate.png")); });
    s.add(300, [&] { frame.dispatch(cmd::DoseSettings); });
    s.add(900, [&] { placeDialogs(frame); });
    s.add(300, [&] {
        shot(QStringLiteral("23-dose-settings.png"));
        closeDialogs();
    });
    s.add(500, [&] {
        modalShot(frame, dispatch, cmd::ArchiveDirectory,
                  QStringLiteral("24-archive-directory.png"));
    });
    // Windows follow their documents: a saved spectrum opened in a window of its own comes up
    // scaled to its counts.
    const std::filesystem::path saved = ws / "ARCH" / "SAVED.QEL";
    s.add(600, [&] {
        closeDialogs();
        if (Frame_qel* r = qel.docs().standardDocument(kBufSignal)->getRecord())
            saveQelFile(*r, saved);
        if (TFrameDocument* d = qel.docs().openFile(saved))
            if (QMdiSubWindow* w = qel.docs().windowOf(d)) w->showMaximized();
    });
    s.add(600, [&] { shot(QStringLiteral("30-opened-file-autoscaled.png")); });
    // An N42 file with a background and a foreground: both go where the analysis wants them.
    // A copy in the workspace: opening a file makes its folder the archive folder, and the
    // later steps write there.
    const std::filesystem::path n42 = ws / "ARCH" / "pair.n42";
    s.add(300, [&] {
        std::error_code ec;
        std::filesystem::copy_file(ZEV_TEST_DATA "/interchange/example3_Al_Fe_NaI_3x3_1m.n42", n42,
                                   std::filesystem::copy_options::overwrite_existing, ec);
        frame.filesDropped({QString::fromStdString(n42.string())});
    });
    s.add(600, [&] {
        frame.dispatch(cmd::WindowTile);
        shot(QStringLiteral("30b-n42-foreground-and-background.png"));
    });
    s.add(300, [&] {
        qel.docs().activateStandard(kBufSignal);
        modalShot(frame, dispatch, cmd::PlotExport, QStringLiteral("30c-plot-export.png"));
    });
    s.add(300, [&] {
        // Copied into the accumulation window, which takes its name.
        TFrameDocument* opened = qel.docs().documents().back();
        emit qel.context().notifier.copySpectrum(qel.docs().windowOf(opened),
                                                 qel.docs().standardWindow(kBufNakop));
        maximize(qel, kBufNakop);
    });
    s.add(600, [&] { shot(QStringLiteral("31-copied-into-accumulation.png")); });
    s.add(300, [&] {
        // "Пуск" over it: the window is named "Накопление" again and the old curve is gone.
        panel->findChild<QLineEdit*>(QStringLiteral("edit101"))->setText(QStringLiteral("900"));
        panel->findChild<QPushButton*>(QStringLiteral("button102"))->click();
    });
    s.add(2500, [&] { shot(QStringLiteral("32-started-over-the-loaded-spectrum.png")); });
    s.add(300, [&] {
        frame.dispatch(cmd::WindowTile);
        shot(QStringLiteral("32b-titles-while-accumulating.png"));
        maximize(qel, kBufNakop);
    });
    s.add(300, [&] {
        panel->findChild<QPushButton*>(QStringLiteral("button103"))->click();  // Стоп
        ui.defaultAnswer = Answer::Yes;
        panel->findChild<QPushButton*>(QStringLiteral("button105"))->click();  // Сброс, Да
        ui.defaultAnswer = Answer::Ok;
    });
    s.add(600, [&] { shot(QStringLiteral("33-after-reset.png")); });
    s.add(300, [&] { panel->findChild<QPushButton*>(QStringLiteral("button102"))->click(); });
    s.add(3000, [&] {
        panel->findChild<QPushButton*>(QStringLiteral("button103"))->click();
        // The stabilization switched: the scale of the accumulation window is rebuilt and shown.
        frame.dispatch(cmd::Stabilization);
    });
    s.add(600, [&] { shot(QStringLiteral("34-stabilization-switched.png")); });
    s.add(300, [&] { frame.dispatch(cmd::Stabilization); });
    // The dose-rate window and help, their X windows destroyed from outside, asked for again.
    s.add(300, [&] {
        frame.dispatch(cmd::DoseRate);
        frame.dispatch(cmd::HelpContents);
    });
    s.add(1200, [&] {
        TDozaDlg* d = panel->doseWindow();
        std::printf("dose window destroyed from outside: %s\n",
                    d && destroyNativeWindow(*d) ? "yes" : "no");
        std::printf("help destroyed from outside: %s\n",
                    destroyNativeWindow(frame.help()) ? "yes" : "no");
    });
    s.add(600, [&] { shot(QStringLiteral("35-dose-and-help-destroyed.png")); });
    s.add(300, [&] {
        frame.dispatch(cmd::DoseRate);
        frame.dispatch(cmd::HelpUsing);
    });
    s.add(900, [&] {
        placeDialogs(frame);
        frame.help().move(frame.geometry().right() - frame.help().width() - 40, 120);
    });
    s.add(300, [&] { shot(QStringLiteral("36-dose-and-help-back.png")); });
    s.add(300, [&] {
        frame.help().close();
        closeDialogs();
        // Help from a dialog that waits: it comes up above the dialog and takes the input.
        QTimer::singleShot(700, [&frame] {
            if (auto* d = qobject_cast<ADNLib*>(QApplication::activeModalWidget())) {
                placeDialogs(frame);
                d->button(106)->click();
                QTimer::singleShot(600, [&frame, d] {
                    frame.help().move(d->geometry().right() - 120, d->geometry().top() + 40);
                    QTimer::singleShot(300, [&frame, d] {
                        std::printf(
                            "input goes to help: %s\n",
                            QApplication::activeModalWidget() == &frame.help() ? "yes" : "no");
                        shot(QStringLiteral("37-help-over-a-waiting-dialog.png"));
                        frame.help().close();
                        d->reject();
                    });
                });
            }
        });
        frame.dispatch(cmd::NuclideLibraries);
    });
    s.add(2500, [&] {
        // A file that cannot be read: its message, and no empty window named after it.
        const std::filesystem::path bad = ws / "ARCH" / "BROKEN.QEL";
        writeFileAtomic(bad, "1024\r\n999\r\n");
        const auto before = frame.mdiArea()->subWindowList().size();
        qel.docs().openFile(bad);
        std::printf("windows before and after the failed Open: %d %d\n", int(before),
                    int(frame.mdiArea()->subWindowList().size()));
        frame.dispatch(cmd::WindowTile);
    });
    s.add(600, [&] { shot(QStringLiteral("38-failed-open-leaves-no-window.png")); });
    // The table of all peaks beside the window whose peaks it lists.
    s.add(300, [&] {
        maximize(qel, kBufSignalFon);
        if (QAction* a = frame.findChild<QAction*>(QStringLiteral("showPeakTable")))
            if (!a->isChecked()) a->trigger();
    });
    s.add(600, [&] { shot(QStringLiteral("40-peak-table.png")); });
    // The copy between buffers from the tool box button's context menu.
    s.add(300, [&] {
        if (QAction* a = frame.findChild<QAction*>(QStringLiteral("showPeakTable"))) a->trigger();
        BufferButton* b = frame.toolBox()->bufferButton(kBufNakop);
        QMenu* menu = b->makeCopyMenu(b);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(b->mapToGlobal(b->rect().center()));
    });
    s.add(500, [&] {
        shot(QStringLiteral("41-buffer-copy-menu.png"));
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) menu->close();
    });
    // The dose-rate window over a threshold it exceeds: the level and the channel in words and
    // colour, the trend and the log of the level changes, with no sound device.
    s.add(300, [&] { frame.dispatch(cmd::DoseRate); });
    s.add(800, [&] {
        if (TDozaDlg* d = panel->doseWindow()) {
            d->findChild<QLineEdit*>(QStringLiteral("lim1"))->setText(QStringLiteral("0.01"));
            d->findChild<QLineEdit*>(QStringLiteral("lim2"))->setText(QStringLiteral("0.15"));
            d->findChild<QAbstractButton*>(QStringLiteral("continuous"))->click();
        }
        placeDialogs(frame);
    });
    s.add(5000, [&] { shot(QStringLiteral("42-dose-rate-alarm.png")); });
    s.add(300, [&] { closeDialogs(); });
    s.add(800, [] {});
    s.run();
    const int rc = app.exec();
    qel.docs().standardDocument(kBufNakop)->setDirty(false);
    qel.shutdown();
    return rc;
}
