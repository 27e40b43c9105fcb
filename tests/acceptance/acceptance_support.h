#pragma once
// What the acceptance tests share: measured spectra in IAEA SPE text turned into 1024-channel
// records, synthetic spectra of known contents, a throw-away workspace with the default files,
// and the analysis chain of the workstation (signal minus background, search, identification,
// activity by peaks) run on a record as the operator runs it.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "activity/activity_results.h"
#include "nuclides/nuclide_library.h"
#include "peaks/peak_engine.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "spectrum/peak_list.h"
#include "spectrum/spectrum_env.h"
#include "spectrum/spectrum_record.h"
#include "support/scripted_interaction.h"
#include "support/synthetic_spectra.h"
#include "support/test_workspace.h"

namespace zev::acceptance {

// ---- measured spectra ---------------------------------------------------------------------

struct SpeSpectrum {
    std::vector<int32_t> counts;
    uint32_t liveTime = 0;
    uint32_t realTime = 0;
};

// The $DATA and $MEAS_TIM blocks of an SPE file; std::nullopt when they are missing.
std::optional<SpeSpectrum> readSpe(const std::filesystem::path& path);

// A linear calibration of the source channels: channel = a + b E (E in MeV, counts of channel c
// at its centre).
struct LinearCalibration {
    double a = 0;
    double b = 256;
};

// The 1024-channel record of a measured spectrum: 2, 4, ... source channels summed into one
// (the fewest that fit), short spectra padded with empty channels, the energy scale a two-point
// line through the centres of channels 0 and 1023.
Frame_qel toQel1024(const SpeSpectrum& spe, const LinearCalibration& cal, SpectrumEnv* env);

// Energy of channel `c` of the 1024-channel record made from `sourceChannels` channels.
double convertedEnergy(int sourceChannels, const LinearCalibration& cal, double c);

// ---- synthetic spectra ---------------------------------------------------------------------

struct SyntheticPeak {
    double energy;  // MeV
    double area;    // counts in the full-energy peak
};

struct SyntheticSpectrum {
    int channels = 1024;
    double liveTime = 1000;  // s
    // Continuum: a + b exp(-E / 0.6 MeV) counts per channel of the 1024-channel scale; spectra
    // of other channel counts keep the counts per MeV.
    double flat = 20;
    double falling = 200;
    std::vector<SyntheticPeak> peaks;
    double resolution = 8.0;  // % FWHM at 0.662 MeV, growing as sqrt(E)
    uint32_t seed = 1;
    bool noise = true;
};

// Expected counts per channel, on the default scale 4.0 c / (N - 1) MeV.
std::vector<double> expectedCounts(const SyntheticSpectrum& s);
// The record: both arrays, live time and integral; the default scale; no vectors.
Frame_qel makeSynthetic(const SyntheticSpectrum& s, SpectrumEnv* env);

// ---- workspace and the chain ----------------------------------------------------------------

// The detector of the tests: efficiency in the peak 2 % at 0.662 MeV, falling as E^-0.8.
using test::testEfficiency;

// A temporary workspace holding the default files of resources/workspace and an AKPROB.REP
// with a calibration by testEfficiency().
class Workspace : public test::TestWorkspace {
  public:
    Workspace();

    std::filesystem::path write(const std::string& name, const std::string& bytes);
    ManualClock clock;
    SpectrumEnv env;  // default channel count 1024, AKPROB.REP of this workspace, the clock
};

// The text of AKPROB.REP for the calibration by testEfficiency() at a few energies.
std::string testCalibrationFile();

struct ChainResult {
    Frame_qel signalFon;
    TPicList peaks;
    int identified = 0;
    bool activityDone = false;
    TNukList results;
    std::vector<std::string> texts;  // every text the chain produced, UTF-8
    std::vector<test::RecordedCall> messages;

    explicit ChainResult(const Frame_qel& s) : signalFon(s) {}
    // The peak nearest to `energy` (MeV) within `relTolerance`, or nullptr.
    const TPic* peakNear(double energy, double relTolerance) const;
};

// Signal minus background (a background with live time 0 leaves the signal), the peak search
// with identification and reference marking against `library`, activity by peaks with the mass
// and volume texts, and every report text. Messages are answered Yes and recorded.
// With `smoothFirst` the smoothing command runs on the Signal-background buffer before the search.
ChainResult runChain(Workspace& ws, const Frame_qel& signal, const Frame_qel& background,
                     const NukLib& library, const std::string& massKg = "1.000",
                     const std::string& volume = "1000", bool smoothFirst = false);

// The default library of the workspace.
NukLib defaultLibrary();

// True when the text holds no "nan" or "inf" of a printf conversion.
bool textIsFinite(const std::string& text);

// Every text of the chain is finite, and the chain raised no error box (caption "Ошибка", or a
// file of the workspace that could not be loaded).
void expectCleanChain(const ChainResult& r);

}  // namespace zev::acceptance
