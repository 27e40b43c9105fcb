/*
 * Checks the smoothing filter, a Gaussian pass that overwrites the spectrum as it advances,
 * together with its weight table, its integer-count wrapper and its stored settings. The filter is
 * compared once with weights computed from the formula and once, bit for bit, with the rows of the
 * table. Because each result feeds the following channels, the order of the pass is part of what
 * is tested. Other tests cover how tables grow and are shared between sessions, and how the
 * settings file is read and written back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <vector>

#include "peaks/smoothing.h"
#include "platform/atomic_file.h"
#include "platform/profile.h"
#include "support/temp_dir.h"

namespace zev {
namespace {

// The filter written out from its definition, independently of the table: Gaussian weights of
// the model width in double, sums in float, the array overwritten as the pass advances.
std::vector<float> referenceSmooth(std::vector<float> y, int h) {
    const double r = 0.662f * 256.0;
    const int w = static_cast<int>(8.0f / 100.0 * r + 0.5);
    for (int i = h; i + h < static_cast<int>(y.size()); ++i) {
        // The model width at channel i is a full width at half maximum; dividing by sqrt(8 ln 2),
        // about 2.355, turns it into sigma. At channel 500 that is 24.05 / 2.355 = 10.2. Starting
        // at h also avoids channel 0, where sigma would be 0.
        const double sigma = std::sqrt(i / r) * w / std::sqrt(8.0 * std::log(2.0));
        float s = 0, t = 0;
        for (int j = -h; j <= h; ++j) {
            const float wt = static_cast<float>(std::exp(-j * j / (2 * sigma * sigma)) /
                                                (sigma * std::sqrt(2 * M_PI)));
            // For negative j this reads channels already smoothed, for the others raw ones.
            // Writing to a second array would remove that feedback and give a different filter.
            s += wt * y[i + j];
            t += wt;
        }
        y[i] = std::max(s / t, 0.0001f);
    }
    return y;
}

// Neighbouring channels differ strongly, so smoothing visibly changes them: the first values are
// 0, 919.25, 838.5. A value depends on its index alone, so a longer ramp begins with exactly the
// shorter one, which the length comparison below relies on.
std::vector<float> ramp(std::size_t n) {
    std::vector<float> y(n);
    for (std::size_t i = 0; i < n; ++i)
        y[i] = static_cast<float>((i * 7919) % 1000) + 0.25f * static_cast<float>(i);
    return y;
}

TEST(Smoothing, IsTheRecursiveGaussianOfTheModelWidth) {
    SmoothingWeights weights;
    std::vector<float> y = ramp(1024);
    const std::vector<float> expected = referenceSmooth(y, 3);
    smoothInPlace(y, 3, weights);
    for (std::size_t i = 0; i < y.size(); ++i)
        ASSERT_NEAR(y[i], expected[i], 1e-4f * std::max(1.0f, expected[i])) << "channel " << i;
}

TEST(Smoothing, EachChannelIsItsRowOfTheTableInOrder) {
    // Bit for bit the weighted sum of the table's row, from -h upwards, over its row sum; for
    // the system's width and others, on ramps, impulses and values below the floor.
    for (int h : {3, 2, 5}) {
        // Eight channels are the edge case: with h = 3 only channels 3 and 4 have a full window,
        // and with h = 5 none has, so nothing may change.
        for (std::size_t n : {1024u, 2048u, 8u}) {
            SmoothingWeights weights(h, n);
            std::vector<float> y = ramp(n);
            if (n > 600) y[600] = 50000.0f;
            for (std::size_t i = 100; i < std::min<std::size_t>(n, 140); ++i)
                y[i] = 0.0f;
            std::vector<float> expected = y;
            for (std::size_t i = h; i + h < n; ++i) {
                const auto w = weights.row(i);
                float s = 0.0f;
                for (int j = -h; j <= h; ++j)
                    s += w[j + h] * expected[i + j];
                expected[i] = std::max(s / weights.rowSum(i), 0.0001f);
            }
            smoothInPlace(y, h, weights);
            for (std::size_t i = 0; i < n; ++i)
                ASSERT_EQ(y[i], expected[i]) << "h " << h << " n " << n << " channel " << i;
        }
    }
}

TEST(Smoothing, AnImpulseSpreadsMoreUpwardsThanDownwards) {
    SmoothingWeights weights;
    std::vector<float> y(1024, 0.0f);
    y[500] = 1000.0f;
    smoothInPlace(y, 3, weights);
    // Below, only the kernel's reach sees the impulse; above, the recursion carries it on.
    for (int d = 1; d <= 3; ++d)
        EXPECT_GT(y[500 - d], 100.0f) << "offset " << d;
    // The window of channel 496 ends at 499, one short of the impulse, so only the floor value
    // remains.
    EXPECT_FLOAT_EQ(y[496], 0.0001f);
    for (int d = 4; d <= 10; ++d)
        EXPECT_GT(y[500 + d], 1.0f) << "offset " << d;
    EXPECT_GT(y[501], y[504]);
}

TEST(Smoothing, KeepsConstantsAndTheEndChannels) {
    for (float c : {0.0001f, 1.0f, 1234.5f}) {
        SmoothingWeights weights;
        std::vector<float> y(1024, c);
        smoothInPlace(y, 3, weights);
        for (std::size_t i = 0; i < y.size(); ++i)
            ASSERT_NEAR(y[i], c, c * 1e-5f) << i;
    }
    // With 7 channels only the middle one has three neighbours on both sides; with 5 or 0 none
    // has.
    for (std::size_t n : {1024u, 512u, 7u, 5u, 0u}) {
        SmoothingWeights weights;
        std::vector<float> y = ramp(n);
        const std::vector<float> before = y;
        smoothInPlace(y, 3, weights);
        for (std::size_t i = 0; i < n; ++i) {
            // Adding on the left keeps the unsigned comparison right for short spectra, where n -
            // 3 would wrap around.
            if (i < 3 || i + 3 >= n)
                EXPECT_EQ(y[i], before[i]) << "n " << n << " channel " << i;
            else
                EXPECT_NE(y[i], before[i]) << "n " << n << " channel " << i;
        }
    }
}

TEST(Smoothing, LongerSpectraGiveTheSameChannelsAs1024) {
    // One table serves both lengths; the table grows rather than changes.
    SmoothingWeights weights;
    std::vector<float> a = ramp(1024);
    std::vector<float> b = ramp(2048);
    smoothInPlace(a, 3, weights);
    smoothInPlace(b, 3, weights);
    EXPECT_EQ(weights.rows(), 2048u);
    // Stops at 1021 because the last three channels stay raw in the shorter spectrum but are
    // smoothed in the longer one.
    for (std::size_t i = 0; i < 1021; ++i)
        ASSERT_EQ(a[i], b[i]) << i;
    EXPECT_NE(b[1500], ramp(2048)[1500]);
    // A table grown in steps must hold the same rows as one built at full length.
    SmoothingWeights fresh(3, 2048);
    for (std::size_t i = 0; i < 2048; ++i) {
        auto x = weights.row(i), y = fresh.row(i);
        ASSERT_TRUE(std::equal(x.begin(), x.end(), y.begin())) << i;
    }
}

TEST(Smoothing, SessionsOfTheBuiltInModelShareOneTableAndOtherModelsKeepTheirOwn) {
    SmoothingWeights a, b;
    // Equal addresses prove that the storage is shared; equal values alone would not.
    EXPECT_EQ(a.row(500).data(), b.row(500).data());
    // A longer spectrum in one session leaves the other session's rows as they were.
    a.ensure(3, 4096);
    EXPECT_EQ(a.rows(), 4096u);
    EXPECT_EQ(b.rows(), 1024u);
    EXPECT_TRUE(std::equal(a.row(500).begin(), a.row(500).end(), b.row(500).begin()));

    const SmoothingWeights wide(3, 1024, ResolutionModel{12.0f, 0.662f});
    EXPECT_NE(wide.row(500).data(), b.row(500).data());
    // Index 3 is the centre of a row of 2 * 3 + 1 weights. At 12 % the reference width is 20
    // instead of 14.
    EXPECT_LT(wide.row(500)[3], b.row(500)[3]);  // a wider Gaussian has a lower centre
    const SmoothingWeights narrow(2, 1024);
    EXPECT_EQ(narrow.row(500).size(), 5u);
}

TEST(SmoothingCommand, TruncatesBackToCountsAndSaturates) {
    SmoothingWeights weights;
    std::vector<int32_t> counts(1024, 0);
    counts[600] = 700;
    counts[1023] = std::numeric_limits<int32_t>::max();
    counts[1] = -5;
    smoothCounts(counts, weights);
    EXPECT_EQ(counts[100], 0);  // raised to 0.0001, truncated back to 0
    EXPECT_EQ(counts[1], -5);
    EXPECT_EQ(counts[1023], std::numeric_limits<int32_t>::max());
    EXPECT_GT(counts[600], 0);
    EXPECT_LT(counts[600], 700);

    // As a float the largest 32-bit count rounds up to 2147483648, one more than an int32_t holds,
    // so converting back needs the clamp. Sixteen channels cover both the untouched ends and the
    // smoothed middle.
    std::vector<int32_t> big(16, std::numeric_limits<int32_t>::max());
    smoothCounts(big, weights);
    for (int32_t v : big)
        EXPECT_EQ(v, std::numeric_limits<int32_t>::max());
}

class FilterSettingsFile : public ::testing::Test {
  protected:
    test::TempDir dir{"zev_filtr"};
    std::filesystem::path path = dir / "ZEV.INI";
};

TEST_F(FilterSettingsFile, StartUpReadsAndWritesBackBothKeys) {
    // No file exists yet, so the defaults apply and start-up creates the file with both keys.
    FilterSettings s = FilterSettings::startUp(path);
    EXPECT_EQ(s.detectorType, 0);
    EXPECT_TRUE(s.smoothsAfterAccumulation());
    EXPECT_EQ(readFileBytes(path).value_or(""), "[Filtr]\r\nNFiltr=0\r\nFnak=1\r\n");

    ASSERT_TRUE(
        writeFileAtomic(path, "[main]\r\nKRepMin=250\r\n[Filtr]\r\nFnak=5\r\nNFiltr=1\r\n"));
    s = FilterSettings::startUp(path);
    EXPECT_EQ(s.detectorType, 1);
    EXPECT_EQ(s.smoothAfterAccumulation, 5);
    // Writing back keeps the foreign section, the key order and the value 5 as they were.
    EXPECT_EQ(readFileBytes(path).value_or(""),
              "[main]\r\nKRepMin=250\r\n[Filtr]\r\nFnak=5\r\nNFiltr=1\r\n");

    s.smoothAfterAccumulation = 0;
    // The type was 1 before this call, so the 0 read back below shows that -1 is turned into 0,
    // not ignored.
    s.selectDetectorType(-1);
    ASSERT_TRUE(s.save(path));
    const Profile p = Profile::load(path);
    EXPECT_EQ(p.getString("Filtr", "NFiltr", "?"), "0");
    EXPECT_EQ(p.getString("Filtr", "Fnak", "?"), "0");
    EXPECT_FALSE(FilterSettings::load(p).smoothsAfterAccumulation());
}

}  // namespace
}  // namespace zev
