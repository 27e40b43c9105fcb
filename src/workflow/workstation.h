#pragma once
// A workstation session without a user interface: the standard documents the analysis commands
// act on, over a start-up (WorkstationSetup) read from a workspace the way the program reads it.
// zev-cli analyses every file in a new session (one per thread, started afresh with restart()),
// so a result never depends on the files analysed before it or on how many run at once.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "activity/activity_results.h"
#include "nuclides/identification.h"
#include "nuclides/nuclide_library.h"
#include "peaks/peak_engine.h"
#include "platform/paths.h"
#include "spectrum/param_vectors.h"
#include "spectrum/spectrum_document.h"
#include "spectrum/spectrum_env.h"
#include "workflow/analysis_commands.h"
#include "workflow/startup.h"

namespace zev {

class Clock;
class Interaction;
class Profile;

// Start-up's default background: W/FON/DEF_FON.QEL into the background document when that file
// exists, titled "DEF_FON.QEL - Фон ". A file that cannot be loaded is reported ("Невозможно
// загрузить файл %s\n .", caption "ZEV") and leaves an empty background. False then.
bool loadDefaultBackground(TFrameDocument& fon, const Paths& paths, Interaction& ui);

class Workstation {
  public:
    // The standard documents, empty, titled as the program titles them, and the default
    // background loaded into the background document.
    Workstation(const WorkstationSetup& setup, Interaction& ui, const Clock& clock);
    Workstation(const Workstation&) = delete;
    Workstation& operator=(const Workstation&) = delete;

    // Whether this session was built over `setup`, the same object it still is.
    bool startedFrom(const WorkstationSetup& setup) const {
        return &setup == &setup_ && setup.instance.value() == setupInstance_;
    }
    // The session as a new one over the same setup would be, with `ui` and `clock`: nothing of
    // the work before is left (documents, peaks, results, vectors, flags), only the memory.
    void restart(Interaction& ui, const Clock& clock);

    AnalysisContext& context() { return *context_; }
    TFrameDocument& fon() { return fon_; }
    TFrameDocument& signal() { return signal_; }
    TFrameDocument& signalFon() { return signalFon_; }
    TNukList& results() { return results_; }
    SpectrumEnv& spectrumEnv() { return spectrumEnv_; }
    const Paths& paths() const { return setup_.paths; }

  private:
    // Everything the constructor does once the members exist.
    void begin(Interaction& ui, const Clock& clock);

    const WorkstationSetup& setup_;
    uint64_t setupInstance_;
    // The standard documents' paths in the workspace.
    std::filesystem::path bufferPaths_[3];
    SpectrumEnv spectrumEnv_;
    ParamVectors paramVectors_;
    PeakEnv peakEnv_;
    TNukList results_;
    bool signalFonFlag_ = false;
    TFrameDocument fon_;
    TFrameDocument signal_;
    TFrameDocument signalFon_;
    std::unique_ptr<AnalysisContext> context_;
};

}  // namespace zev
