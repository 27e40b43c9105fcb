#pragma once
// The scale of the dose-rate trend plot: a logarithmic rate axis in whole decades that holds the
// readings and the three alarm thresholds, and a time axis over the readings shown. Units: µSv/h,
// milliseconds of the measurement's clock; pixels with y growing downwards.
#include <cstdint>
#include <span>

namespace zev {

struct TrendScale {
    int lowDecade = -2;  // the axis runs from 10^lowDecade ...
    int highDecade = 3;  // ... to 10^highDecade
    int64_t fromMs = 0, toMs = 1;

    // The pixel row of a rate in a plot from `top` to `bottom`; rates at or below 0 and below
    // the axis lie on the bottom edge, above it on the top edge.
    int y(double rate, int top, int bottom) const;
    // The pixel column of a time in a plot from `left` to `right`.
    int x(int64_t ms, int left, int right) const;
};

// The decades that hold every positive value of `rates` and `thresholds` (at least two
// decades), and the time span of `times` (at least one second).
TrendScale trendScale(std::span<const double> rates, std::span<const int64_t> times,
                      std::span<const double> thresholds);

}  // namespace zev
