/*
 * Checks the table used to judge whether a dose result is an outlier. Row L - 1 belongs to a
 * window of L results and column k to the confidence 0.900 + 0.001 k. An entry is the two-sided
 * Student quantile for L - 1 degrees of freedom times sqrt(L / (L - 1)), and the tests compare it
 * with closed forms and with known quantiles.
 */
#include "dose/critical_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace zev::test {
namespace {

TEST(CriticalValues, RowsStartAtInfinityAndNeverDecrease) {
    const auto& t = criticalValues();
    // A window of one result leaves no degrees of freedom, so its row has no finite limit.
    for (float v : t[0])
        EXPECT_TRUE(std::isinf(v));
    for (int L = 2; L <= kMaxWindowLength; ++L)
        for (int k = 1; k < kConfidenceSteps; ++k)
            ASSERT_LE(t[L - 1][k - 1], t[L - 1][k]) << "L " << L << " k " << k;
}

// One and two degrees of freedom have closed forms: tan(pi (p - 1/2)) and
// (2p - 1) / sqrt(2 p (1 - p)).
TEST(CriticalValues, SmallWindowsMatchTheClosedForms) {
    const auto& t = criticalValues();
    for (int k = 0; k < kConfidenceSteps; ++k) {
        const double c = 0.900 + 0.001 * k;
        const double p = 1.0 - (1.0 - c) / 2.0;
        // For k = 50, c is 0.950 and p is 0.975: one degree of freedom gives 12.706 * sqrt(2) =
        // 17.969, two give 4.3027 * sqrt(1.5) = 5.2697. The tolerance is relative because the
        // entries grow steeply towards the last columns.
        const double one = std::tan(std::numbers::pi * (p - 0.5)) * std::sqrt(2.0);
        const double two = (2 * p - 1) / std::sqrt(2 * p * (1 - p)) * std::sqrt(1.5);
        EXPECT_NEAR(t[1][k], one, one * 2e-6) << k;
        EXPECT_NEAR(t[2][k], two, two * 2e-6) << k;
    }
}

TEST(CriticalValues, LargerWindowsMatchPublishedStudentQuantiles) {
    struct Case {
        int dof;
        double p;
        double t;  // from printed tables
    };
    const Case cases[] = {
        {4, 0.975, 2.776445},   {10, 0.975, 2.228139}, {10, 0.995, 3.169273},
        {30, 0.9995, 3.645959}, {49, 0.95, 1.676551},  {20, 0.99, 2.527977},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(studentQuantile(c.dof, c.p), c.t, 2e-6) << c.dof;

    // Table entries for a window of L: t_{L-1}(1 - (1 - c)/2) sqrt(L / (L - 1)).
    const auto& t = criticalValues();
    // Row 10 is L = 11 with 10 degrees of freedom, and column 50 is c = 0.950, so p = 0.975.
    EXPECT_NEAR(t[10][50], 2.228139 * std::sqrt(11.0 / 10.0), 1e-5);
    EXPECT_NEAR(t[30][99], 3.645959 * std::sqrt(31.0 / 30.0), 1e-5);
    EXPECT_NEAR(t[20][80], 2.527977 * std::sqrt(21.0 / 20.0), 1e-5);
}

}  // namespace
}  // namespace zev::test
