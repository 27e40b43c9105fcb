#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "activity/activity_math.h"
#include "activity/efficiency_curve.h"
#include "activity/text_cells.h"

namespace zev {
namespace {

TEST(DeadTimeFactor, AppliesOnlyAboveThresholdAndWhenSwitchedOn) {
    const double expected = (0.00038 + 1.01594 * 2000 + 6.7556e-06 * 2000 * 2000) / 2000;
    EXPECT_NEAR(expected, (0.00038 + 2031.88 + 27.0224) / 2000, 1e-12);
    EXPECT_DOUBLE_EQ(deadTimeFactor(2000, true), expected);
    EXPECT_DOUBLE_EQ(deadTimeFactor(2000, false), 1.0);
    EXPECT_DOUBLE_EQ(deadTimeFactor(1000, true), 1.0);  // not above the threshold
    EXPECT_DOUBLE_EQ(deadTimeFactor(0, true), 1.0);
    EXPECT_DOUBLE_EQ(deadTimeFactor(NAN, true), 1.0);
    DeadTimeCoefficients own{0, 2, 0};
    EXPECT_DOUBLE_EQ(deadTimeFactor(5000, true, own), 2.0);
}

TEST(TotalCountRate, SumsEveryChannelAndRefusesZeroLiveTime) {
    std::vector<int32_t> counts(2048, 3);
    EXPECT_DOUBLE_EQ(totalCountRate(counts, 100), 2048 * 3 / 100.0);
    EXPECT_DOUBLE_EQ(totalCountRate(counts, 0), 0.0);
    // The extremes of 32-bit counts, of both signs, over the longest spectrum: the same bits as
    // adding channel by channel in double precision.
    std::vector<int32_t> extreme(16383);
    for (std::size_t i = 0; i < extreme.size(); ++i)
        extreme[i] = i < 8000 ? INT32_MAX : (i < 16000 ? INT32_MIN : static_cast<int32_t>(i));
    for (const auto* c : {&counts, &extreme}) {
        double byChannel = 0;
        for (int32_t v : *c)
            byChannel += v;
        EXPECT_EQ(totalCountRate(*c, 3.7), byChannel / 3.7);
    }
}

TEST(WaterAttenuation, MatchesThePolynomialInLnE) {
    // At 1 MeV only c0 remains.
    EXPECT_NEAR(waterAttenuation(1.0), std::exp(-2.64979), 1e-12);
    const double x = std::log(0.662);
    EXPECT_NEAR(waterAttenuation(0.662),
                std::exp(-2.64979 - 0.47273 * x - 0.04631 * x * x - 0.00185 * x * x * x), 1e-12);
    // About 0.086 cm2/g at the caesium line, as tabulated for water.
    EXPECT_NEAR(waterAttenuation(0.662), 0.086, 0.002);
}

TEST(SelfAbsorption, IsExactlyOneAtUnitDensity) {
    EXPECT_EQ(selfAbsorptionFactor(1.0, 0.0857), 1.0);
    const double mu = 0.08, rho = 1.6;
    EXPECT_DOUBLE_EQ(selfAbsorptionFactor(rho, mu), std::exp(0.6 * 0.08 * double(1.7f)));
    EXPECT_LT(selfAbsorptionFactor(0.5, mu), 1.0);
}

TEST(EfficiencyCurve, InterpolatesInLogLogAndExtendsTheOuterSegments) {
    // Points (0.1 MeV, 0.05) and (1.0 MeV, 0.01): ln eps is linear in ln E with slope
    // ln(0.2) / ln(10) per unit of ln E.
    const std::vector<double> v = {1.0, std::log(0.01), 0.1, std::log(0.05)};  // unsorted
    auto c = EfficiencyCurve::fromPairs(v);
    ASSERT_TRUE(c);
    auto powerLaw = [](double e) {
        return 0.05 * std::pow(e / 0.1, std::log(0.2) / std::log(10.0));
    };
    struct Case {
        double e;
    } cases[] = {{0.1}, {0.5}, {1.0}, {0.05}, {2.0}};
    for (auto k : cases)
        EXPECT_NEAR(c->at(k.e), powerLaw(k.e), 1e-12) << k.e;
    EXPECT_NEAR(c->at(0.1), 0.05, 1e-12);
}

TEST(EfficiencyCurve, PicksTheSegmentAroundTheEnergy) {
    const std::vector<double> v = {0.1, std::log(0.04), 0.5, std::log(0.02), 2.0, std::log(0.02)};
    auto c = EfficiencyCurve::fromPairs(v);
    ASSERT_TRUE(c);
    EXPECT_NEAR(c->at(1.0), 0.02, 1e-12);  // the flat upper segment
    EXPECT_NEAR(c->at(3.0), 0.02, 1e-12);  // extended beyond the last point
    EXPECT_GT(c->at(0.2), 0.02);
    EXPECT_LT(c->at(0.2), 0.04);
}

TEST(EfficiencyCurve, OnePointIsConstantAndPlaceholdersAreNoPoints) {
    const std::vector<double> one = {0.662, std::log(0.03)};
    auto c = EfficiencyCurve::fromPairs(one);
    ASSERT_TRUE(c);
    EXPECT_NEAR(c->at(0.1), 0.03, 1e-12);
    EXPECT_NEAR(c->at(3.0), 0.03, 1e-12);
    // The (0, 0) pair of a reset calibration is no point; with it, one real point remains.
    const std::vector<double> withReset = {0.0, 0.0, 0.662, std::log(0.03)};
    EXPECT_EQ(EfficiencyCurve::fromPairs(withReset)->pointCount(), 1u);
    const std::vector<double> resetOnly = {0.0, 0.0};
    EXPECT_FALSE(EfficiencyCurve::fromPairs(resetOnly));
    EXPECT_FALSE(EfficiencyCurve::fromPairs({}));
}

TEST(EfficiencyCurve, TwoPointsAtOneEnergyGiveAFiniteValue) {
    const std::vector<double> v = {0.662, std::log(0.03), 0.662, std::log(0.02)};
    auto c = EfficiencyCurve::fromPairs(v);
    ASSERT_TRUE(c);
    for (double e : {0.1, 0.662, 2.0}) {
        EXPECT_TRUE(std::isfinite(c->at(e)));
        EXPECT_NEAR(c->at(e), 0.02, 1e-12);
    }
}

TEST(TextCells, RoundSignificantKeepsTheStatedDecimals) {
    struct Case {
        double x;
        int n;
        double expected;
    } cases[] = {
        {1234.567, 5, 1234.6}, {0.012345, 4, 0.012},  {7.77777, 3, 7.78},   {12.345, 3, 12.3},
        {99.96, 3, 100.0},     {123456.7, 5, 123457}, {-3.14159, 3, -3.14}, {0.0, 5, 0.0},
    };
    for (auto k : cases)
        EXPECT_NEAR(roundSignificant(k.x, k.n), k.expected, 1e-9) << k.x;
}

TEST(TextCells, CellsAreRightAdjustedWithUnderscores) {
    EXPECT_EQ(cell(1234.567, 5, 8), "__1234.6");
    EXPECT_EQ(cell(0.012345, 4, 7), "__0.012");
    EXPECT_EQ(cell(123456789.0, 5, 8), "1.2345679e+08");  // wider than the field: kept whole
    EXPECT_EQ(padLeft("Cs137", 5), "Cs137");
    EXPECT_EQ(padLeft("Co60", 5), "_Co60");
    EXPECT_EQ(padLeft("репер", 7), "__репер");  // characters, not bytes
    EXPECT_EQ(padRight("Ра", 4), "Ра  ");
}

}  // namespace
}  // namespace zev
