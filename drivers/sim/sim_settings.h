#pragma once
// The simulator's scenario settings: a small key = value text file in the workspace
// ("simulator.ini"). Every key is optional; a missing file gives the defaults, which are the
// laboratory background with a Cs-137 check source in real time.
//
// Units: seconds, MeV, degrees Celsius, volts, microseconds for the dead time, µSv/h for dose
// rates, percent for resolution and temperature coefficients.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zev::sim {

enum class Scenario {
    Background,
    Cs137,
    Soil,
    CalibrationSet,
    HighDose,
    // The standard samples of the natural-radionuclide method, one kind each.
    StandardTh232,
    StandardRa226,
    StandardK40,
    StandardCs137,
};

inline constexpr Scenario kScenarios[] = {
    Scenario::Background,     Scenario::Cs137,       Scenario::Soil,
    Scenario::CalibrationSet, Scenario::HighDose,    Scenario::StandardTh232,
    Scenario::StandardRa226,  Scenario::StandardK40, Scenario::StandardCs137,
};

// What the device's time follows: the machine's steady clock (as a user runs it), or a clock
// that moves only when the module's zev_sim_advance export is called (for tests, so that a run
// gives the same result on a fast machine, a slow one and a loaded one).
enum class SimClock { Real, Manual };

struct SimSettings {
    Scenario scenario = Scenario::Cs137;
    double speed = 1.0;  // simulated seconds per second of the clock
    SimClock clock = SimClock::Real;
    uint64_t seed = 1;         // the same seed and the same calls give the same counts
    double deadTimeUs = 4.0;   // non-paralysable dead time per registered pulse
    double resolution = 8.0;   // FWHM at 0.662 MeV, %; FWHM grows as sqrt(E)
    double sourceScale = 1.0;  // multiplies the scenario's source rates (not the background)
    double backgroundScale = 1.0;

    double temperature = 20.0;        // detector temperature at start
    double temperatureDrift = 0.0;    // °C per hour, linear
    double temperatureSwing = 0.0;    // amplitude of a slow sinusoidal wander, °C
    double temperaturePeriod = 7200;  // period of that wander, s
    double gainTempco = -0.2;  // photomultiplier gain, % per °C from 20 °C (moves the pulser too)
    double lightTempco = 0.0;  // scintillation light yield, % per °C (gamma lines only)

    double pulserRate = 45.0;        // counts per live second
    double pulserChannel = 715.0;    // of 1024 at nominal gain, scaled for other channel counts
    double pulserFwhm = 0.0;         // %, 0: the detector resolution at the pulser's amplitude
    int16_t stabilizationModel = 0;  // answer of ordinal 13

    double battery = 7.2;            // V at start
    double batteryDischarge = 0.02;  // V per hour
    bool doseMeter = true;           // answer of ordinal 12
    double doseRate = -1.0;          // µSv/h; negative: the scenario's own dose rate
    // Only these of the scenario's sources are in place (nuclide names in lower case without
    // hyphens, "cs137"); empty: all of them. A laboratory measures a calibration set one
    // source at a time.
    std::vector<std::string> sources;

    std::vector<std::string> warnings;  // unknown keys and unreadable values, for the docs/tests
};

// Parses the file text (CR LF or LF, ";" and "#" comments, "[section]" lines ignored, keys
// without regard to case). Unknown keys and bad values are skipped and noted in `warnings`.
SimSettings parseSimSettings(std::string_view text);

const char* scenarioName(Scenario s);

// A nuclide name as the `sources` setting holds it: lower case, hyphens dropped ("Cs-137" and
// "Cs137" give "cs137").
std::string sourceKey(std::string_view nuclide);

}  // namespace zev::sim
