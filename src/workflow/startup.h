#pragma once
// The start-up of a workstation session, in stages, for the program and zev-cli alike: each
// setting and file the analysis needs is read here and only here. The program calls the stages
// in its fixed order, building its windows, the dose meter and the sound between them; the
// headless session (WorkstationSetup::start) calls them one after another.
#include <filesystem>
#include <memory>

#include "acquisition/driver_entry.h"
#include "calibration/kal_qel.h"
#include "peaks/pic_par.h"
#include "platform/paths.h"
#include "workflow/main_settings.h"

namespace zev {

class Interaction;

// What start-up takes from the main settings file, read in one pass: the application's keys
// (with the reference zone and the subtraction), the peak-search parameters, the selected driver
// entry parsed (its channel count is the default of new records when the entry gives one) and
// the identification tolerance.
struct StartupSettings {
    MainSettings main;
    PicPar searchParameters;
    DriverEntry driver;
    double identTolerance = 0.0;

    static StartupSettings read(const Paths& paths);
    // The channel count of new records: the driver entry's, else `fallback`.
    int defaultChannelCount(int fallback) const {
        return driver.channelsFromEntry ? driver.par.channels : fallback;
    }
};

// The energy calibration of the reference file for records of `channels` channels. A file that
// cannot be read is reported ("Невозможно загрузить калибровочный файл %s\n ", caption "QEL")
// and leaves the default scale.
std::unique_ptr<Kal_qel> loadEnergyCalibration(const std::filesystem::path& reperFile, int channels,
                                               Interaction& ui);

}  // namespace zev
