/*
 * Drives a dose measurement tick by tick and checks what it shows, stores, logs and asks of its
 * devices. A test writes the settings file, opens the measurement, which reads that file into the
 * shared DoseState and its own text fields, then starts a single exposure or a continuous series
 * and feeds it readings through the fake device. Each tick takes at most one reading; accepted
 * readings fill the exposure, and a full exposure adds a line to the list. Closing, by call or by
 * destructor, puts the shared state back and saves the settings if the fields are valid.
 */
#include "dose/dose_measurement.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <deque>
#include <memory>
#include <optional>

#include "platform/atomic_file.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/numbers.h"
#include "platform/profile.h"
#include "support/dose_fakes.h"
#include "support/local_moment.h"
#include "support/scripted_interaction.h"
#include "support/temp_dir.h"

namespace zev::test {
namespace {

// The clock stands at 2023-11-14 22:13:20 in the zone the test runs in.
constexpr const char* kStamp = "14.11 22:13:20";

class DoseMeasurementTest : public ::testing::Test {
  protected:
    // The fixed start time makes the stamps in lines and log entries comparable with literal text.
    void SetUp() override { clock.wall = localStart(); }
    void writeIni(const std::string& body) { ASSERT_TRUE(writeFileAtomic(ini, body)); }

    // Unit coefficients keep the dose rates equal to the raw values.
    void unitCoefficients() { writeIni("[doza]\r\nkdoza=1\r\nk2doza=1\r\n"); }

    // Opening reads the settings into state, so writeIni and a reset of state have to come first.
    // The new measurement is built before the one held in m is destroyed, and destroying it closes
    // it, which changes state and uninstalls the beeper that both share. Calling m.reset() at the
    // end of a pass keeps the two from overlapping.
    DoseMeasurement& open() {
        m = std::make_unique<DoseMeasurement>(state, device, battery, beeper, ui, clock, ini);
        return *m;
    }

    // Readings of one channel in order; -1 (nothing ready) when they run out.
    static std::function<double()> sequence(std::vector<double> values) {
        // std::function copies its callable. The shared pointer makes the copies use one queue, so
        // a copy does not start the readings over.
        auto q = std::make_shared<std::deque<double>>(values.begin(), values.end());
        return [q] {
            if (q->empty()) return -1.0;
            const double v = q->front();
            q->pop_front();
            return v;
        };
    }
    static std::function<double()> constant(double v) {
        return [v] { return v; };
    }

    void ticks(int n) {
        for (int i = 0; i < n; ++i)
            m->tick();
    }

    TempDir dir;
    std::filesystem::path ini = dir / "ZEV.INI";
    DoseState state;
    FakeDoseDevice device;
    FakeBattery battery;
    FakeSpeaker speaker;
    Beeper beeper{speaker, state};
    ScriptedInteraction ui;
    ManualClock clock;
    // Declared last and so destroyed first: its destructor still closes the measurement and uses
    // the state, the beeper, the scripted user and the settings file above.
    std::unique_ptr<DoseMeasurement> m;
};

TEST_F(DoseMeasurementTest, SetUpSwitchesChannelsOnReadsTheSectionAndInstallsTheBeeper) {
    // The odd values show how the section is read. Lim2 takes an exponent, Lim3=x has no number
    // and becomes 0 instead of its default, and WinSize=7.9 is cut to 7. Delta2 is not in the file
    // and keeps its default of 100.
    writeIni(
        "[doza]\r\nLim1=0.5\r\nLim2=3.25e1\r\nLim3=x\r\nWinSize=7.9\r\nExpTime=12\r\n"
        "ArtLimit=0.9\r\nSoundFlag=0\r\nkdoza=50\r\nDelta1=1.5\r\nBatFlag=0\r\n");
    auto& dm = open();
    EXPECT_EQ(device.enableCalls, 1);
    EXPECT_EQ(device.lastEnable, 1);
    EXPECT_TRUE(beeper.installed());
    EXPECT_EQ(dm.fields.lim1, "0.50");
    EXPECT_EQ(dm.fields.lim2, "32.50");
    EXPECT_EQ(dm.fields.lim3, "0.00");
    EXPECT_EQ(dm.fields.windowLength, "7");
    EXPECT_EQ(dm.fields.exposure, "12");
    EXPECT_EQ(dm.fields.artLimit, "0.90");
    EXPECT_FALSE(dm.soundChecked());
    EXPECT_DOUBLE_EQ(state.kdoza, 50.0);
    EXPECT_DOUBLE_EQ(state.Delta1, 1.5);
    EXPECT_DOUBLE_EQ(state.Delta2, 100.0);
    EXPECT_FALSE(state.BatteryPollAtHighDose);
    EXPECT_FALSE(dm.running());
    EXPECT_FALSE(dm.continuousChecked());
}

TEST_F(DoseMeasurementTest, AutomaticSwitchingAcceptsAndSwitchesByTheLevels) {
    struct Case {
        uint8_t channel;
        double raw;  // unit coefficients; channel II still subtracts Delta2 = 100
        bool accepted;
        double dose;
        uint8_t channelAfter;
        bool settling;
        int countdown;
    };
    // Accepting and switching are separate decisions. On channel I, 350 is accepted and also
    // switches up, 450 switches without being accepted, and 299.5 stays. On channel II, 280 is a
    // dose of 180, accepted but low enough to switch back, while 220 gives 120 and is dropped. A
    // negative raw value means nothing is ready and changes nothing; the sign is tested before
    // Delta2 is subtracted, which is why 50, a dose of -50, still switches and -0.5 does not.
    const Case cases[] = {
        {DoseState::kChannelI, 350, true, 350, DoseState::kChannelII, true, 150},
        {DoseState::kChannelI, 450, false, 0, DoseState::kChannelII, true, 150},
        {DoseState::kChannelI, 299.5, true, 299.5, DoseState::kChannelI, false, 0},
        {DoseState::kChannelI, 0, true, 0, DoseState::kChannelII, true, 150},
        {DoseState::kChannelI, -1, false, 0, DoseState::kChannelI, false, 0},
        {DoseState::kChannelII, 280, true, 180, DoseState::kChannelI, true, 50},
        {DoseState::kChannelII, 220, false, 0, DoseState::kChannelI, true, 50},
        {DoseState::kChannelII, 400, true, 300, DoseState::kChannelII, false, 0},
        {DoseState::kChannelII, 50, false, 0, DoseState::kChannelI, true, 50},
        {DoseState::kChannelII, -0.5, false, 0, DoseState::kChannelII, false, 0},
    };
    unitCoefficients();
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "channel " << int(c.channel) << " raw " << c.raw);
        // The previous pass leaves its settling state behind. The reset has to stand before open,
        // which loads the coefficients into state; after it, they would be lost.
        state = DoseState{};
        auto& dm = open();
        // With an exposure of one reading an accepted reading becomes a line at once, so the
        // number of lines tells whether it was accepted.
        dm.fields.exposure = "1";
        dm.start();
        ASSERT_TRUE(dm.running());
        state.DoseChannel = c.channel;
        device.channelI = constant(c.raw);
        device.channelII = constant(c.raw);
        dm.tick();
        EXPECT_EQ(dm.lines().size(), c.accepted ? 1u : 0u);
        if (c.accepted) {
            EXPECT_EQ(dm.resultText(), cformat("%.3f", c.dose));
        }
        EXPECT_EQ(state.DoseChannel, c.channelAfter);
        EXPECT_EQ(state.settling, c.settling);
        if (c.settling) {
            // Settling takes 150 readings on the way up to channel II and 50 on the way back to
            // channel I.
            EXPECT_EQ(state.settlingCountdown, c.countdown);
        }
        m.reset();
    }
}

