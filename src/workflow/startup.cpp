#include "workflow/startup.h"

#include "nuclides/identification.h"
#include "platform/interaction.h"
#include "platform/numbers.h"
#include "platform/profile.h"

namespace zev {

StartupSettings StartupSettings::read(const Paths& paths) {
    const Profile ini = Profile::load(paths.iniPath);
    StartupSettings s;
    s.main = MainSettings::read(ini, paths);
    loadSearchParameters(ini, s.searchParameters);
    s.driver = parseDriverEntry(s.main.currentDriverEntry(), s.main.nKanal, s.main.nInterfase);
    s.identTolerance = readTolerance(ini);
    return s;
}

std::unique_ptr<Kal_qel> loadEnergyCalibration(const std::filesystem::path& reperFile, int channels,
                                               Interaction& ui) {
    auto kal = std::make_unique<Kal_qel>(channels);
    if (!kal->loadReferenceFile(reperFile, channels))
        ui.message(
            cformat("Невозможно загрузить калибровочный файл %s\n ", reperFile.string().c_str()),
            "QEL", Buttons::Ok, Icon::Exclamation);
    kal->referenceFile = reperFile;
    return kal;
}

}  // namespace zev
