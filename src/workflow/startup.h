#pragma once
// The start-up of a workstation, for the program and zev-cli alike: every setting and file the
// analysis and the instrument need is read here, once, and owned here. The program calls the
// stages in its fixed order, building its windows, the dose meter and the sound between them,
// and refers to these values instead of keeping its own; the headless session (start) runs the
// analysis stages one after another.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

#include "acquisition/driver_entry.h"
#include "calibration/energy_calibration.h"
#include "dose/dose_state.h"
#include "nuclides/identification.h"
#include "nuclides/library_list.h"
#include "nuclides/nuclide_library.h"
#include "peaks/search_parameters.h"
#include "peaks/smoothing.h"
#include "platform/paths.h"
#include "spectrum/param_vectors.h"
#include "spectrum/spectrum_env.h"
#include "workflow/analysis_commands.h"
#include "workflow/main_settings.h"

namespace zev {

class Clock;
class Interaction;
struct PeakEnv;

// A number that tells one object from every other of the process, a copy included (a copy
// or an assignment draws a new one): what a session kept over a setup checks it against.
class InstanceNumber {
  public:
    InstanceNumber() : value_(draw()) {}
    InstanceNumber(const InstanceNumber&) : value_(draw()) {}
    InstanceNumber& operator=(const InstanceNumber&) {
        value_ = draw();
        return *this;
    }
    uint64_t value() const { return value_; }

  private:
    static uint64_t draw();
    uint64_t value_;
};

// Start-up choices a caller may make instead of the workspace's own.
struct WorkstationOverrides {
    // A nuclide library file in place of the library selected in the settings.
    std::optional<std::filesystem::path> library;
    // An efficiency-calibration file in place of the workspace's AKPROB.REP.
    std::optional<std::filesystem::path> calibration;
};

struct WorkstationSetup {
    Paths paths;
    // The program-wide calibration vectors (AKPROB.REP); the program's calibration commands
    // change them, a headless session copies them.
    ParamVectors paramVectors;
    // The application's keys of the main settings file.
    MainSettings settings;
    // Section qelpic.
    PicPar searchParameters;
    // The selected driver entry, parsed (channel count, interface parameter, sound mark).
    DriverEntry driver;
    // The identification tolerance ("Ident"/"dopusk") and the reference zone ("main": KRepMin,
    // KRepMax, SRepMin, SRepMax, NoReperFlag), the one copy of both.
    IdentSettings ident;
    // The channel count of new records: the driver entry's when it gives one.
    int defaultChannelCount = kDefaultChannelCount;
    // The energy calibration (ReperFile) and, once loaded, the stabilization coefficients
    // (PolyFile); its calibration points are the scale of new records.
    std::unique_ptr<Kal_qel> kal;
    // Whether the stabilization file could be read (without it stabilization stays off).
    bool stabilizationFileLoaded = false;
    // The dose meter's settings and shared state.
    DoseState dose;
    // The smoothing after an accumulation (section Filtr).
    FilterSettings filter;
    // The library list and the current library, which the library commands change in place.
    std::optional<LibraryCatalog> libraries;
    bool libraryLoaded = false;  // the library file could be read
    // This setup object's own number.
    InstanceNumber instance;

    // The headless start-up: the calibration vectors, the main settings with the driver entry,
    // the energy calibration, the library with the identification settings. Their messages
    // (files that cannot be read) go to `ui`.
    static WorkstationSetup start(const Paths& paths, Interaction& ui,
                                  const WorkstationOverrides& overrides = {});

    // The stages, in the program's order.
    // AKPROB.REP.
    void readCalibrationVectors(Interaction& ui);
    // The main settings file in one pass: the application's keys, the reference zone, the
    // peak-search parameters, the driver entry (and with it the channel count of new records)
    // and the identification tolerance.
    void readSettings();
    // The program's own: NKanal as read, into the main settings and the driver's settings;
    // a write that fails is reported.
    void writeChannelSelection(Interaction& ui) const;
    // The reference file. One that cannot be read is reported ("Невозможно загрузить
    // калибровочный файл %s\n ", caption "QEL") and leaves the default scale.
    void loadEnergyCalibration(Interaction& ui);
    // The program's own: the dose meter's settings, then the stabilization coefficients. A
    // coefficient file that cannot be read is reported and switches the stabilization off for
    // this session; StabWorkEnable keeps what the user chose.
    void loadInstrumentSettings(Interaction& ui);
    // The library list and its selected library (or `override`, a library file read alone).
    void loadLibraries(Interaction& ui, const std::optional<std::filesystem::path>& override = {});
    // The program's own: the smoothing settings, written back as read.
    void readFilterSettings();

    // The current nuclide library; empty before loadLibraries.
    const NukLib& library() const;
    // What the signal-minus-background computation takes from the main settings.
    SubtractionSettings subtraction() const {
        return {settings.allSpChNumber, settings.advSubFonMode};
    }
    // A peak engine's state as start-up read it: the search parameters and KRepMin.
    void configure(PeakEnv& peakEnv) const;
    // What records and documents are built with in a session of this setup: the default
    // channel count and scale, the efficiency-calibration file and the program-wide vectors
    // (this setup's own, so it must outlive the environment).
    SpectrumEnv spectrumEnv(Interaction* ui, const Clock* clock) const;
};

}  // namespace zev
