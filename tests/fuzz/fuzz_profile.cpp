// Settings files (ZEV.INI with every section the program reads, the driver entries and the
// library list, AKPROB.INI, ZEV_STAB.INI, system/qel.ini): any bytes are read without a crash,
// every reader takes its keys from them, a written file reads back as it was, and a key written
// into it reads back as written.
#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "acquisition/driver_entry.h"
#include "activity/dead_time_settings.h"
#include "activity/natural_windows.h"
#include "dose/dose_settings.h"
#include "dose/dose_state.h"
#include "fuzz_support.h"
#include "nuclides/identification.h"
#include "nuclides/library_list.h"
#include "nuclides/reference_zone.h"
#include "peaks/search_parameters.h"
#include "peaks/smoothing.h"
#include "platform/interaction.h"
#include "platform/numbers.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "workflow/main_settings.h"
#include "workflow/startup.h"
#include "workflow/workstation.h"

using zev::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view bytes = zev::fuzz::bytesOf(data, size);
    const zev::Profile p = zev::Profile::parse(bytes);

    const std::string written = p.serialize();
    require(zev::Profile::parse(written).serialize() == written);
    zev::Profile edited = zev::Profile::parse(written);
    edited.setString("main", "KRepMin", "300");
    edited.setString("qeldriver", "NKanal", "2");
    const zev::Profile back = zev::Profile::parse(edited.serialize());
    require(back.getInt("main", "KRepMin", 0) == 300);
    require(back.getInt("qeldriver", "NKanal", 0) == 2);

    // The readers of the main settings file, straight from the profile.
    zev::PicPar search;
    zev::loadSearchParameters(p, search);
    (void)zev::readTolerance(p);
    (void)zev::ReferenceZone::read(p);
    zev::DoseState dose;
    zev::loadDoseSettings(p, dose);
    (void)zev::FilterSettings::load(p);
    for (int i = 0; i < 20; ++i) {
        const std::string entry = p.getString("qeldriver", zev::cformat("driver%-2d", i), "");
        const zev::DriverEntry d = zev::parseDriverEntry(entry, p.getInt("qeldriver", "NKanal", 0),
                                                         p.getInt("qeldriver", "NInterfase", 0));
        require(d.par.channels > 0);
        (void)zev::driverModuleName(entry);
    }

    // The same bytes as every settings file of a workspace, through the readers that take a
    // path, and the whole start-up reading of the analysis.
    const std::filesystem::path ws = zev::fuzz::scratchDir() / "ws";
    std::filesystem::create_directories(ws / "system");
    for (const char* name : {"ZEV.INI", "AKPROB.INI", "ZEV_STAB.INI", "system/qel.ini"})
        zev::fuzz::scratchFile(std::string("ws/") + name, bytes);
    const zev::Paths paths = zev::Paths::fromWorkspace(ws);
    const zev::MainSettings main = zev::MainSettings::read(p, paths);
    require(main.indicationPeriod() >= 1);
    {
        zev::WorkstationSetup settingsOnly;
        settingsOnly.paths = paths;
        settingsOnly.readSettings();
    }
    (void)zev::LibraryList::read(p, paths);
    (void)zev::readErnSettings(paths.iniPath);
    (void)zev::readKil(paths.akprobIni);
    (void)zev::readRealSum(paths.akprobIni);
    (void)zev::calibrationDeadTime(paths.akprobIni);
    (void)zev::activityDeadTime(paths.akprobIni);
    (void)zev::readDoseSettingsForm(paths.iniPath, dose);
    zev::SilentInteraction ui;
    const zev::WorkstationSetup setup = zev::WorkstationSetup::start(paths, ui);
    require(setup.defaultChannelCount > 0);
    return 0;
}
