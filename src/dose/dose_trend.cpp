/*
 * Fits a logarithmic rate axis and a time axis to the readings, then maps values onto pixels,
 * holding whatever lies outside the axes at the plot's edge.
 */
#include "dose/dose_trend.h"

#include <algorithm>
#include <cmath>

namespace zev {

int TrendScale::y(double rate, int top, int bottom) const {
    // Negated so that NaN also lands on the bottom edge, before log10 sees it.
    if (!(rate > 0)) return bottom;
    const double f = (std::log10(rate) - lowDecade) / (highDecade - lowDecade);
    const double clamped = std::clamp(f, 0.0, 1.0);
    return bottom - static_cast<int>(clamped * (bottom - top));
}

int TrendScale::x(int64_t ms, int left, int right) const {
    // Needs toMs above fromMs; trendScale keeps them at least 1000 ms apart.
    const double f = static_cast<double>(ms - fromMs) / static_cast<double>(toMs - fromMs);
    return left + static_cast<int>(std::clamp(f, 0.0, 1.0) * (right - left));
}

TrendScale trendScale(std::span<const double> rates, std::span<const int64_t> times,
                      std::span<const double> thresholds) {
    double lo = HUGE_VAL, hi = -HUGE_VAL;
    auto take = [&](double v) {
        if (!(v > 0) || !std::isfinite(v)) return;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    };
    for (double v : rates)
        take(v);
    for (double v : thresholds)
        take(v);
    TrendScale s;
    // Without a positive finite value lo stays above hi, and the default decades remain.
    if (lo <= hi) {
        s.lowDecade = static_cast<int>(std::floor(std::log10(lo)));
        s.highDecade = static_cast<int>(std::ceil(std::log10(hi)));
        // A lone 100 gives decades 2 and 2, widened to 2 and 4, so y() does not divide by zero.
        if (s.highDecade - s.lowDecade < 2) s.highDecade = s.lowDecade + 2;
    }
    if (!times.empty()) {
        const auto [a, b] = std::minmax_element(times.begin(), times.end());
        s.fromMs = *a;
        s.toMs = std::max(*b, *a + 1000);
    } else {
        s.fromMs = 0;
        s.toMs = 1000;
    }
    return s;
}

}  // namespace zev
