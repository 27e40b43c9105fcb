#include "peaks/search_parameters.h"

#include <cmath>

#include "platform/numbers.h"
#include "platform/profile.h"

namespace zev {

namespace {

// Typed texts reach the record unchecked; a value beyond the float range saturates instead of
// being an undefined conversion.
float saturatingFloat(double v) {
    if (v > 3.4028234663852886e38) return 3.4028234663852886e38f;
    if (v < -3.4028234663852886e38) return -3.4028234663852886e38f;
    return static_cast<float>(v);
}

constexpr const char* kLowestSearchChannelKey = "KPoiskMin";

// A channel number >= 1 (a fraction truncated), or 0 for the model's start.
int32_t lowestChannelFromText(std::string_view text) {
    const double v = textToNumber(text);
    if (!(v >= 1.0) || v > 32767.0) return 0;
    return truncToInt32(v);
}
}  // namespace

void loadSearchParameters(const Profile& mainSettings, PicPar& params) {
    const double res = textToNumber(mainSettings.getString("qelpic", "eraz", "8.0"));
    if (res > 0.1 && res < 20.0) params.resolution = static_cast<float>(res);
    const double energy = textToNumber(mainSettings.getString("qelpic", "e_eraz", "0.662"));
    if (energy > 0.1 && energy < 4.0) params.referenceEnergy = static_cast<float>(energy);
    params.lowestSearchChannel =
        lowestChannelFromText(mainSettings.getString("qelpic", kLowestSearchChannelKey, ""));
}

int32_t PicPar::searchStart() const {
    if (lowestSearchChannel > 0) return lowestSearchChannel;
    return truncToInt32(modelWidth(20) + 20.0);
}

std::string formatSearchParameter(float value) {
    return cformat("%7.4f", value);
}

bool applySearchParameters(std::string_view energyText, std::string_view resolutionText,
                           PicPar& params, const std::filesystem::path& mainSettingsPath) {
    params.referenceEnergy = saturatingFloat(textToNumber(energyText));
    params.resolution = saturatingFloat(textToNumber(resolutionText));
    // Both keys are always attempted, so one failed write does not lose the other value.
    const bool energyWritten =
        writePrivateProfileString("qelpic", "e_eraz", energyText, mainSettingsPath);
    const bool resolutionWritten =
        writePrivateProfileString("qelpic", "eraz", resolutionText, mainSettingsPath);
    return energyWritten && resolutionWritten;
}

std::string formatLowestSearchChannel(const PicPar& params) {
    return params.lowestSearchChannel > 0 ? cformat("%d", params.lowestSearchChannel) : "";
}

bool applyLowestSearchChannel(std::string_view text, PicPar& params,
                              const std::filesystem::path& mainSettingsPath) {
    params.lowestSearchChannel = lowestChannelFromText(text);
    // A settings file that never had the key is left without it while the model's start holds.
    if (text.empty() && !Profile::load(mainSettingsPath).has("qelpic", kLowestSearchChannelKey))
        return true;
    return writePrivateProfileString("qelpic", kLowestSearchChannelKey, text, mainSettingsPath);
}

}  // namespace zev
