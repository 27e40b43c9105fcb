#pragma once
// The detector resolution model and the peak-search parameters.
//
// Units: energies in MeV, widths in channels, resolutions in percent. The model assumes 256
// channels per MeV, whatever the spectrum's real energy scale, and a width that grows as the
// square root of the channel number.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/numbers.h"

namespace zev {

class Profile;

struct ResolutionModel {
    static constexpr float kDefaultResolution = 8.0f;         // % FWHM of the reference peak
    static constexpr float kDefaultReferenceEnergy = 0.662f;  // MeV
    static constexpr double kChannelsPerMeV = 256.0;

    float resolution = kDefaultResolution;
    float referenceEnergy = kDefaultReferenceEnergy;

    // r: the channel of the reference peak under the model.
    double referenceChannel() const { return referenceEnergy * kChannelsPerMeV; }
    // w: the width of the reference peak, rounded to whole channels.
    int32_t referenceWidth() const {
        return truncToInt32(resolution / 100.0 * referenceChannel() + 0.5);
    }
    // FWHM(x) = sqrt(x / r) * w. Unusable settings (r <= 0 or w <= 0, which the dialog lets
    // through) give 0 for every channel: nothing then passes the width tests. Negative channels
    // fall under the math-error rule (domain error gives 0).
    double fwhm(double x) const {
        const double r = referenceChannel();
        const int32_t w = referenceWidth();
        if (!(r > 0.0) || w <= 0) return 0.0;
        return msqrt(x / r) * w;
    }
    // W(x): the integer model width that sizes all windows.
    int32_t modelWidth(double x) const { return truncToInt32(fwhm(x)); }
    // H(x): the window half-width, 1.8 standard deviations of a Gaussian of FWHM W(x).
    double halfWindow(double x) const { return modelWidth(x) * 1.8 / kSqrt8Ln2; }

    // sqrt(8 ln 2), the ratio of a Gaussian's FWHM to its standard deviation.
    static constexpr double kSqrt8Ln2 = 2.3548200450309493;
};

// PicPar (параметры пика): the peak-search parameters with the resolution model.
// The record handed to the peak engine. The program-wide resolution values and these copies are
// always set together, so one object serves as both.
struct PicPar : ResolutionModel {
    // Below the reference zone a candidate whose smoothed maximum is not above this is dropped.
    float heightThreshold = 0.0f;
    // Carried with the record; no computation reads them.
    float reservedA = 0.001f;
    float reservedB = 0.0f;
    // The channel where the search scan starts; 0 keeps the model's start W(20) + 20, which
    // lies above the lowest lines (Am-241 at 59.5 keV is near channel 15 at 256 channels/MeV).
    int32_t lowestSearchChannel = 0;

    // The first channel the search scan examines.
    int32_t searchStart() const;
};

// The reference zone starts here unless the main settings say otherwise.
constexpr int32_t kDefaultKRepMin = 250;

// Start-up: section "qelpic", keys "eraz" (resolution, taken only when 0.1 < v < 20.0) and
// "e_eraz" (reference energy, taken only when 0.1 < v < 4.0); anything else keeps the value
// already in the record.
// Key "KPoiskMin" gives the lowest search channel, taken when it is a whole number >= 1;
// anything else (and no key) keeps the model's start.
void loadSearchParameters(const Profile& mainSettings, PicPar& params);

// The search parameters dialog shows both values with "%7.4f".
std::string formatSearchParameter(float value);

// "Установить": both texts are taken as numbers (not a number gives 0) without a range check,
// stored in the record and written as typed to "qelpic" ("e_eraz", "eraz") of the main settings
// file. Returns whether the file was written.
bool applySearchParameters(std::string_view energyText, std::string_view resolutionText,
                           PicPar& params, const std::filesystem::path& mainSettingsPath);

// The lowest search channel as the dialog shows it: empty for the model's start.
std::string formatLowestSearchChannel(const PicPar& params);
// The lowest search channel typed in the dialog: empty text, text that is not a number and
// channels below 1 give the model's start. Stored in the record and written as typed to
// "qelpic"/"KPoiskMin". Returns whether the file was written.
bool applyLowestSearchChannel(std::string_view text, PicPar& params,
                              const std::filesystem::path& mainSettingsPath);

}  // namespace zev
