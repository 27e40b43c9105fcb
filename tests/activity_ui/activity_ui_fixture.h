#pragma once
// The program around the activity dialogs: a throw-away workspace with the calibration files,
// the three standard documents in an analysis context, a nuclide library, the notifier, a
// scripted user and stand-in views that record the commands they are sent.
#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>
#include <QWidget>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "activity/activity_results.h"
#include "activity/calibration_store.h"
#include "activity/ui/activity_host.h"
#include "nuclides/identification.h"
#include "nuclides/nuclide_library.h"
#include "peaks/peak_engine.h"
#include "platform/atomic_file.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/ui/command_target.h"
#include "platform/ui/notifier.h"
#include "spectrum/param_vectors.h"
#include "spectrum/peak_list.h"
#include "spectrum/spectrum_document.h"
#include "spectrum/spectrum_env.h"
#include "spectrum/spectrum_record.h"
#include "spectrum/standard_buffers.h"
#include "support/qt_test_support.h"
#include "support/scripted_interaction.h"
#include "support/temp_dir.h"
#include "support/test_records.h"
#include "workflow/analysis_commands.h"

namespace zev::test {

// A view that only records the commands sent to it.
class RecordingView : public QWidget, public CommandTarget {
  public:
    bool handleCommand(int id) override {
        commands.push_back(id);
        return true;
    }
    std::optional<CommandState> commandState(int) const override { return CommandState{}; }
    int count(int id) const {
        int n = 0;
        for (int c : commands)
            n += c == id;
        return n;
    }
    std::vector<int> commands;
};

struct ActivityUiFixture {
    ActivityUiFixture() {
        paths = Paths::fromWorkspace(dir.path().toStdString());
        writeFileAtomic(paths.akprobRep, formatParamVectors(resetCalibration()));
        spectrumEnv.defaultChannelCount = 1024;
        spectrumEnv.ui = &ui;
        for (int i : {kBufFon, kBufSignal, kBufSignalFon}) {
            docs[i] = std::make_unique<TFrameDocument>(spectrumEnv);
            docs[i]->open();
        }
        signal().paramVectors = {vec({1000, 1000, 3}), vec({0, 0}), vec({0})};
        Nuk cs;
        cs.name = "Cs137";
        cs.insertLine({0.6617f, 85.1f});
        library.insert(cs);
        Nuk co;
        co.name = "Co60";
        co.insertLine({1.1732f, 99.85f});
        co.insertLine({1.3325f, 99.98f});
        library.insert(co);

        analysis = std::make_unique<AnalysisContext>(AnalysisContext{
            paths, ui, clock, spectrumEnv, calibration, peakEnv, ident, library, results,
            SubtractionSettings{},
            AnalysisBuffers{doc(kBufFon), doc(kBufSignal), doc(kBufSignalFon)}, signalFonFlag});
    }

    TFrameDocument& doc(int i) { return *docs[i]; }
    Frame_qel& signal() { return *docs[kBufSignal]->getRecord(); }
    Frame_qel& sigFon() { return *docs[kBufSignalFon]->getRecord(); }
    Frame_qel& background() { return *docs[kBufFon]->getRecord(); }
    TPicList& peaks() { return docs[kBufSignalFon]->peaks; }
    std::string rep() const { return readBytes(paths.akprobRep); }

    // Counts in the Signal-background spectrum, so it is not empty.
    void fillSigFon(uint32_t liveTime = 100) {
        Frame_qel& f = sigFon();
        for (std::size_t c = 0; c < f.measuredCounts.size(); ++c)
            f.measuredCounts[c] = f.displayCounts[c] = 1;
        f.liveTime = liveTime;
        f.integral = f.sumDisplayCounts();
    }

    QTemporaryDir dir;
    Paths paths;
    ScriptedInteraction ui;
    ParamVectors calibration = resetCalibration();
    TNukList results;
    ManualClock clock;
    PeakEnv peakEnv;
    IdentSettings ident;
    bool signalFonFlag = false;
    SpectrumEnv spectrumEnv;
    std::map<int, std::unique_ptr<TFrameDocument>> docs;
    NukLib library;
    Notifier notifier;
    RecordingView sigFonView;
    QWidget* active = nullptr;
    int arranged = 0;
    std::unique_ptr<AnalysisContext> analysis;

    // The program around the dialogs: the Signal-background document has a recording view,
    // the active view is whatever the test sets, arranging the windows is counted.
    class Host : public ActivityHost {
      public:
        explicit Host(ActivityUiFixture& rig) : rig_(rig) {}
        // Made on first use: the analysis context comes after the host.
        ActivityServices& activity() override {
            if (!services_) services_.emplace(*rig_.analysis);
            return *services_;
        }
        Notifier& notifier() override { return rig_.notifier; }
        QWidget* viewOf(TFrameDocument* d) override {
            return d == rig_.docs[kBufSignalFon].get() ? &rig_.sigFonView : nullptr;
        }
        QWidget* activeView() override { return rig_.active; }
        void arrangeWindows() override { ++rig_.arranged; }

      private:
        ActivityUiFixture& rig_;
        std::optional<AnalysisActivityServices> services_;
    };
    Host host{*this};
};

}  // namespace zev::test
