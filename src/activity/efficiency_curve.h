#pragma once
// The efficiency in the peak as a function of the line energy, from the calibration points
// (E, ln eps) of vector 1: linear interpolation in (ln E, ln eps) between neighbouring points,
// the outermost segment extended beyond both ends, one point giving a constant.
#include <optional>
#include <span>
#include <vector>

namespace zev {

class EfficiencyCurve {
  public:
    // `pairs` are the values of vector 1: E0, ln eps0, E1, ln eps1, ... A trailing odd value is
    // ignored. Pairs with E <= 0 are ignored: the (0, 0) pair is the placeholder of a reset
    // calibration, not a measurement. std::nullopt when no point is left.
    static std::optional<EfficiencyCurve> fromPairs(std::span<const double> pairs);

    // Efficiency at a line energy E > 0.
    double at(double energyMeV) const;
    std::size_t pointCount() const { return x_.size(); }

  private:
    std::vector<double> x_;  // ln E, ascending
    std::vector<double> y_;  // ln eps
};

}  // namespace zev
