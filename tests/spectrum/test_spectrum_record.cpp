/*
 * Checks the spectrum record Frame_qel, its time stamp text and the channel copy helpers it relies
 * on. The record tests fill fields with distinct values, run reset, assign or resize, and then
 * check which fields were carried over, recomputed, cleared or left alone. A SpectrumEnv passed by
 * pointer supplies defaults, the clock and the calibration file path, so changing it between calls
 * changes what later calls do. The stamp and report tests pin exact text, including column widths.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numeric>

#include "platform/clock.h"
#include "platform/codepage.h"
#include "spectrum/channel_copy.h"
#include "spectrum/spectrum_record.h"
#include "spectrum_fixtures.h"
#include "support/local_moment.h"
#include "support/scripted_interaction.h"

namespace zev {
namespace {

using test::ScriptedInteraction;
using test::TempDir;

TEST(FrameRecord, ResetClearsWorkingContentsAndLaysOutTheDescription) {
    Frame_qel r(1024, Repers{}, 0);
    r.displayCounts.assign(1024, 7);
    r.measuredCounts.assign(1024, 9);
    r.liveTime = 10;
    r.integral = 5;
    r.integralSigma = 2;
    r.auxA = r.auxB = r.upperEnergy = 1;
    r.reset();
    EXPECT_EQ(std::accumulate(r.displayCounts.begin(), r.displayCounts.end(), 0LL), 0);
    EXPECT_EQ(r.measuredCounts[100], 9);  // left alone
    // The description is a 1024-byte block. Bytes 0 to 1016 are spaces, with a zero byte at each
    // multiple of 50 up to 850, so byte 850 is zero but byte 900 is a space. The last seven bytes
    // hold the six-letter device tag and its terminator.
    for (std::size_t i = 0; i < 1017; ++i) {
        const char expected = (i % 50 == 0 && i <= 850) ? '\0' : ' ';
        ASSERT_EQ(r.description[i], expected) << i;
    }
    EXPECT_EQ(std::string(r.description.data() + 1017), "TEMBXX");
    EXPECT_EQ(r.description[1023], '\0');
    EXPECT_EQ(r.liveTime, 0u);
    EXPECT_EQ(r.integral, 0u);
    EXPECT_EQ(r.integralSigma, 0.0f);
    EXPECT_EQ(r.auxA + r.auxB + r.upperEnergy, 0.0f);
    EXPECT_TRUE(r.hasDeviceTag());
}

// The match is case-sensitive and may start anywhere in the tag, so "xTEMB" passes and "temb01"
// does not.
TEST(FrameRecord, DeviceTagMustContainTEMB) {
    struct Case {
        const char* tag;
        bool ok;
    };
    const Case cases[] = {
        {"TEMBXX", true}, {"xTEMB", true}, {"TEM", false}, {"", false}, {"temb01", false}};
    for (const Case& c : cases) {
        Frame_qel r(64, Repers{}, 0);
        // Clearing all seven bytes ends the shorter tags. Without it, "TEM" written over an
        // existing "TEMBXX" would still read as a match.
        std::memset(r.description.data() + 1017, 0, 7);
        std::memcpy(r.description.data() + 1017, c.tag, std::strlen(c.tag));
        EXPECT_EQ(r.hasDeviceTag(), c.ok) << c.tag;
    }
    // An unterminated tag is read only up to the end of the block.
    Frame_qel r(64, Repers{}, 0);
    // Seven characters fill bytes 1017 to 1023 completely and leave no room for a terminator.
    std::memcpy(r.description.data() + 1017, "XXTEMBX", 7);
    EXPECT_TRUE(r.hasDeviceTag());
}

TEST(FrameRecord, AssignCopiesTheRecordButRecountsTheIntegral) {
    SpectrumEnv env;
    Frame_qel b(2048, test::makePoints(2048, {{0.0f, 0.0f}, {1000.0f, 1.0f}}), 0, &env);
    for (int i = 0; i < 2048; ++i) {
        b.displayCounts[static_cast<std::size_t>(i)] = i % 3;
        b.measuredCounts[static_cast<std::size_t>(i)] = 5;
    }
    b.liveTime = 123;
    b.integral = 999;  // a stale stored value
    b.integralSigma = 4.5f;
    b.auxA = 1;
    b.auxB = 2;
    b.upperEnergy = 3;
    // Nonzero values are set here so that the zeros found in the target later show that these two
    // fields are skipped by assign.
    b.storedEnergyMin = 0.1f;
    b.storedEnergyMax = 3.9f;
    b.setCommentBytes("comment");
    b.stamp.setNow(1700000000);
    b.paramVectors.resize(2);
    b.paramVectors[0].count = 2;
    b.paramVectors[0].values[0] = 0.5;

    // The target starts with 1024 channels, so assign also has to take over the source's channel
    // count and resize the arrays.
    Frame_qel a(1024, Repers{}, 0, &env);
    a.assign(b);
    ASSERT_TRUE(a.isValid());
    EXPECT_EQ(a.channelCount, 2048);
    EXPECT_EQ(a.displayCounts, b.displayCounts);
    EXPECT_EQ(a.measuredCounts, b.measuredCounts);
    EXPECT_EQ(a.energyTable, b.energyTable);
    EXPECT_EQ(a.integral, 2047u);  // recounted from displayCounts: 682 * 3 + 0 + 1
    EXPECT_EQ(a.integralSigma, 4.5f);
    EXPECT_EQ(a.liveTime, 123u);
    EXPECT_EQ(a.commentBytes(), "comment");
    EXPECT_EQ(a.stamp.textBytes(), b.stamp.textBytes());
    EXPECT_EQ(a.stamp.time, b.stamp.time);
    EXPECT_EQ(a.auxA, 1.0f);
    EXPECT_EQ(a.auxB, 2.0f);
    EXPECT_EQ(a.upperEnergy, 3.0f);
    EXPECT_EQ(a.storedEnergyMin, 0.0f);  // not copied
    EXPECT_EQ(a.storedEnergyMax, 0.0f);
    ASSERT_EQ(a.paramVectorCount(), 2);
    EXPECT_EQ(a.paramVectors[0].values[0], 0.5);
}

TEST(FrameRecord, AssignFromARecordWithoutVectorsReloadsTheCalibrationFile) {
    TempDir dir;
    ScriptedInteraction ui;
    SpectrumEnv env;
    env.ui = &ui;
    env.akprobRep = dir / "AKPROB.REP";
    // The file gives the number of vectors, 2, then each vector's length followed by its values:
    // one value, 7, and then two values, 1 and 2.
    test::writeBytes(env.akprobRep, "2\r\n1\r\n7\r\n2\r\n1\r\n2\r\n");
    Frame_qel b(1024, Repers{}, 0, &env);
    Frame_qel a(1024, Repers{}, 0, &env);
    // b has no vectors to hand over, so the two that appear in a come from the calibration file.
    a.assign(b);
    ASSERT_EQ(a.paramVectorCount(), 2);
    EXPECT_EQ(a.paramVectors[0].values[0], 7.0);

    // When the file cannot be read the target keeps its own vectors (and the user is told).
    std::filesystem::remove(env.akprobRep);
    ui.expectMessage();
    a.assign(b);
    EXPECT_EQ(a.paramVectorCount(), 2);
    ASSERT_EQ(ui.messageCount(), 1);
    EXPECT_EQ(ui.messages()[0].text,
              "Невозможно загрузить файл градуировки " + env.akprobRep.string());
}

// Going from 1024 to 512 channels, target channel j samples around source channel 2j. For example,
// source channels 5 and 6 both hold 3, which is what target channel 3 must show.
TEST(FrameRecord, ResizeConvertsContentsOntoTheRescaledScaleAndStartsEmpty) {
    Frame_qel r(1024, Repers{}, 0);
    for (int i = 0; i < 1024; ++i) {
        // Channels 2j-1 and 2j hold the same value, so sampling either of them gives j.
        r.displayCounts[static_cast<std::size_t>(i)] = (i + 1) / 2;
        r.measuredCounts[static_cast<std::size_t>(i)] = 1;
    }
    r.liveTime = 100;
    r.setCommentBytes("x");
    ASSERT_TRUE(r.resize(512));
    EXPECT_EQ(r.channelCount, 512);
    ASSERT_EQ(r.displayCounts.size(), 512u);
    ASSERT_EQ(r.energyTable.size(), 512u);
    for (int i = 0; i < 512; ++i)
        ASSERT_EQ(r.displayCounts[static_cast<std::size_t>(i)], i) << i;
    // Only the display counts are converted. The measured counts are resized but zeroed, and live
    // time and comment are cleared, so nothing of the old measurement carries over there.
    EXPECT_EQ(r.measuredCounts, std::vector<int32_t>(512, 0));
    EXPECT_EQ(r.liveTime, 0u);
    EXPECT_EQ(r.commentBytes(), "");
    EXPECT_NEAR(r.energyMax, 4.0, 0.01);
    // A refused size returns false and leaves the channel count as it was.
    EXPECT_FALSE(r.resize(3));  // not a channel count a record can have
    EXPECT_EQ(r.channelCount, 512);
}

TEST(FrameRecord, StampTextHasFixedColumnsAndNoBreakSpaces) {
    // std::tm counts months from 0 and years from 1900, and its week starts on Sunday, so these
    // values mean Wednesday 5 March 2024.
    std::tm tm{};
    tm.tm_wday = 3;
    tm.tm_mday = 5;
    tm.tm_mon = 2;
    tm.tm_year = 124;
    tm.tm_hour = 7;
    tm.tm_min = 8;
    tm.tm_sec = 9;
    const std::string text = Mtime::format(tm);
    const std::string expected = utf8ToCp1251("среда") + "\xA0     " + "  5 " +
                                 utf8ToCp1251("марта") + "\xA0  " + " 2024\xE3. 07:08:09";
    EXPECT_EQ(text, expected);
    // The text is CP1251 with one byte per letter, so bytes equal columns: 11 for the day name, 4
    // for the day, 8 for the month and 16 for the year and time.
    EXPECT_EQ(text.size(), 39u);
    for (int d = 0; d < 7; ++d)
        EXPECT_EQ(Mtime::dayName(d).size(), 11u) << d;
    for (int m = 0; m < 12; ++m)
        EXPECT_EQ(Mtime::monthName(m).size(), 8u) << m;
    int nbsp = 0;
    // begin and end come from two separate calls, so dayName and monthName must refer to the same
    // lasting storage each time rather than return a fresh string.
    for (int d = 0; d < 7; ++d)
        nbsp += static_cast<int>(
            std::count(Mtime::dayName(d).begin(), Mtime::dayName(d).end(), '\xA0'));
    for (int m = 0; m < 12; ++m)
        nbsp += static_cast<int>(
            std::count(Mtime::monthName(m).begin(), Mtime::monthName(m).end(), '\xA0'));
    EXPECT_EQ(nbsp, 4);

    Mtime stamp;
    // Ten bytes hold nine characters and the terminator, so copyText must cut the 39-character
    // text short.
    char small[10];
    stamp.setText(text);
    stamp.copyText(small, sizeof small);
    EXPECT_EQ(std::string(small), text.substr(0, 9));
}

TEST(FrameRecord, ReportHeaderNamesMeasurementLiveTimeAndProcessingDate) {
    ManualClock clock;
    // The processing date comes from the environment's clock and the measurement date from the
    // record's stamp. They are one day apart, so mixing them up would show in the text.
    clock.wall = test::localStart();
    SpectrumEnv env;
    env.clock = &clock;
    Frame_qel r(64, Repers{}, 0, &env);
    r.stamp.setNow(test::localMoment(2023, 11, 13, 22, 13, 20));
    r.liveTime = 300;
    EXPECT_EQ(r.reportHeader(),
              "Дата измерения: понедельник 13 ноября   2023г. 22:13:20\n"
              "Живое время измерения (экспозиция), сек: 300\n"
              "Дата обработки: вторник     14 ноября   2023г. 22:13:20\n"
              "\n"
              "Оператор:\n\n");
    // A record with a nonzero invalid field yields an empty header rather than a partial one.
    r.invalid = 1;
    EXPECT_EQ(r.reportHeader(), "");
}

TEST(FrameRecord, DefaultRecordTakesTheEnvironmentsChannelCountAndPoints) {
    SpectrumEnv env;
    env.defaultChannelCount = 2048;
    env.defaultPoints = test::makePoints(2048, {{0.0f, 0.0f}, {1000.0f, 1.0f}});
    // upperChannel is stored beside the point list, so it is set separately here to check that it
    // is copied along with the points.
    env.defaultPoints.upperChannel = 1500.0f;
    const Frame_qel r(&env);
    EXPECT_EQ(r.channelCount, 2048);
    EXPECT_EQ(r.displayCounts.size(), 2048u);
    EXPECT_EQ(r.points.at(1).channel, 1000.0f);
    EXPECT_EQ(r.points.upperChannel, 1500.0f);
    EXPECT_EQ(r.paramVectorCount(), 0);

    // Without an environment the record falls back to 512 channels.
    const Frame_qel plain(nullptr);
    EXPECT_EQ(plain.channelCount, 512);
}

TEST(ChannelCopy, CopiesEveryValueAndNothingBeyond) {
    // Lengths around the 16-value steps of the loop, at every start within a vector's width.
    for (std::size_t n : {0u, 1u, 3u, 15u, 16u, 17u, 31u, 1023u, 1024u, 1025u}) {
        for (std::size_t start = 0; start < 4; ++start) {
            // The source counts up from 1 and so never equals the -1 filler. With eight spare
            // elements and a start of at most 3, at least five fillers remain behind the copied
            // range to reveal an overrun.
            std::vector<int32_t> src(n + 8), dst(n + 8, -1);
            std::iota(src.begin(), src.end(), 1);
            copyChannels(dst.data() + start, src.data() + start, n);
            for (std::size_t i = 0; i < dst.size(); ++i) {
                const bool inside = i >= start && i < start + n;
                ASSERT_EQ(dst[i], inside ? src[i] : -1) << n << " from " << start << " at " << i;
            }
        }
    }
    std::vector<float> a = {1.5f, -0.0f, 3.0f}, b(7, 2.0f);
    assignChannels(b, a);
    ASSERT_EQ(b.size(), 3u);
    // -0.0f compares equal to 0.0f, so only the sign bit can show that the value was copied
    // exactly. The destination also has to shrink from 7 elements to 3.
    EXPECT_TRUE(std::signbit(b[1]));
    EXPECT_EQ(b[2], 3.0f);
}

}  // namespace
}  // namespace zev
