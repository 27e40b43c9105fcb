// Runs the whole program (frame, real spectrum views, accumulation panel, dose-rate window) on
// the simulator at a high speed factor: accumulation after accumulation, and a continuous dose
// measurement, until the simulated hours are over. Every few wall seconds it prints
//   sample <simulated hours> <resident set in KiB> <accumulations> <dose readings>
// and at the end "done". Questions get their default answer; messages go to stderr.
//
//   zev_bench_soak [--hours H] [--speed S] [--exposure SECONDS] [--sample-ms MS]
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "acquisition/ui/accumulation_panel.h"
#include "app/app_setup.h"
#include "app/application.h"
#include "app/doc_manager.h"
#include "app/main_frame.h"
#include "dose/ui/dose_window.h"
#include "platform/interaction.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/ui/command_ids.h"

using namespace zev;

namespace {

// Reads the status file as a key followed by the rest of its line, until the key is VmRSS:, whose
// number is in KiB. The result is -1 when the file cannot be read or has no such key.
long residentKiB() {
    std::ifstream status("/proc/self/status");
    std::string key;
    long value = 0;
    while (status >> key) {
        if (key == "VmRSS:") {
            status >> value;
            return value;
        }
        // Drops the rest of the line, so the next word read is again a key and not a value.
        status.ignore(1 << 20, '\n');
    }
    return -1;
}

// The first occurrence of the name wins. The loop stops one short of the end, so a name given
// last, without a value, yields the fallback.
double argValue(int argc, char** argv, const char* name, double fallback) {
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == name) return std::atof(argv[i + 1]);
    return fallback;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    setUpApplication(app);
    const double hours = argValue(argc, argv, "--hours", 24.0);
    const double speed = argValue(argc, argv, "--speed", 1440.0);
    const int exposure = static_cast<int>(argValue(argc, argv, "--exposure", 1800.0));
    const int sampleMs = static_cast<int>(argValue(argc, argv, "--sample-ms", 2000.0));

    // The process number keeps simultaneous runs apart; whatever an earlier process with the same
    // number left is deleted before the workspace is made.
    const std::filesystem::path ws =
        std::filesystem::temp_directory_path() / ("zev-soak-" + std::to_string(::getpid()));
    std::filesystem::remove_all(ws);
    std::string error;
    if (!prepareWorkspace(ws, findResourcesDir() / "workspace", &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    // Must be in the workspace before the program starts on it. The same factor converts wall time
    // to simulated time below, so the two have to agree.
    writePrivateProfileString("simulator", "speed", std::to_string(speed), ws / "simulator.ini");

    // Kept outside the block, whose end destroys the timers, the program and its interaction
    // object before the workspace directory is removed.
    int rc = 0;
    {
        SilentInteraction ui;
        ui.printToStderr = true;
        ui.defaultAnswer = Answer::Yes;
        QelAppOptions options;
        options.ui = &ui;
        options.sound = false;
        QelApp qel(Paths::fromWorkspace(ws), options);
        qel.start();
        MainFrame& frame = qel.frame();
        TDNakop* panel = qel.accumulationPanel();
        if (!panel) {
            std::fprintf(stderr, "no accumulation panel\n");
            return 1;
        }
        // The accumulation window in view, so every indication repaints a real plot.
        qel.docs().activateStandard(kBufNakop);
        if (QMdiSubWindow* w = qel.docs().standardWindow(kBufNakop)) w->showMaximized();

        // Widgets are found by object name, so these strings must match the names given in the
        // panel.
        auto* start = panel->findChild<QPushButton*>(QStringLiteral("button102"));
        auto* exposureEdit = panel->findChild<QLineEdit*>(QStringLiteral("edit101"));
        int accumulations = 0;
        QElapsedTimer wall;
        wall.start();
        // With the defaults, 24 h at a factor of 1440 take 60 wall seconds, and an exposure of
        // 1800 s takes 1.25.
        const double wallSecondsNeeded = hours * 3600.0 / speed;
        auto simulatedHours = [&] { return wall.elapsed() / 1000.0 * speed / 3600.0; };

        QTimer driver;
        // Polls instead of waiting for an end signal: each tick restarts whatever has stopped. At
        // 250 ms and a factor of 1440, up to 360 simulated seconds can pass idle between two
        // accumulations.
        QObject::connect(&driver, &QTimer::timeout, [&] {
            if (!panel->isRunning()) {
                exposureEdit->setText(QString::number(exposure));  // simulated seconds
                start->click();
                // Asked again after the click, so a start that did not take is not counted and is
                // tried at the next tick.
                if (panel->isRunning()) ++accumulations;
            }
            TDozaDlg* dose = panel->doseWindow();
            if (!dose) {
                frame.dispatch(cmd::DoseRate);
                dose = panel->doseWindow();
            }
            if (dose) {
                auto* continuous = dose->findChild<QCheckBox*>(QStringLiteral("continuous"));
                auto* run = dose->findChild<QPushButton*>(QStringLiteral("start"));
                // A click toggles the box, hence the check first. Unlike setChecked, it also emits
                // the clicked signal, as a user's click does.
                if (continuous && !continuous->isChecked()) continuous->click();
                if (run && run->isEnabled() && !dose->measurement().running()) run->click();
            }
        });
        driver.start(250);

        QTimer sampler;
        // The readings are the lines the dose window holds at this moment, or 0 without a window.
        // Flushing each sample lets a reader on a pipe see it at once.
        QObject::connect(&sampler, &QTimer::timeout, [&] {
            TDozaDlg* dose = panel->doseWindow();
            const size_t readings = dose ? dose->measurement().lines().size() : 0;
            std::printf("sample %.3f %ld %d %zu\n", simulatedHours(), residentKiB(), accumulations,
                        readings);
            std::fflush(stdout);
            // The end is tested only here, after printing, so the run lasts until the first sample
            // at or past the needed time, and that sample comes before "done".
            if (wall.elapsed() / 1000.0 >= wallSecondsNeeded) {
                std::printf("done\n");
                std::fflush(stdout);
                QApplication::quit();
            }
        });
        sampler.start(sampleMs);
        rc = app.exec();
        qel.shutdown();
    }
    std::filesystem::remove_all(ws);
    return rc;
}
