#include "workflow/workstation.h"

#include "acquisition/driver_entry.h"
#include "calibration/kal_qel.h"
#include "nuclides/library_list.h"
#include "nuclides/reference_zone.h"
#include "platform/interaction.h"
#include "platform/numbers.h"
#include "platform/profile.h"
#include "spectrum/standard_buffers.h"

namespace zev {

namespace {

// The selected driver entry of "qeldriver", as the main settings give it: driver0 ... up to the
// first entry shorter than two characters; an index outside the list selects entry 0.
std::string selectedDriverEntry(const Profile& ini) {
    std::vector<std::string> drivers;
    for (int i = 0; i < 20; ++i) {
        std::string entry = ini.getString("qeldriver", cformat("driver%-2d", i), "");
        if (entry.size() < 2) break;
        drivers.push_back(std::move(entry));
    }
    if (drivers.empty()) return {};
    const int k = ini.getInt("qeldriver", "currentdriver", 0);
    return drivers[k >= 0 && k < static_cast<int>(drivers.size()) ? static_cast<std::size_t>(k)
                                                                  : 0];
}

}  // namespace

WorkstationSetup WorkstationSetup::start(const Paths& paths, Interaction& ui,
                                         const WorkstationOverrides& overrides) {
    WorkstationSetup s;
    s.paths = paths;
    if (overrides.calibration) s.paths.akprobRep = *overrides.calibration;

    loadParamVectorsFromFile(s.paths.akprobRep, s.paramVectors, &ui);

    const Profile ini = Profile::load(s.paths.iniPath);
    s.subtraction.allSpChNumber = ini.getInt("main", "AllSpChNumber", 1023);
    s.subtraction.advSubFonMode = ini.getInt("main", "AdvSubFonMode", 0);
    loadSearchParameters(ini, s.searchParameters);
    s.kRepMin = loadKRepMin(ini);

    const DriverEntry driver =
        parseDriverEntry(selectedDriverEntry(ini), ini.getInt("qeldriver", "NKanal", 0),
                         ini.getInt("qeldriver", "NInterfase", 0));
    if (driver.channelsFromEntry) s.defaultChannelCount = driver.par.channels;

    const std::filesystem::path reperFile = s.paths.mapStoredPath(
        ini.getString("qelfile", "ReperFile", s.paths.defaultReperFile.string()));
    Kal_qel kal(s.defaultChannelCount);
    if (!kal.loadReferenceFile(reperFile, s.defaultChannelCount))
        ui.message(
            cformat("Невозможно загрузить калибровочный файл %s\n ", reperFile.string().c_str()),
            "QEL", Buttons::Ok, Icon::Exclamation);
    s.defaultPoints = kal.calibrationPoints;

    if (overrides.library) {
        s.libraryLoaded = loadLibrary(*overrides.library, s.library, &ui);
    } else {
        LibraryCatalog catalog(s.paths);
        catalog.loadList(&ui);
        s.library = catalog.library();
        s.libraryLoaded = !s.library.empty();
    }
    s.ident.tolerance = readTolerance(ini);
    s.ident.zone = ReferenceZone::read(ini);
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
