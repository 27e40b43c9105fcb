/*
 * Checks how the count axis picks its full scale, by autoscaling to a value, by stepping and by
 * recomputing from stored settings. Linear mode uses an index into a table of full scales,
 * logarithmic mode a number of decades, and recomputeFullScale turns whichever applies into
 * countMax after trimming it.
 */
#include <gtest/gtest.h>

#include "display/plot_settings.h"

namespace zev {
namespace {

struct AutoscaleCase {
    double value;
    int scaleIndex;
    int logDecades;
    double countMax;
};

TEST(CountScale, AutoscaleGivesTheSmallestFullScaleAboveTheValue) {
    // A value equal to a full scale moves on to the next one: 10 gives 20, and 1000 gives 2000 and
    // four decades.
    const AutoscaleCase cases[] = {
        {0, 0, 3, 10},
        {-5, 0, 3, 10},
        {9, 0, 3, 10},
        {10, 1, 3, 20},
        {1000, 7, 4, 2000},
        {1999, 7, 4, 2000},
        {999999, 15, 6, 1000000},
        // Beyond the table: index 16; the decades go on up to 12 without overflowing.
        {1e9, 16, 10, 2000000},
        {1.5e9, 16, 10, 2000000},
        {2147483647, 16, 10, 2000000},
        {5e11, 16, 12, 2000000},
    };
    for (const auto& c : cases) {
        Graf_Par a;
        a.logMode = 1;  // autoscale sets both settings whatever the mode
        a.autoscale(c.value);
        EXPECT_EQ(a.scaleIndex, c.scaleIndex) << c.value;
        EXPECT_EQ(a.logDecades, c.logDecades) << c.value;
        EXPECT_DOUBLE_EQ(a.countMax, c.countMax) << c.value;
    }
}

TEST(CountScale, IndexSixteenIsReachableButNeverShown) {
    Graf_Par a;
    a.scaleIndex = 15;
    a.stepScale(+1);
    EXPECT_EQ(a.scaleIndex, 16);
    a.stepScale(+5);
    EXPECT_EQ(a.scaleIndex, 16);
    a.recomputeFullScale();
    EXPECT_EQ(a.scaleIndex, 15);
    EXPECT_DOUBLE_EQ(a.countMax, 1000000.0);
    a.stepScale(-20);
    EXPECT_EQ(a.scaleIndex, 0);
}

TEST(CountScale, LogarithmicStepsStayWithinThreeToTwelveDecades) {
    Graf_Par a;
    a.logMode = 1;
    a.stepScale(+5);
    // The default is 7 decades, so the first step already reaches 12 and this one tests the limit.
    a.stepScale(+5);
    EXPECT_EQ(a.logDecades, 12);
    a.stepScale(-20);
    EXPECT_EQ(a.logDecades, 3);
    a.scaleIndex = 4;
    a.stepScale(+1);
    EXPECT_EQ(a.scaleIndex, 4) << "the linear index is left alone in logarithmic mode";
    a.countMin = 2.5f;
    a.logDecades = 40;  // from an old record
    a.recomputeFullScale();
    EXPECT_EQ(a.logDecades, 12);
    EXPECT_FLOAT_EQ(a.countMax, 12.0f);
    EXPECT_FLOAT_EQ(a.countMin, 2.5f) << "the compensation stays in logarithmic mode";
}

TEST(CountScale, LinearRecomputeDropsACompensationAboveTheFullScale) {
    Graf_Par a;
    a.scaleIndex = 3;  // 100
    a.countMin = 40;
    a.recomputeFullScale();
    EXPECT_FLOAT_EQ(a.countMin, 40.0f);
    // The drop starts at equality, where the visible count range would be zero.
    a.countMin = 100;
    a.recomputeFullScale();
    EXPECT_FLOAT_EQ(a.countMin, 0.0f);
}

}  // namespace
}  // namespace zev
