#pragma once
// A workstation session without a user interface: the program-wide objects that the analysis
// needs, read from a workspace the way the program reads them at start-up, and the standard
// documents the analysis commands act on. zev-cli runs one session per file, so a result never
// depends on the files analysed before it or on how many run at once.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "activity/nuk_list.h"
#include "nuclides/identification.h"
#include "nuclides/nuk_lib.h"
#include "peaks/pic_qel.h"
#include "platform/paths.h"
#include "spectrum/param_vectors.h"
#include "spectrum/spectrum_env.h"
#include "spectrum/tframe_document.h"
#include "workflow/analysis_commands.h"

namespace zev {

class Clock;
class Interaction;
class Profile;

// Start-up choices a caller may make instead of the workspace's own.
struct WorkstationOverrides {
    // A nuclide library file in place of the library selected in the settings.
    std::optional<std::filesystem::path> library;
    // An efficiency-calibration file in place of the workspace's AKPROB.REP.
    std::optional<std::filesystem::path> calibration;
};

// What start-up reads for the analysis, once; any number of sessions share it read-only.
struct WorkstationSetup {
    Paths paths;
    SubtractionSettings subtraction;
    PicPar searchParameters;
    int32_t kRepMin = kDefaultKRepMin;
    IdentSettings ident;
    NukLib library;
    bool libraryLoaded = false;  // the library file could be read
    ParamVectors paramVectors;   // the program-wide calibration vectors
    int defaultChannelCount = 512;
    Repers defaultPoints;  // the energy calibration: the scale of new records

    // The start-up steps in the program's order: the calibration vectors, the main settings,
    // the driver entry's channel count, the energy calibration, the library and the
    // identification settings. Their messages (files that cannot be read) go to `ui`.
    static WorkstationSetup start(const Paths& paths, Interaction& ui,
                                  const WorkstationOverrides& overrides = {});

    // What records and documents are built with in a session of this setup: the default
    // channel count and scale, the efficiency-calibration file and the program-wide vectors
    // (this setup's own, so it must outlive the environment).
    SpectrumEnv spectrumEnv(Interaction* ui, const Clock* clock) const;
};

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

    AnalysisContext& context() { return *context_; }
    TFrameDocument& fon() { return fon_; }
    TFrameDocument& signal() { return signal_; }
    TFrameDocument& signalFon() { return signalFon_; }
    TNukList& results() { return results_; }
    SpectrumEnv& spectrumEnv() { return spectrumEnv_; }
    const Paths& paths() const { return setup_.paths; }

  private:
    const WorkstationSetup& setup_;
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
