#include "activity/activity_math.h"

#include <cmath>

#include "platform/numbers.h"

namespace zev {

double deadTimeFactor(double c, bool correctionOn, const DeadTimeCoefficients& k) {
    if (!correctionOn || !(c > kDeadTimeThreshold)) return 1.0;
    return (k.a0 + k.a1 * c + k.a2 * c * c) / c;
}

double totalCountRate(std::span<const int32_t> counts, double liveTime) {
    if (!(liveTime > 0)) return 0.0;
    // Every partial sum of up to 2^22 counts is an integer below 2^53 in magnitude, which a
    // double holds exactly: the double sum channel by channel equals the integer sum, added
    // here in 64 bits without the chain of rounded additions.
    constexpr std::size_t kExactCounts = std::size_t{1} << 22;
    if (counts.size() <= kExactCounts) {
        int64_t sum = 0;
        for (int32_t v : counts)
            sum += v;
        return static_cast<double>(sum) / liveTime;
    }
    double sum = 0;
    for (int32_t v : counts)
        sum += v;
    return sum / liveTime;
}

double waterAttenuation(double energyMeV) {
    constexpr double c0 = -2.64979, c1 = -0.47273, c2 = -0.04631, c3 = -0.00185;
    const double x = mlog(energyMeV);
    return mexp(c0 + c1 * x + c2 * x * x + c3 * x * x * x);
}

double selfAbsorptionFactor(double density, double mu) {
    return mexp((density - 1.0) * mu * static_cast<double>(kEffectiveThickness));
}

double roundToStep(double x, double step) {
    return step * std::floor(x / step + 0.5);
}

}  // namespace zev
