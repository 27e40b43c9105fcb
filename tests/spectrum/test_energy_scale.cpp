/*
 * Builds energy scales from lists of calibration points and checks the points that result, the
 * per-channel energy table, and the conversions in both directions. A scale takes its list,
 * rescales the channels if needed, adds an origin and an end point where there is room, and fills
 * the table from the finished points. The conversions then read either the points or the table, so
 * most tests build one scale and compare it with values worked out by hand. The remaining tests
 * cover replacing a scale in place through rebuild, setLinear and copyScale.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "spectrum/energy_scale.h"
#include "spectrum_fixtures.h"
#include "support/scripted_interaction.h"

namespace zev {
namespace {

using test::makePoints;

// The last channel, 1023, carries the full 4.0, so the step is 4/1023 and not 4/1024. The upper
// channel does scale with the channel count: 1024 * 0.84 = 860.16.
TEST(EnergyScale, EmptyListGivesTheDefaultZeroToFourMeVScale) {
    const E_qel s(1024, Repers{}, 0);
    ASSERT_EQ(s.points.count, 2);
    EXPECT_EQ(s.points.at(0).channel, 0.0f);
    EXPECT_EQ(s.points.at(0).energy, 0.0f);
    EXPECT_EQ(s.points.at(1).channel, 1023.0f);
    EXPECT_EQ(s.points.at(1).energy, 4.0f);
    EXPECT_FLOAT_EQ(s.energyStep, 4.0f / 1023.0f);
    EXPECT_FLOAT_EQ(s.points.upperChannel, 860.16f);
    EXPECT_FLOAT_EQ(s.points.reserveValue, 20.0f);
    EXPECT_EQ(s.energyMin, 0.0f);
    EXPECT_EQ(s.energyMax, 4.0f);
    ASSERT_EQ(s.energyTable.size(), 1024u);
    EXPECT_FLOAT_EQ(s.energyTable[512], 4.0f * 512 / 1023);
}

TEST(EnergyScale, TableComputationAddsOriginAndProportionalEndPoint) {
    // First point above channel 0 gains (0, 0); the end is extended through the origin, not
    // along the last segment.
    const E_qel s(1024, makePoints(1024, {{5.0f, 0.02f}, {500.0f, 2.0f}}), 0);
    // Two given points become four: the origin in front and channel 1023 behind. The end energy is
    // the last point's ratio carried on, 2.0 / 500 * 1023 = 4.092.
    ASSERT_EQ(s.points.count, 4);
    EXPECT_EQ(s.points.at(0).channel, 0.0f);
    EXPECT_EQ(s.points.at(0).energy, 0.0f);
    EXPECT_EQ(s.points.at(3).channel, 1023.0f);
    EXPECT_FLOAT_EQ(s.points.at(3).energy, 2.0f * 1023 / 500);
    EXPECT_FLOAT_EQ(s.energyTable[2], 0.008f);
    // Channel 300 lies 295 channels into the segment from 5 to 500, which is 495 long and rises by
    // 1.98.
    EXPECT_FLOAT_EQ(s.energyTable[300], 0.02f + 295 * (2.0f - 0.02f) / 495);
    EXPECT_FLOAT_EQ(s.energyMax, 4.092f);
}

TEST(EnergyScale, FullListOfTwentyPointsIsKeptAndItsTopChannelsFollowTheOrigin) {
    // Twenty points from channel 40 to 800: a full list that can take neither the origin nor
    // the end point. It must not be replaced by the default scale, and the channels above 800
    // follow the proportional extension instead of dropping to 0.
    Repers list;
    list.pointChannels = 1024;
    for (int i = 1; i <= 20; ++i)
        list.insert(40.0f * i, 0.004f * 40 * i);
    ASSERT_EQ(list.count, 20);
    EXPECT_FALSE(list.insert(900.0f, 1.0f));  // a 21st point is ignored
    EXPECT_EQ(list.count, 20);

    const E_qel s(1024, list, 0);
    ASSERT_EQ(s.points.count, 20);
    EXPECT_EQ(s.points.at(19).channel, 800.0f);
    // With the list full no origin could be added, so channel 20 has no segment to its left and
    // reads 0 instead of 0.08.
    EXPECT_EQ(s.energyTable[20], 0.0f);  // below the first point: 0
    EXPECT_FLOAT_EQ(s.energyTable[400], 1.6f);
    // Carried on from the last point: 3.2 * 900 / 800 = 3.6.
    EXPECT_FLOAT_EQ(s.energyTable[900], 3.6f);
    EXPECT_FLOAT_EQ(s.energyMax, 0.004f * 1023);
    // Starts as true so that the false below proves the call wrote the flag.
    bool bad = true;
    EXPECT_FLOAT_EQ(s.channelToEnergy(1000.0, &bad), 4.0f);
    EXPECT_FALSE(bad);
}

TEST(EnergyScale, EveryTableEntryIsTheConversionOfItsChannel) {
    // The table is filled by one walk along the points; each entry must still be exactly what
    // the conversion of that channel gives, on every kind of list.
    Repers full;
    full.pointChannels = 1024;
    for (int i = 1; i <= 20; ++i)
        full.insert(40.0f * i + 0.3f, 0.004f * 40 * i);
    Repers oddChannels;
    oddChannels.pointChannels = 700;
    // Energies grow with the square of i, so the slope changes at each point. A walk that moves to
    // the next segment one channel early or late gives a different value.
    for (int i = 0; i < 12; ++i)
        oddChannels.insert(17.0f + 55.5f * i, 0.1f * i * i + 0.01f);
    struct Case {
        const char* what;
        int channels;
        Repers points;
    };
    // Each list strains the walk in its own way: a point exactly on a channel, a flat step from
    // 100 to 101, two points on one channel (a segment of zero length), energies that fall, a list
    // with no room for end points, and fractional channels stretched from 700 to 2048.
    const Case cases[] = {
        {"two points", 1024, test::makePoints(1024, {{5.0f, 0.02f}, {500.0f, 2.0f}})},
        {"points on whole channels", 1024,
         test::makePoints(1024, {{0.0f, 0.0f}, {100.0f, 0.3f}, {101.0f, 0.3f}, {1023.0f, 4.0f}})},
        {"equal channels", 512, test::makePoints(512, {{50.0f, 0.2f}, {50.0f, 0.25f}})},
        {"falling energies", 1024, test::makePoints(1024, {{10.0f, 1.0f}, {900.0f, 0.5f}})},
        {"full list", 1024, full},
        {"fractional channels, rescaled", 2048, oddChannels},
    };
    for (const Case& c : cases) {
        const E_qel s(c.channels, c.points, 0);
        ASSERT_EQ(s.energyTable.size(), static_cast<std::size_t>(c.channels)) << c.what;
        // Compared exactly, after narrowing the double result to the table's float. Changing the
        // arithmetic on one side alone, even in its rounding, can break this.
        for (int i = 0; i < c.channels; ++i)
            ASSERT_EQ(s.energyTable[static_cast<std::size_t>(i)],
                      static_cast<float>(s.channelToEnergy(i)))
                << c.what << ", channel " << i;
    }
}

TEST(EnergyScale, UnusableListsAreReplacedByExactlyTheTwoDefaultPoints) {
    struct Case {
        const char* what;
        Repers list;
    };
    // A lone point at channel 0 gives no ratio of energy to channel, so no end point can be
    // derived from it. In the overflowing list the ratio exists, but 3e38 * 1023 / 1e-30 is far
    // beyond the largest float.
    Repers originOnly = makePoints(1024, {{0.0f, 1.0f}});
    Repers nonFinite = makePoints(1024, {{100.0f, std::numeric_limits<float>::infinity()}});
    Repers overflowing = makePoints(1024, {{1e-30f, 3e38f}});  // the extension overflows
    Repers empty;
    const Case cases[] = {{"empty", empty},
                          {"origin only", originOnly},
                          {"inf", nonFinite},
                          {"overflowing extension", overflowing}};
    for (const Case& c : cases) {
        // Start from a scale with other points, so left-overs would show.
        E_qel s(1024, makePoints(1024, {{100.0f, 0.5f}, {700.0f, 3.0f}}), 0);
        s.rebuild(c.list, 0);
        ASSERT_EQ(s.points.count, 2) << c.what;
        EXPECT_EQ(s.points.at(0).channel, 0.0f) << c.what;
        EXPECT_EQ(s.points.at(1).channel, 1023.0f) << c.what;
        EXPECT_EQ(s.points.at(1).energy, 4.0f) << c.what;
        EXPECT_EQ(s.points.storedCount, 2) << c.what;
        EXPECT_FLOAT_EQ(s.points.upperChannel, 860.16f) << c.what;
    }
}

TEST(EnergyScale, RebuildRescalesPointChannelsToTheChannelCount) {
    struct Case {
        int16_t pointChannels;
        float expectedChannel;
        float expectedUpper;
    };
    // 512-channel points on 1024 channels double; a list without a channel count keeps them.
    const Case cases[] = {
        {512, 200.0f, 600.0f}, {1024, 100.0f, 300.0f}, {0, 100.0f, 300.0f}, {-5, 100.0f, 300.0f}};
    for (const Case& c : cases) {
        Repers list = makePoints(1024, {{100.0f, 1.0f}});
        list.pointChannels = c.pointChannels;
        list.upperChannel = 300.0f;
        list.reserveValue = 18.5f;
        const E_qel s(1024, list, 0);
        // Three points: origin, the given one, and the end. The given point is therefore at index
        // 1. Afterwards pointChannels is 1024, which marks the points as already scaled; the
        // reserve value is not a channel and stays 18.5.
        ASSERT_EQ(s.points.count, 3) << c.pointChannels;
        EXPECT_EQ(s.points.at(1).channel, c.expectedChannel) << c.pointChannels;
        EXPECT_EQ(s.points.upperChannel, c.expectedUpper) << c.pointChannels;
        EXPECT_EQ(s.points.reserveValue, 18.5f);
        EXPECT_EQ(s.points.pointChannels, 1024);
    }
}

TEST(EnergyScale, OtherScaleModesStillGetATableFromThePoints) {
    // The mode is stored but does not change the table: channel 100 still gets 100 * 2 / 1023.
    const E_qel s(1024, makePoints(1024, {{0.0f, 0.0f}, {1023.0f, 2.0f}}), 5);
    EXPECT_EQ(s.scaleMode, 5);
    EXPECT_FLOAT_EQ(s.energyTable[1023], 2.0f);
    EXPECT_FLOAT_EQ(s.energyTable[100], 200.0f / 1023);
    EXPECT_FLOAT_EQ(s.energyMax, 2.0f);
}

TEST(EnergyScale, ChannelToEnergyFlagsChannelsOutsideTheScaleWithoutAMessage) {
    const E_qel s(1024, Repers{}, 0);
    struct Case {
        double x;
        double energy;
        bool outOfRange;
    };
    const Case cases[] = {
        {511.5, 2.0, false}, {1023.0, 4.0, false},
        {0.0, 0.0, false},   {-1.0, 0.0, false},  // below the first point: 0, no error
        {1024.0, 0.0, true}, {1023.5, 0.0, true},
        {1e9, 0.0, true},    {std::nan(""), 0.0, true},
    };
    for (const Case& c : cases) {
        // Preset to the opposite of the expected flag, so a call that leaves it untouched fails in
        // both directions.
        bool bad = !c.outOfRange;
        EXPECT_NEAR(s.channelToEnergy(c.x, &bad), c.energy, 1e-9) << c.x;
        EXPECT_EQ(bad, c.outOfRange) << c.x;
    }
}

TEST(EnergyScale, UserConversionOfABadChannelShowsTheErrorOncePerCommand) {
    const E_qel s(1024, Repers{}, 0);
    test::ScriptedInteraction ui;
    ui.expectMessage();
    // Fifty bad channels each return 0, but a single message is scripted. The message is held back
    // until beginCommand starts a new command.
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(s.channelToEnergy(2000.0 + i, ui), 0.0);
    EXPECT_NEAR(s.channelToEnergy(511.5, ui), 2.0, 1e-9);
    ASSERT_EQ(ui.messageCount(), 1);
    EXPECT_EQ(ui.messages()[0].text, " Неправильный номер канала\nили калибровочная информация");
    EXPECT_EQ(ui.messages()[0].caption, "Ошибка");
    EXPECT_EQ(ui.messages()[0].buttons, Buttons::Ok);
    ui.beginCommand();
    ui.expectMessage();
    s.channelToEnergy(5000.0, ui);
    EXPECT_EQ(ui.messageCount(), 2);
}

TEST(EnergyScale, EnergyToChannelInvertsTheScaleAndExtrapolates) {
    const E_qel s(1024, makePoints(1024, {{0.0f, 0.0f}, {200.0f, 1.0f}, {1023.0f, 3.0f}}), 0);
    EXPECT_NEAR(s.energyToChannel(0.5), 100.0, 1e-3);
    // One unit of energy above the point at 200, on a segment that rises 2.0 over 823 channels:
    // half of it, so 611.5.
    EXPECT_NEAR(s.energyToChannel(2.0), 200.0 + 823.0 / 2, 1e-3);
    EXPECT_GT(s.energyToChannel(3.5), 1023.0);  // above energyMax: above N-1, not clamped
    EXPECT_LT(s.energyToChannel(-0.1), 0.0);
    // The same energy on scales that differ in one point's energy, channel or the channel
    // count: each answers for itself, however often another was asked before.
    const E_qel moved(1024, makePoints(1024, {{0.0f, 0.0f}, {200.0f, 1.25f}, {1023.0f, 3.0f}}), 0);
    const E_qel shifted(1024, makePoints(1024, {{0.0f, 0.0f}, {250.0f, 1.0f}, {1023.0f, 3.0f}}), 0);
    const E_qel longer(2048, makePoints(2048, {{0.0f, 0.0f}, {200.0f, 1.0f}, {1023.0f, 3.0f}}), 0);
    // Asking the scales in turn, twice, would expose a remembered answer that is not tied to its
    // own points. For 0.5 the answers are 200 * 0.5 = 100, 200 * 0.5 / 1.25 = 80 and 250 * 0.5 =
    // 125. The longer scale runs on to channel 2047 at about 6.0, so 3.5 lies inside it but above
    // the end of the first one.
    for (int round = 0; round < 2; ++round) {
        EXPECT_NEAR(s.energyToChannel(0.5), 100.0, 1e-3) << round;
        EXPECT_NEAR(moved.energyToChannel(0.5), 80.0, 1e-3) << round;
        EXPECT_NEAR(shifted.energyToChannel(0.5), 125.0, 1e-3) << round;
        EXPECT_NE(longer.energyToChannel(3.5), s.energyToChannel(3.5)) << round;
    }
}

TEST(EnergyScale, TableEnergyToChannelIsExactOnTheTableAndLinearBetween) {
    const E_qel s(1024, Repers{}, 0);
    for (int i : {1, 2, 100, 500, 1022, 1023})
        EXPECT_DOUBLE_EQ(s.tableEnergyToChannel(s.energyTable[static_cast<std::size_t>(i)]), i)
            << i;
    const float between = s.energyTable[10] + 0.25f * (s.energyTable[11] - s.energyTable[10]);
    EXPECT_NEAR(s.tableEnergyToChannel(between), 10.25, 1e-3);
    // Unlike energyToChannel, the table lookup clamps: energies below the table give channel 0 and
    // energies above it give the last channel.
    EXPECT_EQ(s.tableEnergyToChannel(-1.0f), 0.0);
    EXPECT_EQ(s.tableEnergyToChannel(s.energyTable[0]), 0.0);
    EXPECT_EQ(s.tableEnergyToChannel(10.0f), 1023.0);
}

TEST(EnergyScale, TableEnergyToChannelHandlesFlatAndFallingTables) {
    // A flat step between channels 100 and 101 must not divide by zero.
    const E_qel flat(1024, makePoints(1024, {{100.0f, 1.0f}, {101.0f, 1.0f}, {1023.0f, 3.0f}}), 0);
    EXPECT_DOUBLE_EQ(flat.tableEnergyToChannel(1.0f), 100.0);
    // A table that rises and falls again is searched from the start, not by bisection.
    const E_qel hump(1024, makePoints(1024, {{0.0f, 0.0f}, {500.0f, 2.0f}, {1023.0f, 1.0f}}), 0);
    // The energy 1.5 occurs twice, at channel 375 on the way up and again near 761 on the way
    // down. The first one is the answer.
    EXPECT_DOUBLE_EQ(hump.tableEnergyToChannel(hump.energyTable[375]), 375.0);
}

TEST(EnergyScale, LinearScaleFromOldFilesAndItsDegenerateCase) {
    E_qel s(1024, Repers{}, 0);
    // The arguments after the channel count are the energies of the last channel, of channel 0 and
    // of the upper limit. The limit becomes a channel by proportion: 1024 * (2 - 1) / (3 - 1) =
    // 512.
    s.setLinear(1024, 3.0f, 1.0f, 2.0f);
    ASSERT_EQ(s.points.count, 2);
    EXPECT_EQ(s.points.at(0).energy, 1.0f);
    EXPECT_EQ(s.points.at(1).energy, 3.0f);
    EXPECT_FLOAT_EQ(s.points.upperChannel, 512.0f);
    EXPECT_EQ(s.points.storedCount, 2);
    EXPECT_EQ(s.energyMin, 1.0f);
    EXPECT_EQ(s.energyMax, 3.0f);

    // That proportion would divide by zero here, so the default points replace the given energies.
    s.setLinear(1024, 1.5f, 1.5f, 2.0f);  // equal end energies
    ASSERT_EQ(s.points.count, 2);
    EXPECT_EQ(s.points.at(1).energy, 4.0f);
    EXPECT_FLOAT_EQ(s.points.upperChannel, 860.16f);
    EXPECT_TRUE(std::isfinite(s.energyStep));
}

TEST(EnergyScale, CopyScaleTakesChannelCountTableAndPoints) {
    const E_qel src(2048, makePoints(2048, {{0.0f, 0.0f}, {1000.0f, 1.5f}}), 0);
    E_qel dst(512, Repers{}, 0);
    dst.copyScale(src);
    EXPECT_EQ(dst.channelCount, 2048);
    EXPECT_EQ(dst.energyTable, src.energyTable);
    EXPECT_EQ(dst.energyMax, src.energyMax);
    EXPECT_TRUE(dst.sameScale(src));
    EXPECT_DOUBLE_EQ(dst.tableEnergyToChannel(src.energyTable[700]), 700.0);

    E_qel other = src;
    // The step is small but real for a float near 1.5, and the table is not rebuilt. sameScale
    // therefore has to compare the points exactly, without a tolerance.
    other.points.points[1].energy += 1e-6f;
    EXPECT_FALSE(other.sameScale(src));
}

}  // namespace
}  // namespace zev
