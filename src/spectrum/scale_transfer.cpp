/*
 * Combines two spectra that may differ in channel count, energy scale and live time. Adding and
 * subtracting first build a ToFrame, which holds the second spectrum as floats on the channels of
 * the first, then rewrite the working counts with their integral and end in finishArithmetic.
 * sigMinusFon works apart from that: it takes the measured counts of signal and background, has
 * its own channel mapping, and can skip work through two thread-local caches when its inputs
 * repeat.
 */
#include "spectrum/scale_transfer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "platform/numbers.h"
#include "spectrum/channel_copy.h"

namespace zev {

namespace {

constexpr int64_t kInt32Max = std::numeric_limits<int32_t>::max();

// Derives the error from integral, so the sum must be complete before the call; an integral of 100
// gives 10.
void finishArithmetic(Frame_qel& a) {
    a.integralSigma =
        a.integral > 0 ? static_cast<float>(std::sqrt(static_cast<double>(a.integral))) : 0.0f;
    a.auxB = 0.0f;
}

}  // namespace

long long ToFrame::factorFor(const Frame_qel& a, const Frame_qel& b) {
    // Both ratios are whole-number divisions. 1024 channels against 512 with live times 100 and 30
    // give 2, then 3 * 2 = 6; 512 against 1024 gives 0, which no live-time ratio can lift, so the
    // result is 1.
    long long f = b.channelCount > 0 ? a.channelCount / b.channelCount : 0;
    if (b.liveTime != 0) f = static_cast<long long>(a.liveTime / b.liveTime) * f;
    if (f <= 0) f = 1;
    return f;
}

ToFrame::ToFrame(const Frame_qel& a, const Frame_qel& b) {
    if (a.invalid || b.invalid) {
        invalid |= 1;
        return;
    }
    try {
        values.assign(static_cast<std::size_t>(a.channelCount), 0.0f);
    } catch (const std::bad_alloc&) {
        invalid |= 1;
        return;
    }
    factor = factorFor(a, b);
    const auto f = static_cast<double>(factor);
    const int n = a.channelCount;
    const int bn = static_cast<int>(b.displayCounts.size());
    if (a.sameScale(b)) {
        for (int i = 0; i < n && i < bn; ++i) {
            const int32_t v = b.displayCounts[static_cast<std::size_t>(i)];
            values[static_cast<std::size_t>(i)] = v > 0 ? static_cast<float>(v * f) : 0.0f;
        }
        return;
    }
    // With no counts in b the zeros stand; the clamp below needs an upper bound of at least 0.
    if (bn == 0) return;
    for (int i = 0; i < n; ++i) {
        const double c = b.tableEnergyToChannel(a.energyTable[static_cast<std::size_t>(i)], 0);
        const int j = std::clamp(static_cast<int>(c), 0, bn - 1);
        const auto v = static_cast<float>(b.displayCounts[static_cast<std::size_t>(j)]);
        values[static_cast<std::size_t>(i)] = v > 0.0f ? static_cast<float>(v * f) : 0.0f;
    }
}

bool addFrame(Frame_qel& a, const Frame_qel& b) {
    if (a.invalid) return false;
    // b is converted completely before a changes, so both may be the same record and a failed
    // conversion leaves a as it was. The live time of a stays, since b's counts are brought to it.
    const ToFrame t(a, b);
    if (t.invalid) return false;
    a.integral = 0;
    for (std::size_t i = 0; i < a.displayCounts.size(); ++i) {
        // Large factors can carry a converted count past the 32-bit range: saturate.
        const int64_t s =
            static_cast<int64_t>(truncToInt32(t.values[i] + 0.5)) + a.displayCounts[i];
        // The 64-bit sum stays exact until here: 2,000,000,000 + 500,000,000 is cut to
        // 2,147,483,647, and a negative sum becomes 0.
        const auto v = static_cast<int32_t>(std::clamp<int64_t>(s, 0, kInt32Max));
        a.displayCounts[i] = v;
        a.integral += static_cast<uint32_t>(v);
    }
    finishArithmetic(a);
    return true;
}

bool subtractFrame(Frame_qel& a, const Frame_qel& b) {
    if (a.invalid) return false;
    const ToFrame t(a, b);
    if (t.invalid) return false;
    a.integral = 0;
    for (std::size_t i = 0; i < a.displayCounts.size(); ++i) {
        const float d = static_cast<float>(a.displayCounts[i]) - t.values[i];
        const int32_t v = d > 0.0f ? truncToInt32(d + 0.5f) : 0;
        a.displayCounts[i] = v;
        a.integral += static_cast<uint32_t>(v);
    }
    finishArithmetic(a);
    return true;
}

bool multiplyFrame(Frame_qel& a, float k) {
    if (a.invalid) return false;
    a.integral = 0;
    // 2^31 is exact as a float while 2^31-1 is not, so the limit is tested against this value
    // before the conversion to int32.
    constexpr float kTwo31 = 2147483648.0f;
    for (int32_t& c : a.displayCounts) {
        const float v = static_cast<float>(c) * k + 0.5f;
        int32_t r = v >= kTwo31 ? std::numeric_limits<int32_t>::max() : truncToInt32(v);
        if (r <= 0) r = 0;
        c = r;
        a.integral += static_cast<uint32_t>(r);
    }
    finishArithmetic(a);
    return true;
}

namespace {

// Channel i of the signal takes background channel i / g rounded, within 0 ... last.
struct NearestChannels {
    double gain = 0.0;
    int last = -1;
    std::vector<int> channels;