TEST_F(DoseMeasurementTest, SettlingDiscardsTheNewChannelsReadingsWithoutUpdatingTheDisplay) {
    struct Case {
        double firstRaw;  // channel I reading that switches to channel II, or 0 for the way back
        uint8_t startChannel;
        int discarded;
    };
    unitCoefficients();
    for (const Case& c :
         {Case{0.0, DoseState::kChannelI, 151}, Case{280.0, DoseState::kChannelII, 51}}) {
        SCOPED_TRACE(c.discarded);
        state = DoseState{};
        auto& dm = open();
        // Five readings leave the exposure unfinished after the two accepted ones, so the reading
        // index keeps counting and does not start over.
        dm.fields.exposure = "5";
        dm.continuousClicked(true);
        state.DoseChannel = c.startChannel;
        device.channelI = constant(c.firstRaw);
        device.channelII = constant(c.firstRaw);
        dm.tick();
        ASSERT_EQ(dm.readingIndex(), 1);
        ASSERT_TRUE(state.settling);
        const uint8_t newChannel = state.DoseChannel;
        ASSERT_NE(newChannel, c.startChannel);

        // Cleared after the switching tick, so that only the readings taken while settling are
        // counted.
        device.readsI = device.readsII = 0;
        device.channelI = constant(10.0);
        device.channelII = constant(400.0);
        ticks(c.discarded);
        // Settling readings are still taken from the device, one per tick and from the new channel
        // alone; only their values are dropped.
        EXPECT_EQ(newChannel == DoseState::kChannelII ? device.readsII : device.readsI,
                  c.discarded);
        EXPECT_EQ(newChannel == DoseState::kChannelII ? device.readsI : device.readsII, 0);
        EXPECT_EQ(dm.readingIndex(), 1);
        EXPECT_FALSE(state.settling);
        dm.tick();
        EXPECT_EQ(dm.readingIndex(), 2);
        m.reset();
    }
}

TEST_F(DoseMeasurementTest, ASingleExposureIsLineZeroWithItsOwnMean) {
    unitCoefficients();
    auto& dm = open();
    dm.fields.exposure = "3";
    // The -1 uses up a tick but no place in the exposure, so three readings need four ticks and
    // the mean is (1 + 2 + 6) / 3 = 3.
    device.channelI = sequence({1.0, -1.0, 2.0, 6.0});
    dm.start();
    dm.tick();
    EXPECT_EQ(dm.timerText(), "Таймер:   1");
    ticks(3);
    ASSERT_EQ(dm.lines().size(), 1u);
    EXPECT_EQ(dm.lines()[0], std::string("  0\t") + kStamp + "   3\t    3.000\t    3.000\t   0.0");
    EXPECT_EQ(dm.resultText(), "3.000");
    EXPECT_EQ(dm.selectedLine(), 0);
    EXPECT_FALSE(dm.running());
    // The exposure is over, and the idle tick shows its full count of readings.
    dm.tick();
    EXPECT_EQ(dm.timerText(), "Таймер:   3");

    // A second single exposure is line 0 again.
    device.channelI = sequence({5.0, 5.0, 5.0});
    // Starting again keeps the earlier line in the list; only the numbering begins anew.
    dm.start();
    ticks(3);
    ASSERT_EQ(dm.lines().size(), 2u);
    EXPECT_EQ(dm.lines()[1].substr(0, 4), "  0\t");
}

