/*
 * Turns calibration points into a sorted curve in logarithms and reads efficiencies from it along
 * straight lines. at() relies on the ascending order and on the presence of at least one point,
 * both of which fromPairs() ensures.
 */
#include "activity/efficiency_curve.h"

#include <algorithm>

#include "platform/numbers.h"

namespace zev {

std::optional<EfficiencyCurve> EfficiencyCurve::fromPairs(std::span<const double> pairs) {
    struct Point {
        double x, y;
    };
    std::vector<Point> pts;
    for (std::size_t i = 0; i + 1 < pairs.size(); i += 2)
        if (pairs[i] > 0) pts.push_back({mlog(pairs[i]), pairs[i + 1]});
    if (pts.empty()) return std::nullopt;
    // Points at the same energy stay in their given order.
    std::stable_sort(pts.begin(), pts.end(),
                     [](const Point& a, const Point& b) { return a.x < b.x; });
    EfficiencyCurve c;
    for (const auto& p : pts) {
        c.x_.push_back(p.x);
        c.y_.push_back(p.y);
    }
    return c;
}

double EfficiencyCurve::at(double energyMeV) const {
    const std::size_t m = x_.size();
    if (m == 1) return mexp(y_[0]);
    const double lx = mlog(energyMeV);
    std::size_t i = 0;
    // Finds the upper end of the segment: for x = 0, 1, 2 a value of 0.5 gives i = 1, while 5
    // stops at i = 2 and extends the last segment.
    while (i < m - 1 && lx >= x_[i])
        ++i;
    if (i == 0) i = 1;
    const std::size_t j = i - 1;
    // Two points at the same energy make no segment; the upper one stands for both.
    if (x_[i] == x_[j]) return mexp(y_[i]);
    const double ly = ((x_[i] - lx) * y_[j] + (lx - x_[j]) * y_[i]) / (x_[i] - x_[j]);
    return mexp(ly);
}

}  // namespace zev