    void prepare(double g, int lastIndex, int count) {
        // The size of the table stands for count. sigMinusFon passes a gain above 0, so the
        // initial 0.0 cannot match and the first call fills the table.
        if (std::memcmp(&gain, &g, sizeof g) == 0 && last == lastIndex &&
            channels.size() == static_cast<std::size_t>(std::max(count, 0)))
            return;
        gain = g;
        last = lastIndex;
        channels.resize(static_cast<std::size_t>(std::max(count, 0)));
        for (int i = 0; i < count; ++i) {
            // With a gain of 2, channel 5 gives 5 / 2 + 0.5 = 3.0 and takes 3, while channel 4
            // gives 2.5 and takes 2. The upper limit is tested while jd is still a double, because
            // a tiny gain could make it too large for an int.
            const double jd = i / g + 0.5;
            channels[static_cast<std::size_t>(i)] =
                jd >= lastIndex ? lastIndex : std::max(0, static_cast<int>(jd));
        }
    }
};

// What one difference by the nearest channels was computed from, and the difference.
struct LastDifference {
    struct Factors {
        // No destination has -1 channels, so a cache that was never filled cannot equal a real set
        // of factors.
        int channels = -1, counted = 0;
        double gain = 0.0, time = 0.0;
        int lastIndex = 0;
        bool keepNegatives = false;
        bool operator==(const Factors& o) const {
            return channels == o.channels && counted == o.counted &&
                   std::memcmp(&gain, &o.gain, sizeof gain) == 0 &&
                   std::memcmp(&time, &o.time, sizeof time) == 0 && lastIndex == o.lastIndex &&
                   keepNegatives == o.keepNegatives;
        }
    } factors;
    std::vector<int32_t> signal, background, difference;
};

}  // namespace

// Writes just the two count arrays of d. Its integral, error and live time stay as they were, so a
// caller that relies on them must bring them up to date.
void sigMinusFon(Frame_qel& d, const Frame_qel& s, const Frame_qel& f,
                 const SigMinusFonOptions& options) {
    if (d.invalid || s.invalid) return;
    const int dn = static_cast<int>(d.displayCounts.size());
    const int n = std::min(dn, static_cast<int>(s.measuredCounts.size()));
    if (s.liveTime == 0) {
        std::fill(d.displayCounts.begin(), d.displayCounts.end(), 0);
        std::fill(d.measuredCounts.begin(), d.measuredCounts.end(), 0);
        return;
    }
    // The signal itself when there is no background to take away; otherwise the difference
    // below replaces both arrays whole, so only the working one starts as the signal.
    const int fn = static_cast<int>(f.measuredCounts.size());
    const bool subtracts = !f.invalid && f.liveTime != 0 && fn != 0;
    // A destination that is one of the sources sees its own writes, as it always did.
    const bool separate = &d != &s && &d != &f;
    auto copySignal = [&](bool both) {
        for (int i = 0; i < dn; ++i) {
            const int32_t v = i < n ? s.measuredCounts[static_cast<std::size_t>(i)] : 0;
            d.displayCounts[static_cast<std::size_t>(i)] = v;
            if (both) d.measuredCounts[static_cast<std::size_t>(i)] = v;
        }
    };
    if (!subtracts || !separate) copySignal(true);
    if (!subtracts) return;

    // A signal of 600 s against a background of 1200 s gives 0.5, so 40 background counts take
    // away 20.
    const double t = static_cast<double>(s.liveTime) / static_cast<double>(f.liveTime);
    const int m = std::min(n, options.allSpChNumber);
    const double u = f.points.upperChannel;
    // The same value goes through both scales, and the quotient is the number of signal channels
    // per background channel: 800 / 400 gives 2, so signal channel 100 reads background channel
    // 50. Without a finite positive quotient, channels are matched one to one.
    double g = s.energyToChannel(u) / f.energyToChannel(u);
    if (!std::isfinite(g) || g <= 0.0) g = 1.0;
    const int lastIndex = std::min(options.allSpChNumber - 1, fn - 1);
    const int lastPair = std::min(options.allSpChNumber, fn - 1);

    int32_t* const out = d.displayCounts.data();
    const int32_t* const background = f.measuredCounts.data();
    // The background channel of each channel, by the gain ratio alone: a batch against one
    // background and one calibration has the same ratio for every spectrum.
    const int* nearest = nullptr;
    if (options.advSubFonMode == 0) {
        thread_local NearestChannels kept;
        kept.prepare(g, lastIndex, m);
        nearest = kept.channels.data();
    }
    // The commands recompute the difference whenever a window may have changed (a dialog that
    // opens, the search); the same signal, background and factors give the same channels, so
    // the last difference this thread computed by the nearest channels is kept with them.
    thread_local LastDifference last;
    const LastDifference::Factors factors{dn, m, g, t, lastIndex, options.keepNegatives};
    // Only the gain-ratio mapping is remembered, because interpolation also depends on both full
    // scales, which the factors do not hold. The short factors are compared before the arrays, and
    // an equal channel count makes the kept difference fit d.
    const bool remembered = nearest && last.factors == factors && last.signal == s.measuredCounts &&
                            last.background == f.measuredCounts;
    if (remembered) {
        copyChannels(d.displayCounts.data(), last.difference.data(), last.difference.size());
        assignChannels(d.measuredCounts, d.displayCounts);
        return;
    }
    // Put off until here so that a remembered difference skips it; a destination that is also a
    // source got its copy above.
    if (separate) copySignal(false);
    for (int i = 0; i < m; ++i) {
        double b = 0.0;
        if (nearest) {
            b = background[nearest[i]] * t;
        } else {
            const double e = s.channelToEnergy(i);
            const double x = f.energyToChannel(e);
            if (std::isfinite(x) && x > -2.0 && x < lastPair + 1.0) {
                // Linear weights: x = 10.25 takes 0.75 of channel 10 and 0.25 of channel 11. A
                // neighbour above lastPair adds nothing.
                const double kf = std::trunc(x);
                const int k = static_cast<int>(kf);
                double sum = 0.0;
                if (k >= 0 && k <= lastPair)
                    sum += f.measuredCounts[static_cast<std::size_t>(k)] * (kf + 1.0 - x);
                if (k + 1 >= 0 && k + 1 <= lastPair)
                    sum += f.measuredCounts[static_cast<std::size_t>(k + 1)] * (x - kf);
                b = t * sum;
            }
        }
        // 64 bits hold the difference of two 32-bit values until the clamp. A count of 5 less a
        // background of 8 gives 0, or -3 with keepNegatives.
        int64_t v = static_cast<int64_t>(out[i]) - truncToInt32(b);
        if (!options.keepNegatives && v < 0) v = 0;
        out[i] = static_cast<int32_t>(
            std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), kInt32Max));
    }
    assignChannels(d.measuredCounts, d.displayCounts);
    if (nearest) {
        last.factors = factors;
        assignChannels(last.signal, s.measuredCounts);
        assignChannels(last.background, f.measuredCounts);
        assignChannels(last.difference, d.displayCounts);
    }
}

}  // namespace zev
