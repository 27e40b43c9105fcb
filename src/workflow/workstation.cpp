#include "workflow/workstation.h"

#include "nuclides/library_list.h"
#include "platform/interaction.h"
#include "platform/numbers.h"
#include "spectrum/standard_buffers.h"
#include "workflow/startup.h"

namespace zev {

WorkstationSetup WorkstationSetup::start(const Paths& paths, Interaction& ui,
                                         const WorkstationOverrides& overrides) {
    WorkstationSetup s;
    s.paths = paths;
    if (overrides.calibration) s.paths.akprobRep = *overrides.calibration;

    loadParamVectorsFromFile(s.paths.akprobRep, s.paramVectors, &ui);

    const StartupSettings startup = StartupSettings::read(s.paths);
    const MainSettings& settings = startup.main;
    s.subtraction.allSpChNumber = settings.allSpChNumber;
    s.subtraction.advSubFonMode = settings.advSubFonMode;
    s.searchParameters = startup.searchParameters;
    s.kRepMin = settings.zone.kRepMin;
    s.defaultChannelCount = startup.defaultChannelCount(s.defaultChannelCount);

    s.defaultPoints =
        loadEnergyCalibration(settings.reperFile, s.defaultChannelCount, ui)->calibrationPoints;

    if (overrides.library) {
        s.libraryLoaded = loadLibrary(*overrides.library, s.library, &ui);
    } else {
        LibraryCatalog catalog(s.paths);
        catalog.loadList(&ui);
        s.library = catalog.library();
        s.libraryLoaded = !s.library.empty();
    }
    s.ident.tolerance = startup.identTolerance;
    s.ident.zone = settings.zone;
    return s;
}

SpectrumEnv WorkstationSetup::spectrumEnv(Interaction* ui, const Clock* clock) const {
    SpectrumEnv env;
    env.defaultChannelCount = defaultChannelCount;
    env.defaultPoints = defaultPoints;
    env.akprobRep = paths.akprobRep;
    env.defaultVectors = &paramVectors;
    env.ui = ui;
    env.clock = clock;
    return env;
}

bool loadDefaultBackground(TFrameDocument& fon, const Paths& paths, Interaction& ui) {
    const std::filesystem::path& file = paths.defaultBackground;
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) return true;
    const auto ownPath = fon.path();
    const bool ok = fon.open(file);
    fon.setPath(ownPath);
    if (!ok) {
        ui.message(cformat("Невозможно загрузить файл %s\n .", file.string().c_str()), "ZEV",
                   Buttons::Ok, Icon::Exclamation);
        return false;
    }
    fon.setTitle("DEF_FON.QEL - Фон ");
    fon.setDirty(false);
    return true;
}

Workstation::Workstation(const WorkstationSetup& setup, Interaction& ui, const Clock& clock)
    : setup_(setup),
      spectrumEnv_(setup.spectrumEnv(&ui, &clock)),
      paramVectors_(setup.paramVectors),
      fon_(spectrumEnv_),
      signal_(spectrumEnv_),
      signalFon_(spectrumEnv_) {
    // New records of the session take the session's own copy of the vectors, which the
    // calibration commands may change.
    spectrumEnv_.defaultVectors = &paramVectors_;
    peakEnv_.params = setup.searchParameters;
    peakEnv_.kRepMin = setup.kRepMin;

    TFrameDocument* docs[3] = {&fon_, &signal_, &signalFon_};
    for (int i = 0; i < 3; ++i) {
        const StandardBuffer& b = standardBuffer(i);
        docs[i]->open();
        docs[i]->setPath(setup.paths.workspace / std::string(b.fileName));
        docs[i]->setTitle(std::string(b.title));
        docs[i]->setDirty(false);
    }
    spectrumEnv_.newSpectrumCounter = 0;

    context_.reset(new AnalysisContext{setup_.paths, ui, clock, spectrumEnv_, paramVectors_,
                                       peakEnv_, setup_.ident, setup_.library, results_,
                                       setup_.subtraction,
                                       AnalysisBuffers{fon_, signal_, signalFon_}, signalFonFlag_});
    installSignalFonHook(peakEnv_, *context_);
    loadDefaultBackground(fon_, setup_.paths, ui);
}

}  // namespace zev
