#pragma once
// The program-wide values, owned once by the application and passed by reference to whoever
// needs them. Nothing here is global.
#include <memory>

#include "acquisition/driver_entry.h"
#include "activity/nuk_list.h"
#include "calibration/kal_qel.h"
#include "calibration/stabilization.h"
#include "display/view_settings.h"
#include "dose/dose_state.h"
#include "nuclides/identification.h"
#include "nuclides/library_list.h"
#include "nuclides/nuk_lib.h"
#include "nuclides/reference_zone.h"
#include "peaks/pic_qel.h"
#include "platform/clock.h"
#include "platform/interaction.h"
#include "platform/paths.h"
#include "platform/ui/notifier.h"
#include "spectrum/param_vectors.h"
#include "spectrum/spectrum_env.h"
#include "workflow/analysis_commands.h"
#include "workflow/main_settings.h"

namespace zev {

struct AppContext {
    AppContext(Paths p, Interaction& interaction)
        : paths(std::move(p)), ui(interaction), stabilization{peakEnv, {}, {}} {
        spectrumEnv.ui = &ui;
        spectrumEnv.akprobRep = paths.akprobRep;
        spectrumEnv.defaultVectors = &paramVectors;
        spectrumEnv.clock = clock;
    }
    AppContext(const AppContext&) = delete;
    AppContext& operator=(const AppContext&) = delete;

    Paths paths;
    Interaction& ui;
    Notifier notifier;
    MainSettings settings;

    // What every spectrum record and document is built with: default channel count, default
    // scale, efficiency-calibration file, the new-spectrum counter.
    SpectrumEnv spectrumEnv;
    // The program-wide calibration parameter vectors (sample, efficiency points, sensitivities).
    ParamVectors paramVectors;
    // Peak-search parameters, the resolution model and the smoothing weights.
    PeakEnv peakEnv;
    // Where the stabilization reference peak is expected (main settings).
    ReferenceZone referenceZone;
    // What the spectrum views read of the main settings.
    ViewSettings viewSettings;
    // The calibration and stabilization object; made at start-up from the two files.
    std::unique_ptr<Kal_qel> kal;
    // Whether the stabilization file was read at start-up (without it stabilization stays off).
    bool stabilizationFileLoaded = false;
    // The dose meter's shared state.
    DoseState dose;
    // The selected driver entry, parsed (channel count, interface parameter, sound mark).
    DriverEntry driver;
    // The smoothing filter settings (section Filtr).
    FilterSettings filter;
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
    // The library list and the current nuclide library; made at start-up with the
    // identification settings.
    std::unique_ptr<LibraryCatalog> libraries;
    std::unique_ptr<IdentSettings> ident;
    // "Ident"/"dopusk" as start-up read it with the other main settings.
    double identTolerance = 0.0;
    // The activity results of the last computation.
    TNukList nukList;
};

}  // namespace zev
