#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "spectrum/scale_transfer.h"
#include "spectrum_fixtures.h"

namespace zev {
namespace {

using test::makePoints;

Frame_qel flat(int channels, int32_t value, uint32_t liveTime) {
    Frame_qel r(channels, Repers{}, 0);
    r.displayCounts.assign(static_cast<std::size_t>(channels), value);
    r.measuredCounts = r.displayCounts;
    r.liveTime = liveTime;
    return r;
}

TEST(Arithmetic, ConversionFactorIsAProductOfIntegerQuotients) {
    struct Case {
        int aN, bN;
        uint32_t aLive, bLive;
        long long factor;
    };
    const Case cases[] = {
        {1024, 1024, 100, 300, 1},  // longer background: quotient 0, taken as 1
        {1024, 1024, 600, 300, 2}, {1024, 1024, 700, 300, 2},
        {1024, 2048, 600, 300, 1},  // more source channels: channel quotient 0
        {1024, 512, 0, 0, 2},      {1024, 512, 900, 300, 6},
        {1024, 1024, 600, 0, 1},  // source without live time: channel quotient only
    };
    for (const Case& c : cases) {
        const Frame_qel a = flat(c.aN, 0, c.aLive);
        const Frame_qel b = flat(c.bN, 0, c.bLive);
        EXPECT_EQ(ToFrame::factorFor(a, b), c.factor)
            << c.aN << " " << c.bN << " " << c.aLive << " " << c.bLive;
    }
}

TEST(Arithmetic, SubtractOnTheSameScaleScalesByLiveTimeAndClampsAtZero) {
    Frame_qel a = flat(1024, 100, 600);
    a.displayCounts[5] = 10;
    a.auxB = 7;
    const Frame_qel b = flat(1024, 30, 300);
    ASSERT_TRUE(subtractFrame(a, b));
    EXPECT_EQ(a.displayCounts[0], 40);  // 100 - 2 * 30
    EXPECT_EQ(a.displayCounts[5], 0);
    EXPECT_EQ(a.integral, 40u * 1023);
    EXPECT_FLOAT_EQ(a.integralSigma, std::sqrt(40.0f * 1023));
    EXPECT_EQ(a.auxB, 0.0f);
    EXPECT_EQ(a.measuredCounts[0], 100);  // measured contents untouched

    Frame_qel shorter = flat(1024, 100, 100);
    subtractFrame(shorter, b);  // background 300 s against signal 100 s: unscaled
    EXPECT_EQ(shorter.displayCounts[0], 70);
}

TEST(Arithmetic, DifferentScalesSampleTheChannelThatHoldsTheEnergy) {
    // A: 1 MeV per channel; B: 0.5 MeV per channel over twice the channels. Channel i of A is
    // channel 2i of B exactly, so each target channel takes B[2i].
    Frame_qel a(1024, makePoints(1024, {{0.0f, 0.0f}, {1023.0f, 1023.0f}}), 0);
    Frame_qel b(2048, makePoints(2048, {{0.0f, 0.0f}, {2047.0f, 1023.5f}}), 0);
    for (int j = 0; j < 2048; ++j)
        b.displayCounts[static_cast<std::size_t>(j)] = j;
    ASSERT_FALSE(a.sameScale(b));
    ASSERT_TRUE(addFrame(a, b));
    for (int i = 0; i < 1024; ++i)
        ASSERT_EQ(a.displayCounts[static_cast<std::size_t>(i)], 2 * i) << i;
}

TEST(Arithmetic, AddRoundsAndSaturatesInsteadOfOverflowing) {
    Frame_qel a = flat(64, 2000000000, 0);
    a.displayCounts[1] = 5;
    Frame_qel b = flat(64, 2000000000, 0);
    b.displayCounts[1] = -3;  // non-positive source counts add nothing
    ASSERT_TRUE(addFrame(a, b));
    EXPECT_EQ(a.displayCounts[0], std::numeric_limits<int32_t>::max());
    EXPECT_EQ(a.displayCounts[1], 5);
    EXPECT_EQ(a.auxB, 0.0f);
}

TEST(Arithmetic, MultiplyRoundsClearsNonPositiveAndSaturatesAtTwoToThe31) {
    struct Case {
        int32_t count;
        float k;
        int32_t result;
    };
    const Case cases[] = {
        {10, 0.0f, 0},
        {10, -1.0f, 0},
        {10, 2.0f, 20},
        {3, 0.5f, 2},                                             // 1.5 rounds up
        {1073741824, 2.0f, std::numeric_limits<int32_t>::max()},  // exactly 2^31
        {2000000000, 1e9f, std::numeric_limits<int32_t>::max()},
        {-5, 2.0f, 0},
    };
    for (const Case& c : cases) {
        Frame_qel a = flat(4, c.count, 10);
        a.measuredCounts.assign(4, 1);
        ASSERT_TRUE(multiplyFrame(a, c.k));
        EXPECT_EQ(a.displayCounts[0], c.result) << c.count << " x " << c.k;
        EXPECT_EQ(a.integral, static_cast<uint32_t>(c.result) * 4u) << c.count << " x " << c.k;
        EXPECT_EQ(a.measuredCounts[0], 1);
    }
}

TEST(Arithmetic, InvalidRecordIsLeftAlone) {
    Frame_qel a = flat(16, 5, 10);
    a.invalid = 1;
    const Frame_qel b = flat(16, 5, 10);
    EXPECT_FALSE(addFrame(a, b));
    EXPECT_FALSE(subtractFrame(a, b));
    EXPECT_FALSE(multiplyFrame(a, 3));
    EXPECT_EQ(a.displayCounts[0], 5);
}

class SignalMinusBackground : public ::testing::Test {
  protected:
    Frame_qel d = flat(1024, 0, 0);
    Frame_qel s = flat(1024, 100, 600);
    Frame_qel f = flat(1024, 30, 300);
};

TEST_F(SignalMinusBackground, SubtractsTheTimeScaledBackgroundOverAllSpChNumberChannels) {
    for (int mode : {0, 1}) {
        sigMinusFon(d, s, f, {.allSpChNumber = 1023, .advSubFonMode = mode});
        EXPECT_EQ(d.displayCounts[0], 40) << mode;
        EXPECT_EQ(d.displayCounts[1022], 40) << mode;
        EXPECT_EQ(d.displayCounts[1023], 100) << mode;  // the default leaves the last channel
        EXPECT_EQ(d.measuredCounts, d.displayCounts) << mode;
    }
}

TEST_F(SignalMinusBackground, NegativesAreClearedUnlessKept) {
    f.measuredCounts.assign(1024, 80);
    sigMinusFon(d, s, f, {});
    EXPECT_EQ(d.displayCounts[10], 0);
    sigMinusFon(d, s, f, {.keepNegatives = true});
    EXPECT_EQ(d.displayCounts[10], -60);
}

TEST_F(SignalMinusBackground, ARepeatedCallSeesEveryChangeOfItsInputs) {
    // The same inputs again give the kept difference; a change of any one of them between two
    // calls gives the difference of the new inputs.
    const auto expectFresh = [&](const char* what, int channel, int32_t expected) {
        sigMinusFon(d, s, f, {.allSpChNumber = 1023});
        sigMinusFon(d, s, f, {.allSpChNumber = 1023});
        EXPECT_EQ(d.displayCounts[static_cast<std::size_t>(channel)], expected) << what;
        EXPECT_EQ(d.measuredCounts, d.displayCounts) << what;
    };
    expectFresh("as made", 7, 40);
    s.measuredCounts[7] = 130;
    expectFresh("a signal channel", 7, 70);
    f.measuredCounts[8] = 0;
    expectFresh("a background channel", 8, 100);
    f.liveTime = 600;
    expectFresh("the background's live time", 9, 70);
    s.liveTime = 1200;
    expectFresh("the signal's live time", 9, 40);
    d = flat(1024, 5, 0);
    expectFresh("what the difference held before", 9, 40);
}

TEST_F(SignalMinusBackground, TheSignalAsItsOwnDestination) {
    // The difference starts from the signal's measured counts, never from its working ones.
    s.displayCounts.assign(1024, 7);
    sigMinusFon(s, s, f, {.allSpChNumber = 1023});
    EXPECT_EQ(s.displayCounts[5], 40);
    EXPECT_EQ(s.displayCounts[1023], 100);
    EXPECT_EQ(s.measuredCounts, s.displayCounts);
}

TEST_F(SignalMinusBackground, LiveTimeZeroCases) {
    f.liveTime = 0;
    sigMinusFon(d, s, f, {});
    EXPECT_EQ(d.displayCounts, s.measuredCounts);  // the background has no time: signal only
    s.liveTime = 0;
    sigMinusFon(d, s, f, {});
    EXPECT_EQ(d.displayCounts, std::vector<int32_t>(1024, 0));
    EXPECT_EQ(d.measuredCounts, std::vector<int32_t>(1024, 0));
}

TEST(SignalMinusBackgroundCounts, OtherChannelCountsStayInsideTheirArrays) {
    struct Case {
        int dN, sN, fN, allSpChNumber, mode;
        int subtracted;  // channels of D that lose the background
    };
    const Case cases[] = {
        {512, 512, 512, 1023, 0, 512},
        {512, 512, 512, 1023, 1, 512},
        {2048, 2048, 2048, 2047, 0, 2047},
        {2048, 2048, 2048, 2047, 1, 2047},
        // A shorter background: the index mapping repeats its last channel, the energy
        // interpolation stops where the background ends.
        {1024, 1024, 512, 1023, 0, 1023},
        {1024, 1024, 512, 1023, 1, 512},
        {1024, 512, 1024, 1023, 0, 512},
    };
    for (const Case& c : cases) {
        Frame_qel d = flat(c.dN, 0, 0);
        Frame_qel s = flat(c.sN, 100, 600);
        // The background on a scale with the same energy per channel as the signal.
        Frame_qel f(
            c.fN,
            makePoints(c.fN, {{0.0f, 0.0f},
                              {static_cast<float>(c.fN - 1), 4.0f * (c.fN - 1) / (c.sN - 1)}}),
            0);
        f.measuredCounts.assign(static_cast<std::size_t>(c.fN), 30);
        f.liveTime = 300;
        sigMinusFon(d, s, f, {.allSpChNumber = c.allSpChNumber, .advSubFonMode = c.mode});
        int lost = 0;
        for (int i = 0; i < c.dN; ++i)
            lost += d.displayCounts[static_cast<std::size_t>(i)] == 40;
        EXPECT_EQ(lost, c.subtracted) << c.dN << " " << c.sN << " " << c.fN << " mode " << c.mode;
        EXPECT_EQ(d.displayCounts[0], 40);
    }
}

// Below the background's first channel the interpolating method truncates the position towards
// zero, so channel 0 of the signal takes background channels 0 and 1 with weights 1 - x and x.
TEST(SignalMinusBackgroundCounts, InterpolationTruncatesPositionsBelowTheFirstChannel) {
    Frame_qel d = flat(1024, 0, 0);
    Frame_qel s(1024, makePoints(1024, {{0.0f, 0.0f}, {1023.0f, 4.0f}}), 0);
    s.measuredCounts.assign(1024, 100);
    s.liveTime = 600;
    Frame_qel f(1024, makePoints(1024, {{0.0f, 0.002f}, {1023.0f, 4.002f}}), 0);
    f.measuredCounts.assign(1024, 30);
    f.measuredCounts[1] = 90;
    f.liveTime = 300;
    const double x = f.energyToChannel(s.channelToEnergy(0));
    ASSERT_GT(x, -1.0);
    ASSERT_LT(x, 0.0);
    sigMinusFon(d, s, f, {.allSpChNumber = 1023, .advSubFonMode = 1, .keepNegatives = true});
    const double b = 2.0 * (30.0 * (1.0 - x) + 90.0 * x);
    EXPECT_EQ(d.displayCounts[0], 100 - static_cast<int32_t>(b));
}

TEST(SignalMinusBackgroundCounts, EachCallMapsChannelsByItsOwnGainAndLength) {
    // Backgrounds on other energy ranges, one after another on one thread, and back again: every
    // channel i takes background channel i / g rounded, whatever the call before used.
    struct Case {
        float range;  // MeV of the background's 1024 channels
        int allSpChNumber;
    } cases[] = {{4.0f, 1023}, {2.0f, 1023}, {8.0f, 1023}, {2.0f, 700}, {2.0f, 1023}, {4.0f, 1023}};
    Frame_qel s = flat(1024, 100000, 600);
    for (const Case& c : cases) {
        Frame_qel d = flat(1024, 0, 0);
        Frame_qel f(1024, makePoints(1024, {{0.0f, 0.0f}, {1023.0f, c.range}}), 0);
        for (int j = 0; j < 1024; ++j)
            f.measuredCounts[static_cast<std::size_t>(j)] = 3 * j;
        f.liveTime = 300;
        f.points.upperChannel = 1.0f;  // the gain is compared at 1 MeV
        sigMinusFon(d, s, f, {.allSpChNumber = c.allSpChNumber});
        const double u = f.points.upperChannel;
        double g = s.energyToChannel(u) / f.energyToChannel(u);
        if (!(g > 0.0) || !std::isfinite(g)) g = 1.0;
        ASSERT_EQ(g == 1.0, c.range == 4.0f) << c.range;
        for (int i = 0; i < 1024; ++i) {
            const int j = std::min(static_cast<int>(i / g + 0.5), c.allSpChNumber - 1);
            const int32_t expected = i < c.allSpChNumber ? 100000 - 6 * j : 100000;
            ASSERT_EQ(d.displayCounts[static_cast<std::size_t>(i)], expected)
                << c.range << " MeV, " << c.allSpChNumber << " channels, channel " << i;
        }
    }
}

TEST(SignalMinusBackgroundCounts, DegenerateGainRatioFallsBackToOne) {
    // Background scale whose upper channel sits at energy 0: both gain terms vanish.
    Frame_qel d = flat(1024, 0, 0);
    Frame_qel s = flat(1024, 100, 600);
    Frame_qel f = flat(1024, 30, 300);
    for (float upper : {0.0f, -50.0f, std::numeric_limits<float>::quiet_NaN()}) {
        f.points.upperChannel = upper;
        sigMinusFon(d, s, f, {});
        EXPECT_EQ(d.displayCounts[500], 40) << upper;
    }
}

}  // namespace
}  // namespace zev
