#pragma once
// Critical values of the dose series' deviation statistic
//     t = |E - M| / sqrt(V) * sqrt(L / (L + 1)),
// where M and V are the mean and the population variance (divisor L) of the previous L results.
// For normally distributed results t * sqrt((L - 1) / L) follows Student's distribution with
// L - 1 degrees of freedom, so the two-sided critical value at confidence c is
//     t_{L-1}(1 - (1 - c) / 2) * sqrt(L / (L - 1)).
// A window of one result has V = 0 and never tests: its row is +infinity.
#include <array>

namespace zev {

inline constexpr int kMaxWindowLength = 50;
inline constexpr int kConfidenceSteps = 100;  // c = 0.900 + 0.001 k, k = 0..99

using CriticalValueTable = std::array<std::array<float, kConfidenceSteps>, kMaxWindowLength>;

// The table, computed on first use; row L - 1 holds window length L. Rows do not decrease.
const CriticalValueTable& criticalValues();

// Confidence level of column k.
inline double criticalConfidence(int k) {
    return (900 + k) / 1000.0;
}

// Quantile of Student's distribution with `dof` degrees of freedom at probability p
// (0 < p < 1). Exposed for the table's tests.
double studentQuantile(int dof, double p);

}  // namespace zev