TEST_F(DoseMeasurementTest, ContinuousSeriesTestsAgainstAFullWindowOfThree) {
    // With L = 3 and the first results 10 and 12 (M = 11, V = 1) the statistic of the third
    // result E is |E - 11| * sqrt(3/4). The critical values of columns 48..50 are
    // t_2(0.974), t_2(0.9745), t_2(0.975) times sqrt(3/2): 5.1590, 5.2137, 5.2697.
    struct Case {
        double third;
        std::string line;
    };
    // 17.05 gives 6.05 * 0.8660 = 5.2395, above column 49 but below column 50, and is marked 5.0
    // (100 - 95.0). 16.99 gives 5.1875, which passes only column 48, so it falls short of the 0.95
    // limit and gets no mark. 1000 gives 856.5, beyond the 38.70 of confidence 0.999, and prints <
    // 0.1. The mean column includes the new result, (10 + 12 + 17.05) / 3 = 13.017, while the
    // percentage is its distance from the mean of the earlier ones, 6.05 / 11 = 55.0.
    const Case cases[] = {
        {17.05, std::string("  3\t") + kStamp + "   1\t   17.050\t   13.017\t  55.0\t 5.0"},
        {16.99, std::string("  3\t") + kStamp + "   1\t   16.990\t   12.997\t  54.5"},
        {1000.0, std::string("  3\t") + kStamp + "   1\t 1000.000\t  340.667\t8990.9\t< 0.1"},
    };
    unitCoefficients();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.third);
        auto& dm = open();
        state.ChannelMode = DoseState::kModeChannelIOnly;  // no switching at 1000
        dm.fields.windowLength = "3";
        dm.fields.exposure = "1";
        dm.fields.artLimit = "0.95";
        device.channelI = sequence({10.0, 12.0, c.third});
        dm.continuousClicked(true);
        ticks(3);
        ASSERT_EQ(dm.lines().size(), 3u);
        // The first two results have no mark: the window of three is not yet full, so they are not
        // tested. The second still shows its distance from the first, 2 / 10 = 20.0 percent.
        EXPECT_EQ(dm.lines()[0],
                  std::string("  1\t") + kStamp + "   1\t   10.000\t   10.000\t   0.0");
        EXPECT_EQ(dm.lines()[1],
                  std::string("  2\t") + kStamp + "   1\t   12.000\t   11.000\t  20.0");
        EXPECT_EQ(dm.lines()[2], c.line);
        EXPECT_TRUE(dm.running());
        // The tick that ended the third exposure has already begun the next one, which has no
        // readings yet.
        EXPECT_EQ(dm.timerText(), "Таймер:   0");
        m.reset();
    }
}

