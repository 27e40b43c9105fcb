#include "workflow/startup.h"

#include <atomic>

#include "peaks/peak_engine.h"
#include "platform/interaction.h"
#include "platform/numbers.h"
#include "platform/profile.h"

namespace zev {

WorkstationSetup WorkstationSetup::start(const Paths& paths, Interaction& ui,
                                         const WorkstationOverrides& overrides) {
    WorkstationSetup s;
    s.paths = paths;
    if (overrides.calibration) s.paths.akprobRep = *overrides.calibration;
    s.readCalibrationVectors(ui);
    s.readSettings();
    s.loadEnergyCalibration(ui);
    s.loadLibraries(ui, overrides.library);
    return s;
}

void WorkstationSetup::readCalibrationVectors(Interaction& ui) {
    loadParamVectorsFromFile(paths.akprobRep, paramVectors, &ui);
}

void WorkstationSetup::readSettings() {
    const Profile ini = Profile::load(paths.iniPath);
    settings = MainSettings::read(ini, paths);
    ident.zone = ReferenceZone::read(ini);
    loadSearchParameters(ini, searchParameters);
    driver = parseDriverEntry(settings.currentDriverEntry(), settings.nKanal, settings.nInterfase);
    if (driver.channelsFromEntry) defaultChannelCount = driver.par.channels;
    ident.tolerance = readTolerance(ini);
}

void WorkstationSetup::writeChannelSelection(Interaction& ui) const {
    if (!settings.writeNKanal(paths.iniPath)) reportSettingsWriteFailure(ui, paths.iniPath);
    if (!writeDriverNKanal(paths, settings.nKanal))
        reportSettingsWriteFailure(ui, paths.qelIniPath);
}

void WorkstationSetup::loadEnergyCalibration(Interaction& ui) {
    kal = std::make_unique<Kal_qel>(defaultChannelCount);
    if (!kal->loadReferenceFile(settings.reperFile, defaultChannelCount))
        ui.message(cformat("Невозможно загрузить калибровочный файл %s\n ",
                           settings.reperFile.string().c_str()),
                   "QEL", Buttons::Ok, Icon::Exclamation);
    kal->referenceFile = settings.reperFile;
}

void WorkstationSetup::loadInstrumentSettings(Interaction& ui) {
    loadDoseSettings(paths.iniPath, dose);
    stabilizationFileLoaded = kal->loadCoefficientFile(settings.polyFile);
    kal->coefficientFile = settings.polyFile;
    if (!stabilizationFileLoaded) {
        ui.message(cformat("Невозможно загрузить файл %s\n Работа без стабилизации "
                           "cпектрометрического тракта. ",
                           settings.polyFile.string().c_str()),
                   "ZEV", Buttons::Ok, Icon::Exclamation);
        kal->enabled = 0;
    } else {
        kal->enabled = settings.stabWorkEnable != 0 ? 1 : 0;
    }
}

void WorkstationSetup::loadLibraries(Interaction& ui,
                                     const std::optional<std::filesystem::path>& override) {
    libraries.emplace(paths);
    if (override) {
        libraryLoaded = loadLibrary(*override, libraries->library(), &ui);
    } else {
        libraries->loadList(&ui);
        libraryLoaded = !libraries->library().empty();
    }
}

void WorkstationSetup::readFilterSettings() {
    filter = FilterSettings::startUp(paths.iniPath);
}

const NukLib& WorkstationSetup::library() const {
    static const NukLib kNone;
    return libraries ? libraries->library() : kNone;
}

uint64_t InstanceNumber::draw() {
    static std::atomic<uint64_t> next{1};
    return next++;
}

void WorkstationSetup::configure(PeakEnv& peakEnv) const {
    peakEnv.params = searchParameters;
    peakEnv.kRepMin = ident.zone.kRepMin;
}

SpectrumEnv WorkstationSetup::spectrumEnv(Interaction* ui, const Clock* clock) const {
    SpectrumEnv env;
    env.defaultChannelCount = defaultChannelCount;
    if (kal) env.defaultPoints = kal->calibrationPoints;
    env.akprobRep = paths.akprobRep;
    env.defaultVectors = &paramVectors;
    env.ui = ui;
    env.clock = clock;
    return env;
}

}  // namespace zev
