/*
 * Loads the energy windows and coverage factors of the method from settings, and sums spectrum
 * counts between two fractional channel positions. The two functions share no state: the caller
 * turns window energies into channels in between.
 */
#include "activity/natural_windows.h"

#include <algorithm>
#include <cmath>

#include "platform/numbers.h"
#include "platform/profile.h"

namespace zev {

ErnSettings readErnSettings(const std::filesystem::path& mainIni) {
    const std::shared_ptr<const Profile> file = Profile::loadShared(mainIni);
    const Profile& p = *file;
    ErnSettings s;
    // Writes through the reference only for a present, finite value, so the defaults set in
    // ErnSettings survive otherwise.
    auto read = [&](const char* key, double& v) {
        // A number beyond the range of a double keeps the default: an infinite window edge or
        // coverage factor would turn the minimum detectable activities into NaN.
        if (!p.has("ErnW", key)) return;
        const double x = textToNumber(p.getString("ErnW", key, ""));
        if (std::isfinite(x)) v = x;
    };
    // Row k must name the keys of windows[k]; reordering one without the other swaps the nuclides'
    // windows.
    static const char* const kKeys[kNaturalKinds][2] = {
        {"Th0", "Th1"}, {"Ra0", "Ra1"}, {"K0", "K1"}, {"Cs0", "Cs1"}};
    for (int k = 0; k < kNaturalKinds; ++k) {
        read(kKeys[k][0], s.windows[k].lo);
        read(kKeys[k][1], s.windows[k].hi);
    }
    read("sigma", s.sigma);
    read("sigm", s.sigm);
    return s;
}

double fractionalWindowSum(std::span<const int32_t> counts, double x1, double x2, int lastChannel) {
    if (counts.empty() || !std::isfinite(x1) || !std::isfinite(x2)) return 0.0;
    const long long last =
        std::min<long long>(lastChannel, static_cast<long long>(counts.size()) - 1);
    if (last < 0 || x2 < 0 || x1 >= static_cast<double>(last) + 1) return 0.0;
    x1 = std::max(x1, 0.0);
    x2 = std::min(x2, static_cast<double>(last) + 1);
    const long long i1 = static_cast<long long>(x1);
    // A window reaching past the end has x2 clamped to last + 1, whose truncation is one index too
    // far; the limit keeps the loop inside the counts.
    const long long i2 = std::min<long long>(static_cast<long long>(x2), last);
    double sum = counts[i1] * (static_cast<double>(i1) + 1 - x1);
    for (long long i = i1 + 1; i <= i2; ++i)
        sum += counts[i];
    if (i2 + 1 <= last) sum += counts[i2 + 1] * (x2 - static_cast<double>(i2));
    return sum;
}

}  // namespace zev