TEST_F(DoseMeasurementTest, InvalidFieldsShowTheirMessageClearTheBoxAndDoNotStart) {
    struct Case {
        const char* exposure;
        const char* window;
        const char* message;
    };
    // The accepted ranges are 1 to 100 for the exposure and 1 to 50 for the window. Text without a
    // number reads as 0 and so gets the message for a value that is too small.
    const Case cases[] = {
        {"0", "20", "Время экспозиции должно быть не менее 1 сек."},
        {"101", "20", "Слишком большое время экспозиции"},
        {"abc", "20", "Время экспозиции должно быть не менее 1 сек."},
        {"5", "0", "Длина окна должна быть не менее 1."},
        {"5", "51", "Слишком большая длина окна"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // Each case has its own user, state and measurement, so the message count starts at zero
        // and nothing carries over from the case before.
        ScriptedInteraction local;
        DoseState st;
        Beeper bp{speaker, st};
        DoseMeasurement dm(st, device, battery, bp, local, clock, ini);
        dm.fields.exposure = c.exposure;
        dm.fields.windowLength = c.window;
        local.expectMessage();
        dm.continuousClicked(true);
        EXPECT_FALSE(dm.running());
        EXPECT_FALSE(dm.continuousChecked());
        ASSERT_EQ(local.messageCount(), 1);
        EXPECT_EQ(local.messages()[0].text, c.message);
        EXPECT_EQ(local.messages()[0].caption, "Ошибка");
        EXPECT_EQ(local.messages()[0].buttons, Buttons::Ok);
        // Closing reads the fields again (without the exposure check).
        if (std::string(c.window) != "20") local.expectMessage();
        dm.close();
    }
}

// The message box of a failed continuation runs a modal loop while the window's timer keeps
// firing; those ticks must not read the device or run the measurement again.
class ReentrantUi : public ScriptedInteraction {
  public:
    DoseMeasurement* target = nullptr;
    FakeDoseDevice* device = nullptr;
    // Starts at -1 so that a message box that never appeared is not taken for one during which
    // nothing was read.
    int readsDuring = -1;
    Answer message(std::string_view t, std::string_view c, Buttons b, Icon i) override {
        // Without a target the box behaves like the plain scripted one. With a target, five ticks
        // run before the answer is given, as they would from a timer during a modal loop.
        if (target) {
            const int before = device->readsI + device->readsII;
            for (int k = 0; k < 5; ++k)
                target->tick();
            readsDuring = device->readsI + device->readsII - before;
        }
        return ScriptedInteraction::message(t, c, b, i);
    }
};

TEST_F(DoseMeasurementTest, AFailedContinuationStopsAndATickDuringItsMessageIsIgnored) {
    unitCoefficients();
    ReentrantUi rui;
    DoseMeasurement dm(state, device, battery, beeper, rui, clock, ini);
    rui.target = &dm;
    rui.device = &device;
    dm.fields.exposure = "2";
    device.channelI = constant(1.0);
    dm.continuousClicked(true);
    dm.tick();
    // The fields are read again each time a series goes on to its next exposure, so a change made
    // in the middle of an exposure counts only when that exposure ends.
    dm.fields.windowLength = "0";
    rui.expectMessage();
    dm.tick();  // ends the exposure; the continuation fails
    EXPECT_EQ(rui.readsDuring, 0);
    EXPECT_FALSE(dm.running());
    EXPECT_FALSE(dm.continuousChecked());
    // The exposure that had just ended keeps its line; only the next one is not started.
    EXPECT_EQ(dm.lines().size(), 1u);
    ASSERT_EQ(rui.messageCount(), 1);
    EXPECT_EQ(rui.messages()[0].text, "Длина окна должна быть не менее 1.");
    // The ticks after the box run normally again (idle: nothing is read).
    const int reads = device.readsI;
    dm.tick();
    EXPECT_EQ(device.readsI, reads);
    // The destructor closes the measurement and shows the message again. Without this line the box
    // would tick the object while it is being closed.
    rui.target = nullptr;
    rui.expectMessage();  // closing reads the invalid fields once more
}

TEST_F(DoseMeasurementTest, TheListKeepsAtMost1002LinesAndNumbersWrapAfter999) {
    unitCoefficients();
    auto& dm = open();
    dm.fields.windowLength = "1";
    device.channelI = constant(1.0);
    dm.continuousClicked(true);
    // The 1100 results are numbered 1 to 999, then 0 to 100. The list drops its oldest 98 and
    // holds results 99 to 1100, so index 900 is number 999, index 901 is 0 and the last line is
    // 100.
    ticks(1100);
    ASSERT_EQ(dm.lines().size(), DoseMeasurement::kMaxLines);
    EXPECT_EQ(dm.lines().front().substr(0, 4), " 99\t");
    EXPECT_EQ(dm.lines()[900].substr(0, 4), "999\t");
    EXPECT_EQ(dm.lines()[901].substr(0, 4), "  0\t");
    EXPECT_EQ(dm.lines().back().substr(0, 4), "100\t");
    EXPECT_EQ(dm.selectedLine(), 1001);

    // Deleting a line leaves the others' numbers alone.
    dm.deleteLine(0);
    EXPECT_EQ(dm.lines().front().substr(0, 4), "100\t");
    // Deleting a line also clears the selection. An index beyond the end, as below, is ignored.
    EXPECT_EQ(dm.selectedLine(), -1);
    dm.deleteLine(5000);
    EXPECT_EQ(dm.lines().size(), DoseMeasurement::kMaxLines - 1);
}

TEST_F(DoseMeasurementTest, BatteryPollRequestsFollowTheChannel) {
    struct Case {
        uint8_t mode;
        bool batFlag;
        int readings;
        std::vector<bool> requests;
    };
    const Case cases[] = {
        {DoseState::kModeChannelIOnly, true, 30, {}},
        {DoseState::kModeChannelIOnly, true, 31, {false}},
        {DoseState::kModeChannelIOnly, true, 62, {false, false}},
        {DoseState::kModeChannelIIOnly, true, 300, {}},
        {DoseState::kModeChannelIIOnly, true, 301, {true}},
        {DoseState::kModeChannelIIOnly, false, 400, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << int(c.mode) << " " << c.readings);
        writeIni(std::string("[doza]\r\nBatFlag=") + (c.batFlag ? "1" : "0") + "\r\n");
        state = DoseState{};
        battery.requests.clear();
        auto& dm = open();
        state.ChannelMode = c.mode;
        dm.fields.exposure = "100";
        device.channelI = constant(1.0);
        device.channelII = constant(200.0);
        dm.continuousClicked(true);
        ticks(c.readings);
        EXPECT_EQ(battery.requests, c.requests);
        m.reset();
    }
}

TEST_F(DoseMeasurementTest, AlarmLevelCountsTheThresholdsOfTheLastAcceptedReading) {
    unitCoefficients();
    auto& dm = open();
    state.ChannelMode = DoseState::kModeChannelIOnly;
    dm.fields.exposure = "100";
    dm.continuousClicked(true);
    // A threshold counts only when the reading is above it: with the second limit at 30, a dose of
    // 30.0 stays at level 1 and 30.5 gives level 2. The level falls as readily as it rises, from 3
    // to 0 in one step.
    for (auto [dose, level] :
         {std::pair{0.30, 0}, {0.31, 1}, {30.0, 1}, {30.5, 2}, {300.5, 3}, {0.0, 0}}) {
        device.channelI = constant(dose);
        dm.tick();
        EXPECT_EQ(state.AlarmLevel, level) << dose;
    }
    device.channelI = constant(500.0);
    dm.tick();
    EXPECT_EQ(state.AlarmLevel, 3);
    // Nothing ready keeps the level; no measurement gives 0.
    device.channelI = constant(-1.0);
    dm.tick();
    EXPECT_EQ(state.AlarmLevel, 3);
    // With the series switched off, the single exposure below ends the measurement and does not
    // lead into another exposure.
    dm.continuousClicked(false);
    dm.fields.exposure = "1";
    device.channelI = constant(500.0);
    dm.start();
    dm.tick();
    EXPECT_FALSE(dm.running());
    // The tick that ends the exposure still shows the level of its reading; the first idle tick
    // sets it to 0.
    dm.tick();
    EXPECT_EQ(state.AlarmLevel, 0);
}

TEST_F(DoseMeasurementTest, LongExposuresOnChannelIAskForTheTemperature) {
    struct Case {
        const char* exposure;
        uint8_t mode;
        int calls;
    };
    unitCoefficients();
    // The temperature is asked for only in automatic mode and only when the exposure is longer
    // than 20. One exposure asks once, although it takes 21 readings.
    for (const Case& c :
         {Case{"21", DoseState::kModeAutomatic, 1}, Case{"20", DoseState::kModeAutomatic, 0},
          Case{"21", DoseState::kModeChannelIOnly, 0}}) {
        state = DoseState{};
        device.temperatureCalls = 0;
        auto& dm = open();
        state.ChannelMode = c.mode;
        dm.fields.exposure = c.exposure;
        device.channelI = constant(1.0);
        dm.start();
        // More ticks than the longest exposure here, so it finishes and the idle ticks show that
        // no further request follows.
        ticks(30);
        EXPECT_EQ(device.temperatureCalls, c.calls) << c.exposure << " mode " << int(c.mode);
        m.reset();
    }
}

TEST_F(DoseMeasurementTest, ResetAsksAndRestartsOnYes) {
    unitCoefficients();
    auto& dm = open();
    device.channelI = constant(1.0);
    dm.start();
    dm.tick();
    ASSERT_EQ(dm.lines().size(), 1u);
    ui.expectMessage(Answer::No);
    // Answering no leaves the list as it was and starts nothing; answering yes empties the list
    // and starts a new exposure at once.
    dm.resetProtocol();
    EXPECT_EQ(dm.lines().size(), 1u);
    EXPECT_FALSE(dm.running());
    ui.expectMessage(Answer::Yes);
    dm.resetProtocol();
    EXPECT_TRUE(dm.lines().empty());
    EXPECT_TRUE(dm.running());
    ASSERT_EQ(ui.messageCount(), 2);
    EXPECT_EQ(ui.messages()[0].text, "Произвести сброс данных?");
    EXPECT_EQ(ui.messages()[0].caption, "Сброс протокола дозы");
    EXPECT_EQ(ui.messages()[0].buttons, Buttons::YesNo);
    EXPECT_EQ(ui.messages()[0].icon, Icon::Exclamation);
}

TEST_F(DoseMeasurementTest, ClosingWritesTheSectionOnlyForValidFields) {
    // A number, a text that is no number and a foreign section, to show which parts of the file
    // closing rewrites and which it leaves alone.
    writeIni("[doza]\r\nDelta1=7\r\nDelta2=abc\r\nkdoza=3.5e1\r\n[other]\r\nx=1\r\n");
    auto& dm = open();
    dm.fields.lim1 = "1.5";
    dm.fields.windowLength = "9";
    dm.fields.artLimit = "0.99";
    dm.soundClicked(false);
    // Set by hand to values other than the resting ones, so that the resets made by close can be
    // seen.
    state.DoseChannel = DoseState::kChannelII;
    state.AlarmLevel = 2;
    dm.close();
    EXPECT_FALSE(beeper.installed());
    EXPECT_EQ(state.DoseChannel, DoseState::kChannelI);
    EXPECT_EQ(state.AlarmLevel, 0);
    EXPECT_FALSE(speaker.sounding);
    EXPECT_EQ(dm.tick(), DoseMeasurement::TickResult::Closed);

    const Profile p = Profile::load(ini);
    // Numbers are written with six decimals whatever their form in the file or field, so 3.5e1
    // comes back as 35.000000. Keys that were absent, such as LimD, are added with their defaults.
    EXPECT_EQ(p.getString("doza", "Lim1", ""), "1.500000");
    EXPECT_EQ(p.getString("doza", "Lim2", ""), "30.000000");
    EXPECT_EQ(p.getString("doza", "kdoza", ""), "35.000000");
    EXPECT_EQ(p.getString("doza", "LimD", ""), "150.000000");
    EXPECT_EQ(p.getString("doza", "SoundFlag", ""), "0");
    EXPECT_EQ(p.getString("doza", "WinSize", ""), "9");
    EXPECT_EQ(p.getString("doza", "ExpTime", ""), "1");
    EXPECT_EQ(p.getString("doza", "ArtLimit", ""), "0.990000");
    // Delta1 and Delta2 are read but not written back, so their text stays as it was, even where
    // it is not a number.
    EXPECT_EQ(p.getString("doza", "Delta1", ""), "7");
    EXPECT_EQ(p.getString("doza", "Delta2", ""), "abc");
    EXPECT_EQ(p.getString("other", "x", ""), "1");

    // A second close (the destructor) changes nothing.
    const std::string before = readBytes(ini);
    m.reset();
    EXPECT_EQ(readBytes(ini), before);
}

TEST_F(DoseMeasurementTest, ClosingWithAnInvalidWindowLengthKeepsTheFile) {
    writeIni("[doza]\r\nWinSize=4\r\n");
    const std::string before = readBytes(ini);
    auto& dm = open();
    dm.fields.windowLength = "60";
    dm.fields.exposure = "500";  // not checked at close
    ui.expectMessage();
    // One invalid field holds back the whole section, but the closing itself goes through and the
    // beeper is still uninstalled.
    dm.close();
    EXPECT_EQ(ui.messages().at(0).text, "Слишком большая длина окна");
    EXPECT_EQ(readBytes(ini), before);
    EXPECT_FALSE(beeper.installed());
}

TEST_F(DoseMeasurementTest, AnInvisibleWindowClosesItselfAtItsNextTick) {
    auto& dm = open();
    // The argument tells the tick whether the window is visible. Closing this way saves like an
    // ordinary close, and here it creates the settings file, which did not exist before.
    EXPECT_EQ(dm.tick(false), DoseMeasurement::TickResult::Closed);
    EXPECT_TRUE(dm.closed());
    EXPECT_FALSE(beeper.installed());
    EXPECT_TRUE(Profile::load(ini).has("doza", "ExpTime"));
}

TEST_F(DoseMeasurementTest, TheReportIsWrittenWholeOrReportedAsFailed) {
    unitCoefficients();
    auto& dm = open();
    device.channelI = constant(2.5);
    dm.start();
    dm.tick();
    ASSERT_EQ(dm.lines().size(), 1u);

    // The report is CP1251 text with CRLF line ends, while the strings in the program are UTF-8,
    // so the expected text is converted before the bytes are compared.
    const std::string expected = utf8ToCp1251(
        "\r\n\r\n Протокол измерения мощности эвивалентной дозы:\r\n\r\n      Дата     Время  "
        "Эксп. Результат   Среднее Рассеяние\r\n\r\n  0\t14.11 22:13:20   1\t    2.500\t    "
        "2.500\t   0.0\r\n\r\n\r\n");
    EXPECT_TRUE(dm.saveReport((dir / "dose.txt").string()));
    EXPECT_EQ(readBytes(dir / "dose.txt"), expected);
    // An asterisk and the dot after it are taken out of the name, so rep*.TXT is written as
    // repTXT.
    EXPECT_TRUE(dm.saveReport((dir / "rep*.TXT").string()));
    EXPECT_EQ(readBytes(dir / "repTXT"), expected);

    // A full disk or a missing folder is a failure, and the old report stays.
    setWriteFaultForTesting(10);
    ui.expectMessage();
    EXPECT_FALSE(dm.saveReport((dir / "dose.txt").string()));
    // The fault has to be cleared first, so that the next failure comes from the missing folder
    // and not from the fault.
    setWriteFaultForTesting(std::nullopt);
    ui.expectMessage();
    EXPECT_FALSE(dm.saveReport((dir / "no" / "such" / "x.txt").string()));
    ASSERT_EQ(ui.messageCount(), 2);
    for (const auto& msg : ui.messages()) {
        EXPECT_EQ(msg.text, "Указанный файл отчета создать не удалось");
        EXPECT_EQ(msg.caption, "Ошибка");
    }
    // The failed write did not touch the earlier report under the same name.
    EXPECT_EQ(readBytes(dir / "dose.txt"), expected);
}

TEST_F(DoseMeasurementTest, EveryAlarmLevelChangeIsLoggedWithItsTimeChannelAndReading) {
    writeIni("[doza]\r\nkdoza=1\r\nk2doza=1\r\nLim1=1\r\nLim2=10\r\nLim3=100\r\n");
    auto& dm = open();
    // Channel I: the readings stay below the switching level, so the channel does not change.
    device.channelI = sequence({0.5, 2.0, 2.5, 0.4, 0.6});
    dm.fields.exposure = "1";
    dm.continuousClicked(true);
    dm.start();
    const uint8_t expectedLevels[] = {0, 1, 1, 0, 0};
    for (uint8_t level : expectedLevels) {
        dm.tick();
        EXPECT_EQ(state.AlarmLevel, level);
        // The clock moves after the tick, so the reading with index i is stamped i seconds after
        // the start, and the first and last trend points lie 4000 ms apart.
        clock.advance(1000);
    }
    ASSERT_EQ(dm.alarmLog().size(), 2u);
    EXPECT_EQ(dm.alarmLog()[0], "14.11 22:13:21\tУровень тревоги: I, канал I, 2.000 мкЗв/час");
    EXPECT_EQ(dm.alarmLog()[1], "14.11 22:13:23\tУровень тревоги: нет, канал I, 0.400 мкЗв/час");
    // The exposure lines keep their own numbering.
    EXPECT_EQ(dm.lines().size(), 5u);
    EXPECT_EQ(dm.lines()[4].substr(0, 3), "  5");

    // The trend holds every reading in order.
    ASSERT_EQ(dm.trendSize(), 5u);
    EXPECT_EQ(dm.trendAt(1).rate, 2.0);
    EXPECT_EQ(dm.trendAt(4).ms - dm.trendAt(0).ms, 4000);
    EXPECT_EQ(dm.trendAt(0).channel, DoseState::kChannelI);

    // The report keeps its layout unless the log is asked for.
    ASSERT_TRUE(dm.saveReport((dir / "plain.txt").string()));
    // The settings have no AlarmLogReport key, so the log is left out although it holds two
    // entries.
    EXPECT_EQ(readBytes(dir / "plain.txt").find(utf8ToCp1251("Смена уровня")), std::string::npos);
}

// The level falls to "нет" when the measurement ends, whether a single exposure ran out or a
// series was left to end with its exposure: the log records the fall, so the next alarm is a
// change of its own.
TEST_F(DoseMeasurementTest, TheEndOfAMeasurementInAlarmIsLoggedAsTheFallOfTheLevel) {
    writeIni("[doza]\r\nkdoza=1\r\nk2doza=1\r\nLim1=1\r\nLim2=10\r\nLim3=100\r\n");
    for (const bool series : {false, true}) {
        SCOPED_TRACE(series ? "a series unchecked" : "a single exposure");
        // The clock goes back for each pass, so both kinds of measurement have to produce the same
        // log with the same stamps.
        clock.wall = localStart();
        auto& dm = open();
        device.channelI = constant(2.0);
        dm.fields.exposure = "2";
        dm.continuousClicked(series);
        if (!series) dm.start();
        dm.tick();
        clock.advance(1000);
        // Unchecking does not stop the exposure that is running. It still takes its second
        // reading, and no further exposure follows.
        if (series) dm.continuousClicked(false);
        dm.tick();  // the exposure's last reading
        EXPECT_FALSE(dm.running());
        EXPECT_EQ(state.AlarmLevel, 1);
        clock.advance(1000);
        dm.tick();
        EXPECT_EQ(state.AlarmLevel, 0);
        // A second idle tick finds the level at 0 already and adds no entry.
        dm.tick();
        dm.start();
        clock.advance(1000);
        dm.tick();
        // The alarm begins at second 20. The last reading at 21 leaves the level unchanged, the
        // idle tick at 22 logs the fall with the end of the measurement in place of a reading, and
        // the new exposure at 23 logs a fresh rise.
        const std::deque<std::string> expected{
            "14.11 22:13:20\tУровень тревоги: I, канал I, 2.000 мкЗв/час",
            "14.11 22:13:22\tУровень тревоги: нет, измерение окончено",
            "14.11 22:13:23\tУровень тревоги: I, канал I, 2.000 мкЗв/час"};
        EXPECT_EQ(dm.alarmLog(), expected);
    }
}

TEST_F(DoseMeasurementTest, TheAlarmLogEndsTheReportWhenAskedFor) {
    writeIni("[doza]\r\nkdoza=1\r\nk2doza=1\r\nLim1=1\r\nAlarmLogReport=1\r\n");
    auto& dm = open();
    device.channelI = constant(2.5);
    dm.start();
    dm.tick();
    ASSERT_TRUE(dm.saveReport((dir / "dose.txt").string()));
    const std::string text = readBytes(dir / "dose.txt");
    // The log has its own heading and the same lines as alarmLog, each ended with CRLF.
    EXPECT_NE(text.find(utf8ToCp1251(" Смена уровня тревоги:\r\n\r\n14.11 22:13:20\tУровень "
                                     "тревоги: I, канал I, 2.500 мкЗв/час\r\n")),
              std::string::npos);
}

// A device that reads ahead: a posted reading is taken from the channel's function when it is
// posted, and the tick gets it only once the test lets the answer come.
class PostingDevice : public FakeDoseDevice {
  public:
    bool postReading(uint8_t channel) override {
        posted = channel;
        // Replaying is off here, so this goes to the base class and counts as a reading. The read
        // counters thus count posts, and each post uses up one value of the channel's sequence.
        postedValue = channel == DoseState::kChannelII ? readChannelII(0) : readChannelI(0);
        state = PostedReading::Waiting;
        return true;
    }
    // The answer state matters only while a reading is posted; once it has been used, the device
    // reports None, whatever state still holds.
    PostedReading postedReading() override { return posted ? state : PostedReading::None; }
    void withPostedReading(const std::function<void()>& tick) override {
        // While the tick runs, its channel read returns the posted value and does not ask the
        // channel's function. The posting is dropped only afterwards, because replayed still
        // compares the channel with it.
        replaying = true;
        tick();
        replaying = false;
        posted.reset();
    }
    double readChannelI(int32_t arg) override { return replayed(DoseState::kChannelI, arg, true); }
    double readChannelII(int32_t arg) override {
        return replayed(DoseState::kChannelII, arg, false);
    }

    std::optional<uint8_t> posted;
    double postedValue = 0;
    PostedReading state = PostedReading::None;
    bool replaying = false;
    int wrongChannel = 0;

  private:
    double replayed(uint8_t channel, int32_t arg, bool first) {
        if (!replaying)
            return first ? FakeDoseDevice::readChannelI(arg) : FakeDoseDevice::readChannelII(arg);
        // Counts a tick that reads another channel than the one posted, which would credit the
        // value to the wrong channel.
        if (!posted || *posted != channel) ++wrongChannel;
        return postedValue;
    }
};

TEST_F(DoseMeasurementTest, APostedReadingRunsItsTickWhenItsAnswerComesWithTheSameResults) {
    // Through both channels: a switch up, its settling, readings there, and the way back.
    std::vector<double> lowReadings{10, 20, 350, 30, 40};
    // After 350 switches to channel II, 151 of the 160 readings of 400 are lost to settling and
    // the other 9 are accepted as a dose of 300. The falling values that follow lead back to
    // channel I.
    std::vector<double> highReadings(160, 400.0);
    highReadings.insert(highReadings.end(), {380, 150, 120, 110});
    struct Outcome {
        std::deque<std::string> lines;
        uint8_t channel;
        int readsI, readsII;
        // Equality covers the read counts too, so a posted run that reads more or less often than
        // the direct one fails even if its lines agree.
        bool operator==(const Outcome&) const = default;
    };
    auto run = [&](FakeDoseDevice& dev, const std::function<void(DoseMeasurement&)>& tick) {
        unitCoefficients();
        state = DoseState{};
        dev.channelI = sequence(lowReadings);
        dev.channelII = sequence(highReadings);
        DoseMeasurement dm(state, dev, battery, beeper, ui, clock, ini);
        dm.fields.exposure = "1";
        dm.continuousClicked(true);
        for (int i = 0; i < 240; ++i)
            tick(dm);
        // The channel is copied into the result before dm is destroyed; closing would set it back
        // to channel I.
        return Outcome{dm.lines(), state.DoseChannel, dev.readsI, dev.readsII};
    };
    FakeDoseDevice direct;
    const Outcome expected = run(direct, [](DoseMeasurement& dm) { dm.tick(); });

    PostingDevice ahead;
    const Outcome posted = run(ahead, [&](DoseMeasurement& dm) {
        const std::size_t before = dm.lines().size();
        // Asked before the tick, so that the channel foretold can be compared with the one that is
        // then posted.
        const std::optional<uint8_t> next = dm.nextReading(true);
        dm.tickPosted();
        ASSERT_TRUE(next);
        ASSERT_EQ(ahead.posted, next);
        // Not answered yet: another tick neither reads nor shows anything new.
        const int reads = ahead.readsI + ahead.readsII;
        // The reading is still waiting, so this call must not post a second one, which would use
        // up a value of the sequence.
        dm.tickPosted();
        EXPECT_EQ(ahead.readsI + ahead.readsII, reads);
        EXPECT_EQ(dm.lines().size(), before);
        ahead.state = DoseDevice::PostedReading::Answered;
        // Runs the tick that was held back, now with the posted value, so each round takes one
        // reading, as a direct tick does.
        dm.deliver();
    });
    EXPECT_EQ(ahead.wrongChannel, 0);
    // Keeps two runs without results from passing as equal.
    EXPECT_GE(expected.lines.size(), 6u);
    EXPECT_EQ(posted, expected);

    // A stalled answer keeps the tick waiting; the measurement stays where it was.
    unitCoefficients();
    state = DoseState{};
    ahead.channelI = constant(5.0);
    DoseMeasurement dm(state, ahead, battery, beeper, ui, clock, ini);
    dm.fields.exposure = "1";
    dm.start();
    dm.tickPosted();
    ahead.state = DoseDevice::PostedReading::Stalled;
    for (int i = 0; i < 3; ++i)
        dm.tickPosted();
    EXPECT_TRUE(dm.lines().empty());
    ahead.state = DoseDevice::PostedReading::Answered;
    // An ordinary posted tick also picks up an answer that has come, without a call to deliver.
    dm.tickPosted();
    EXPECT_EQ(dm.lines().size(), 1u);
}

TEST_F(DoseMeasurementTest, TheTrendKeepsTheLatestReadingsInAFixedRoom) {
    unitCoefficients();
    auto& dm = open();
    double next = 0.0;
    // The step is added before the value is returned, so the first reading is 0.001 and not 0,
    // which in automatic mode would switch to channel II.
    device.channelI = [&next] { return next += 0.001; };
    dm.fields.exposure = "100";
    dm.continuousClicked(true);
    dm.start();
    const std::size_t n = DoseMeasurement::kTrendCapacity + 10;
    for (std::size_t i = 0; i < n; ++i)
        dm.tick();
    ASSERT_EQ(dm.trendSize(), DoseMeasurement::kTrendCapacity);
    // Ten readings more than the room holds push out the ten oldest, so the first one kept is the
    // eleventh, 0.011. The small tolerance covers the rounding of the repeated additions.
    EXPECT_NEAR(dm.trendAt(0).rate, 0.011, 1e-9);
    EXPECT_NEAR(dm.trendAt(DoseMeasurement::kTrendCapacity - 1).rate, n * 0.001, 1e-9);
}

}  // namespace
}  // namespace zev::test
