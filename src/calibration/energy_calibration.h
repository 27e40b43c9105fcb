#pragma once
// The program-wide energy calibration and stabilization object. Its calibration point list is
// the default energy scale of new spectra; within it `upperChannel` is the channel of the
// stabilization reference peak at calibration and `reserveValue` the detector temperature then
// (degrees C). Channels count from 0, energies in MeV.
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "spectrum/energy_scale.h"
#include "spectrum/object_base.h"

namespace zev {

class Frame_qel;
class Interaction;
class TPicList;

// The energy of the origin point the calibration writes (the start offset's channel).
inline constexpr float kOriginEnergy = 0.00001f;

// The reference file: count P, pointChannels, reserveValue, upperChannel, then P lines of
// channel, energy and reserve; one value per line, "%g", CR LF.
std::string formatPointList(const Repers& points);
// std::nullopt unless the text holds 1 ... 20 points and every value is a number.
std::optional<Repers> parsePointList(std::string_view text);

// Kal_qel (калибровка): the calibration and stabilization object.
class Kal_qel : public Obj {
  public:
    static constexpr int kMaxCoefficients = 10;
    enum LoadFailure : int16_t { ReferenceFileFailed = 1, CoefficientFileFailed = 2 };

    // Empty lists for `defaultChannels` channels, no files read.
    explicit Kal_qel(int defaultChannels);
    // Start-up: the reference file into the calibration, the coefficient file into the arrays.
    Kal_qel(const std::filesystem::path& referenceFile,
            const std::filesystem::path& coefficientFile, int defaultChannels);

    int16_t spare = 0;
    int16_t loadFailures = 0;  // LoadFailure bits
    int16_t pointsLoaded = 0;
    int16_t coefficientsLoaded = 1;
    int16_t model = 1;    // stabilization model, 0 polynomial or 1 TempStabil
    int16_t enabled = 1;  // stabilization switched on
    int16_t countA = 0, countB = 0, countC = 0;
    std::array<double, kMaxCoefficients> coeffB{};
    std::array<double, kMaxCoefficients> coeffA{};
    std::array<double, kMaxCoefficients> coeffC{};
    std::filesystem::path referenceFile;
    std::filesystem::path coefficientFile;
    float startOffset = 0.0f;  // channel of the energy origin
    Repers calibrationPoints;
    Repers workPoints;
    Frame_qel* spectrum = nullptr;  // the accumulation record, handed over at start-up

    // Reads the reference file into calibrationPoints; on failure sets bit 0 and falls back to
    // the single point (N - 1, 4.0 MeV) with the reference at 0.8 N. True when read.
    // The reference and coefficient files hold a few dozen numbers.
    static constexpr std::size_t kMaxFileBytes = std::size_t{256} << 10;

    bool loadReferenceFile(const std::filesystem::path& path, int defaultChannels);
    // Three groups of a count 0 ... 10 and that many numbers: coeffA, coeffB, coeffC. Anything
    // else sets bit 1 and switches the stabilization off with all coefficients 0.
    bool loadCoefficientFile(const std::filesystem::path& path);

    // The start-up messages for files that could not be read (caption "QEL" and "ZEV").
    void reportLoadFailures(Interaction& ui) const;

    // The point list of the calibration: the origin (startOffset, 0.00001 MeV) and, for every
    // identified peak of `peaks` except the one holding the reference channel x, its channel and
    // line energy (at most 20 points). The peaks take their line energy as energy, the
    // calibration becomes the list and `spectrum`'s scale is rebuilt. Fails (nothing changes)
    // when the list is empty or fewer than two points result.
    bool buildPointList(Frame_qel& spectrum, TPicList& peaks, float temperature, float x,
                        bool noReper);
};

// Switches the stabilization on or off; the accumulation spectrum's scale is rebuilt from the
// calibration.
void setStabilizationEnabled(Kal_qel& kal, bool on);
// At every binding of the driver: model 1 when its operation 13 answers nonzero, else 0.
void selectStabilizationModel(Kal_qel& kal, bool driverAnswer);

}  // namespace zev
