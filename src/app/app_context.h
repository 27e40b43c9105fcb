#pragma once
// The program-wide values, owned once by the application and passed by reference to whoever
// needs them. Nothing here is global.
#include <memory>

#include "acquisition/driver_entry.h"
#include "activity/activity_results.h"
#include "calibration/energy_calibration.h"
#include "calibration/stabilization.h"
#include "dose/dose_state.h"
#include "nuclides/identification.h"
#include "nuclides/library_list.h"
#include "nuclides/nuclide_library.h"
#include "nuclides/reference_zone.h"
#include "peaks/peak_engine.h"
#include "platform/clock.h"
#include "platform/interaction.h"
#include "platform/paths.h"
#include "platform/ui/notifier.h"
#include "spectrum/param_vectors.h"
#include "spectrum/spectrum_env.h"
#include "workflow/analysis_commands.h"
#include "workflow/main_settings.h"
#include "workflow/startup.h"

namespace zev {

struct AppContext {
    AppContext(Paths p, Interaction& interaction)
        : ui(interaction), stabilization{peakEnv, {}, {}} {
        setup.paths = std::move(p);
        spectrumEnv.ui = &ui;
        spectrumEnv.akprobRep = paths.akprobRep;
        spectrumEnv.defaultVectors = &paramVectors;
        spectrumEnv.clock = clock;
    }
    AppContext(const AppContext&) = delete;
    AppContext& operator=(const AppContext&) = delete;

    // Everything start-up reads, owned once; the names below refer to its values.
    WorkstationSetup setup;
    Paths& paths = setup.paths;
    Interaction& ui;
    Notifier notifier;
    MainSettings& settings = setup.settings;

    // What every spectrum record and document is built with: default channel count, default
    // scale, efficiency-calibration file, the new-spectrum counter.
    SpectrumEnv spectrumEnv;
    // The program-wide calibration parameter vectors (sample, efficiency points, sensitivities).
    ParamVectors& paramVectors = setup.paramVectors;
    // The peak engines' state: the search parameters, the resolution model and the smoothing
    // weights.
    PeakEnv peakEnv;
    // The calibration and stabilization object; made at start-up from the two files.
    std::unique_ptr<Kal_qel>& kal = setup.kal;
    // Whether the stabilization file was read at start-up (without it stabilization stays off).
    const bool& stabilizationFileLoaded = setup.stabilizationFileLoaded;
    // The dose meter's shared state.
    DoseState& dose = setup.dose;
    // The selected driver entry, parsed (channel count, interface parameter, sound mark).
    const DriverEntry& driver = setup.driver;
    // The smoothing filter settings (section Filtr).
    FilterSettings& filter = setup.filter;
    // What the stabilization after an accumulation works with.
    StabilizationContext stabilization;
    // The analysis commands' view of all this and of the standard buffers; made at start-up
    // once the buffers exist. The flag: the signal-minus-background buffer is recomputed before
    // every peak engine once an activity dialog has been opened.
    std::unique_ptr<AnalysisContext> analysis;
    bool signalFonFlag = false;
    // The program's one clock: the controllers, the records' stamps and the protocol all read
    // it, so a test that sets its own (useClock) fixes every date the program writes.
    SystemClock systemClock;
    const Clock* clock = &systemClock;
    void useClock(const Clock& c) {
        clock = &c;
        spectrumEnv.clock = &c;
    }
    // The library list and the current nuclide library (made at start-up, after the windows),
    // and the identification settings with the reference zone.
    std::optional<LibraryCatalog>& libraries = setup.libraries;
    IdentSettings& ident = setup.ident;
    // The activity results of the last computation.
    TNukList nukList;
};

}  // namespace zev
