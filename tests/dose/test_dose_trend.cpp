#include "dose/dose_trend.h"

#include <gtest/gtest.h>

#include <vector>

namespace zev {
namespace {

TEST(DoseTrend, TheAxisHoldsTheReadingsAndTheThresholdsInWholeDecades) {
    struct Case {
        std::vector<double> rates, thresholds;
        int low, high;
    };
    const Case cases[] = {
        {{0.12, 0.2}, {0.3, 30, 300}, -1, 3},
        {{800}, {0.3, 30, 300}, -1, 3},
        {{1500}, {0.3, 30, 300}, -1, 4},
        {{0.005, 0, -1}, {}, -3, -1},  // at least two decades; nothing below zero counts
        {{}, {}, -2, 3},               // nothing to show: the default axis
    };
    for (const Case& k : cases) {
        const TrendScale s = trendScale(k.rates, {}, k.thresholds);
        EXPECT_EQ(s.lowDecade, k.low);
        EXPECT_EQ(s.highDecade, k.high);
    }
}

TEST(DoseTrend, RatesAndTimesMapOntoThePlot) {
    const std::vector<int64_t> times{5000, 7000, 15000};
    const std::vector<double> thresholds{0.01, 1000};
    const TrendScale s = trendScale({}, times, thresholds);
    ASSERT_EQ(s.lowDecade, -2);
    ASSERT_EQ(s.highDecade, 3);
    // Five decades over 100 pixels: 20 pixels each.
    EXPECT_EQ(s.y(1.0, 0, 100), 60);
    EXPECT_EQ(s.y(1000, 0, 100), 0);
    EXPECT_EQ(s.y(1e6, 0, 100), 0);
    EXPECT_EQ(s.y(0.0, 0, 100), 100);
    EXPECT_EQ(s.y(1e-9, 0, 100), 100);
    EXPECT_EQ(s.x(5000, 10, 110), 10);
    EXPECT_EQ(s.x(10000, 10, 110), 60);
    EXPECT_EQ(s.x(15000, 10, 110), 110);
    // A single reading still gets a second of time axis.
    const std::vector<int64_t> one{42};
    const TrendScale t = trendScale({}, one, {});
    EXPECT_EQ(t.toMs - t.fromMs, 1000);
}

}  // namespace
}  // namespace zev
