/*
 * Computes the critical values from Student's distribution instead of storing them as constants.
 * The upper tail comes from the incomplete beta function, the quantile from bisecting that tail,
 * and the table from one quantile per window length and confidence step. The table is built once
 * and shared by later calls.
 */
#include "dose/critical_values.h"

#include <cmath>
#include <limits>

namespace zev {

namespace {

// Continued fraction of the incomplete beta function (modified Lentz).
double betaContinuedFraction(double a, double b, double x) {
    constexpr double tiny = 1e-300;
    constexpr double eps = 1e-15;
    double c = 1.0;
    double d = 1.0 - (a + b) * x / (a + 1.0);
    // A zero here would be divided by in the next step; the tiny value keeps the recurrence going.
    if (std::fabs(d) < tiny) d = tiny;
    d = 1.0 / d;
    double h = d;
    for (int m = 1; m <= 500; ++m) {
        const double m2 = 2.0 * m;
        double aa = m * (b - m) * x / ((a + m2 - 1.0) * (a + m2));
        d = 1.0 + aa * d;
        if (std::fabs(d) < tiny) d = tiny;
        c = 1.0 + aa / c;
        if (std::fabs(c) < tiny) c = tiny;
        d = 1.0 / d;
        h *= d * c;
        aa = -(a + m) * (a + b + m) * x / ((a + m2) * (a + m2 + 1.0));
        d = 1.0 + aa * d;
        if (std::fabs(d) < tiny) d = tiny;
        c = 1.0 + aa / c;
        if (std::fabs(c) < tiny) c = tiny;
        d = 1.0 / d;
        const double step = d * c;
        h *= step;
        if (std::fabs(step - 1.0) < eps) break;
    }
    return h;
}

// Regularized incomplete beta function I_x(a, b).
double incompleteBeta(double a, double b, double x) {
    if (x <= 0.0) return 0.0;
    if (x >= 1.0) return 1.0;
    const double lnFront =
        std::lgamma(a + b) - std::lgamma(a) - std::lgamma(b) + a * std::log(x) + b * std::log1p(-x);
    const double front = std::exp(lnFront);
    // The fraction converges fast only for small x, so a larger x goes through the symmetry I_x(a,
    // b) = 1 - I_{1-x}(b, a).
    if (x < (a + 1.0) / (a + b + 2.0)) return front * betaContinuedFraction(a, b, x) / a;
    return 1.0 - front * betaContinuedFraction(b, a, 1.0 - x) / b;
}

// P(T > t) for t >= 0.
double studentUpperTail(int dof, double t) {
    const double nu = dof;
    return 0.5 * incompleteBeta(nu / 2.0, 0.5, nu / (nu + t * t));
}

CriticalValueTable buildTable() {
    CriticalValueTable table{};
    table[0].fill(std::numeric_limits<float>::infinity());
    for (int L = 2; L <= kMaxWindowLength; ++L) {
        const double scale = std::sqrt(static_cast<double>(L) / (L - 1));
        for (int k = 0; k < kConfidenceSteps; ++k) {
            const double c = criticalConfidence(k);
            // Two-sided: c = 0.950 leaves 0.025 in each tail, so the quantile is taken at 0.975.
            table[L - 1][k] =
                static_cast<float>(studentQuantile(L - 1, 1.0 - (1.0 - c) / 2.0) * scale);
        }
    }
    return table;
}

}  // namespace

double studentQuantile(int dof, double p) {
    if (dof < 1 || !(p > 0.0 && p < 1.0)) return std::numeric_limits<double>::quiet_NaN();
    if (p == 0.5) return 0.0;
    // The search below covers t >= 0 alone; the lower half follows by symmetry, and 1 - p > 0.5
    // ends the recursion after one step.
    if (p < 0.5) return -studentQuantile(dof, 1.0 - p);
    const double tail = 1.0 - p;
    // Bracket the quantile, then bisect: the upper tail falls monotonically in t.
    double lo = 0.0, hi = 1.0;
    // Doubling keeps the tail at lo above the target, so the quantile stays between lo and hi.
    while (studentUpperTail(dof, hi) > tail) {
        lo = hi;
        hi *= 2.0;
    }
    for (int i = 0; i < 200 && hi - lo > 1e-12 * hi; ++i) {
        const double mid = 0.5 * (lo + hi);
        if (studentUpperTail(dof, mid) > tail)
            lo = mid;
        else
            hi = mid;
    }
    return 0.5 * (lo + hi);
}

const CriticalValueTable& criticalValues() {
    static const CriticalValueTable table = buildTable();
    return table;
}

}  // namespace zev
