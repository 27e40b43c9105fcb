/*
 * Drives AccumulationController against a fake driver module and checks what it calls, records,
 * shows and stores. A test sets the fake's state (counts, times, idle flag), issues a controller
 * command, then reads back the log of called ordinals, the spectrum, the indicators, the message
 * boxes and the files in the rig. Time is the rig's own clock, and the tests call tick()
 * themselves instead of waiting for the indication timer. The later tests run one scenario twice,
 * direct and posted, and demand the same calls and end state; in a posted run the answers must be
 * drained with answerAll before results are read.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <thread>

#include "acquisition/accumulation_controller.h"
#include "acquisition_fixture.h"
#include "platform/atomic_file.h"
#include "platform/codepage.h"
#include "platform/profile.h"
#include "spectrum/qel_file.h"
#include "spectrum/spectrum_record.h"

namespace zev {
namespace {

namespace fs = std::filesystem;
using State = AccumulationController::State;
using test::AccumulationRig;
using test::FakeDriver;

// The driver entry most tests bind: the module's file name, then in the bracket the channel count,
// which reaches the driver as 1024. The end-of-exposure test builds the same form with 512 and
// 2048.
const std::string kEntry = "libzev_fake_driver.so[1024:0,";

bool contains(const std::vector<int>& v, int x) {
    return std::find(v.begin(), v.end(), x) != v.end();
}
// Counts calls where the number matters, such as two battery readings or the questions of a wait;
// contains() is enough where one call proves the point.
int occurrences(const std::vector<int>& v, int x) {
    return static_cast<int>(std::count(v.begin(), v.end(), x));
}

// Posted polls and commands: every answer is in and taken, nothing waits to be handed over.
void answerAll(AccumulationController& c) {
    // Each round sleeps at least 1 ms, so a worker that hangs fails the test after a minute or a
    // little more instead of blocking it for good. With direct calls nothing is outstanding and
    // the first round returns.
    for (int i = 0; i < 60000; ++i) {
        // Answers are handed over once the worker is quiet. Taking them can send out further
        // calls, as a stop does while it waits for idle, so busy() is asked again after deliver()
        // before the work counts as finished.
        if (!c.binding().busy()) {
            c.deliver();
            if (!c.binding().busy() && !c.commandPending()) return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // A non-fatal failure: the caller goes on, and its own expectations then show which results
    // are missing.
    ADD_FAILURE() << "the answers did not come";
}

// GoogleTest builds a new fixture for each test. Members are destroyed in reverse order, so the
// rig and the controller it holds go before the fake driver. Tests that loop over cases declare a
// local rig and fake that hide these two, so that each case starts with a new controller.
class Accumulation : public testing::Test {
  protected:
    // A running device with `n` channels holding a recognisable spectrum.
    void running(int n) {
        // Call it after start() when the test needs a new exposure: on a device that already runs,
        // start() changes the preset and neither starts nor arms the timer.
        auto& st = fake.state();
        st.channels = static_cast<int16_t>(n);
        st.writeCount = n;
        // The pattern has no zero and a period of 97, which does not divide the channel counts
        // used. Channel 0 holds 1 but channel 512 holds 512 % 97 + 1 = 28, so a copy that is cut
        // short, shifted or wrapped at 512 shows.
        for (int i = 0; i < n; ++i)
            st.counts[i] = i % 97 + 1;
        st.idle = 0;
    }

    FakeDriver fake;
    AccumulationRig rig;
};

// The constructor alone does all of this: the first four calls are checked in order, the rest by
// presence or number. The start it makes carries an exposure of 0, which is why lastStart is 0 and
// the state stays Idle.
TEST_F(Accumulation, ConstructionBindsStartsAnEmptyExposureAndReadsTheBatteryTwice) {
    rig.make(kEntry);
    const auto calls = fake.calls();
    // A fatal check, because the next line copies four elements and would run past the end of a
    // shorter log.
    ASSERT_GE(calls.size(), 4u);
    EXPECT_EQ(std::vector<int>(calls.begin(), calls.begin() + 4), (std::vector<int>{5, 8, 9, 30}));
    EXPECT_EQ(fake.state().lastChannels, 1024);
    EXPECT_EQ(fake.state().lastFlag, 1);
    EXPECT_TRUE(contains(calls, 13));
    EXPECT_EQ(fake.state().lastStart, 0);
    EXPECT_EQ(occurrences(calls, 16), 2);
    EXPECT_TRUE(rig.controller->controlsEnabled());
    EXPECT_EQ(rig.controller->state(), State::Idle);
    EXPECT_EQ(rig.ui.messageCount(), 0);
}

// Both paths go through canonical(), so a relative or linked build path still compares equal.
// canonical() throws on an empty path, so a module path that was not filled in fails the test as
// well.
TEST_F(Accumulation, TheFileOfTheBoundModuleIsKnownAndNoneWhenBindingFails) {
    // The About box shows it, so the user can tell which of several copies was loaded.
    EXPECT_EQ(std::filesystem::canonical(rig.make(kEntry).modulePath()),
              std::filesystem::canonical(ZEV_FAKE_DRIVER));
    // With one ordinal missing the next binding fails. The box this raises is announced beforehand
    // with expectMessage(), and the controller made afterwards must report no file at all.
    fake.state().missingOrdinal = 17;
    rig.ui.expectMessage();
    EXPECT_TRUE(rig.make(kEntry).modulePath().empty());
}

// One missing ordinal leaves the whole driver unbound. Every command is then tried in turn, and
// the log must stay empty: the ordinals that were found may not be called either, and no command
// may raise a second box.
TEST_F(Accumulation, WithoutABoundDriverNothingIsCalledAndThePanelIsInert) {
    fake.state().missingOrdinal = 17;
    rig.ui.expectMessage();
    auto& c = rig.make(kEntry);
    ASSERT_EQ(rig.ui.messageCount(), 1);
    EXPECT_EQ(rig.ui.messages()[0].text,
              "Отсутствует или некорректно установлен модуль\n    libzev_fake_driver.so");

    EXPECT_FALSE(c.controlsEnabled());
    EXPECT_FALSE(c.doseWindowCommandEnabled());
    EXPECT_FALSE(c.doseSettingsCommandEnabled(true));
    EXPECT_TRUE(c.indicators().count.empty());
    c.setExposureText("10");
    c.start();
    c.tick();
    c.stop();
    c.reset();
    c.applyExposure();
    EXPECT_EQ(c.poll(0), 0);
    // A dose reading that could not be made is a negative number, so it cannot be taken for a dose
    // of zero.
    EXPECT_LT(c.doseDevice().readChannelI(0), 0);
    EXPECT_TRUE(fake.calls().empty());
    EXPECT_EQ(rig.ui.messageCount(), 1);
    // start() must not arm the indication timer without a driver, or ticks would run against
    // nothing.
    EXPECT_FALSE(rig.host.timerMs);
}

// The timer period is the indication period in milliseconds plus 2, with the period held between 1
// and 3600 s: 3 gives 3002, 0 and -5 count as 1 and give 1002, and 2000000 gives 3600002.
TEST_F(Accumulation, StartWhenIdleSetsThePresetStartsAndRunsTheIndicationTimer) {
    struct Case {
        int32_t indPeriod;
        int64_t timerMs;
    };
    for (const Case& k :
         {Case{1, 1002}, Case{3, 3002}, Case{0, 1002}, Case{-5, 1002}, Case{2000000, 3600002}}) {
        SCOPED_TRACE(k.indPeriod);
        AccumulationRig rig;
        FakeDriver fake;
        AccumulationSettings settings;
        settings.indicationPeriod = k.indPeriod;
        auto& c = rig.make(kEntry, settings);
        // Any title other than the expected one, so that the change made by start() can be seen.
        rig.document.setTitle("x");
        fake.clearLog();
        c.setExposureText("60");
        c.start();
        EXPECT_EQ(fake.state().lastPreset, 60);
        EXPECT_EQ(fake.state().lastStart, 60);
        // One copy of the log serves both searches, since iterators into two different vectors
        // cannot be compared.
        const auto calls = fake.calls();
        // The preset (18) must reach the device before the start (20). If 18 were absent, its
        // search would give end() and the comparison would fail.
        EXPECT_LT(std::find(calls.begin(), calls.end(), 18),
                  std::find(calls.begin(), calls.end(), 20));
        EXPECT_EQ(rig.host.timerMs, k.timerMs);
        EXPECT_EQ(rig.document.title(), "Накопление");
        EXPECT_EQ(c.state(), State::Running);
    }
}

// The full log is compared: the idle question (24) and the new preset (18), and no start (20),
// which would begin the exposure anew. The timer is left as it was, here unset.
TEST_F(Accumulation, StartWhileRunningOnlyChangesThePreset) {
    auto& c = rig.make(kEntry);
    running(1024);
    fake.clearLog();
    c.setExposureText("120");
    c.start();
    EXPECT_EQ(fake.calls(), (std::vector<int>{24, 18}));
    EXPECT_EQ(fake.state().lastPreset, 120);
    EXPECT_FALSE(rig.host.timerMs);
}

// Digits and blanks stay in the field, other characters are dropped: "1a2 3-" becomes "12 3". The
// number ends at the blank, hence 12. A value too large becomes the largest int32_t instead of
// wrapping, an empty field counts as 0, and the text is cut at 255 characters.
TEST_F(Accumulation, ExposureFieldKeepsDigitsAndSaturates) {
    auto& c = rig.make(kEntry);
    c.setExposureText("1a2 3-");
    EXPECT_EQ(c.exposureText(), "12 3");
    EXPECT_EQ(c.exposure(), 12);
    c.setExposureText("99999999999999");
    EXPECT_EQ(c.exposure(), 2147483647);
    c.setExposureText("");
    EXPECT_EQ(c.exposure(), 0);
    c.setExposureText(std::string(300, '7'));
    EXPECT_EQ(c.exposureText().size(), 255u);
}

// With a period of 3 s and an exposure of 10 s, the timer is restarted when less than one period
// but more than nothing remains. At 7 s exactly 3 s are left and the period stands; at 8 s the 2 s
// left give 2002 ms, at 9 s 1002 ms. At 10 s and beyond nothing remains to shorten to.
TEST_F(Accumulation, TheLastTickIsShortenedToTheEndOfTheExposure) {
    struct Case {
        uint32_t elapsed;
        std::optional<int64_t> restart;
    };
    const Case cases[] = {{6, std::nullopt}, {7, std::nullopt},  {8, 2002},
                          {9, 1002},         {10, std::nullopt}, {12, std::nullopt}};
    AccumulationSettings settings;
    settings.indicationPeriod = 3;
    auto& c = rig.make(kEntry, settings);
    c.setExposureText("10");
    c.start();
    running(1024);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.elapsed);
        // Cleared before each tick, so that a restart made for an earlier case cannot satisfy this
        // one.
        rig.host.periods.clear();
        fake.state().elapsed = k.elapsed;
        const int incrementals = rig.host.incrementals;
        c.tick();
        // The host gets one incremental update per tick, whether or not the timer was restarted.
        EXPECT_EQ(rig.host.incrementals, incrementals + 1);
        if (k.restart)
            EXPECT_EQ(rig.host.periods, (std::vector<int64_t>{*k.restart}));
        else
            EXPECT_TRUE(rig.host.periods.empty());
    }
}

// The end takes two ticks. The first keeps the raw counts, starts the tone and arms a short timer;
// the second silences it, drops the timer and smooths. The split matters because smoothing first
// would lose the measured values. Running 512, 1024 and 2048 channels shows that the copy follows
// the record's size.
TEST_F(Accumulation, EndOfExposureKeepsEveryChannelThenSmoothsAndStabilizes) {
    for (int n : {512, 1024, 2048}) {
        SCOPED_TRACE(n);
        AccumulationRig rig;
        FakeDriver fake;
        rig.filter.smoothAfterAccumulation = 1;
        auto& c = rig.make("libzev_fake_driver.so[" + std::to_string(n) + ":0,");
        auto& st = fake.state();
        st.channels = static_cast<int16_t>(n);
        c.setExposureText("5");
        c.start();
        ASSERT_EQ(rig.spectrum().channelCount, n);
        for (int i = 0; i < n; ++i)
            st.counts[i] = i % 97 + 1;
        st.writeCount = n;
        st.idle = 1;  // the exposure has ended
        fake.clearLog();

        // From here the device reports idle, which the tick takes as the end of the exposure. It
        // leaves the state at Ending, with the tone sounding and the wait cursor up for the second
        // tick to clear.
        c.tick();
        EXPECT_EQ(c.state(), State::Ending);
        ASSERT_EQ(rig.ui.calls().size(), 1u);
        EXPECT_EQ(rig.ui.calls()[0].kind, test::RecordedCall::Beep);
        ASSERT_TRUE(rig.speaker.sounding);
        EXPECT_NEAR(*rig.speaker.sounding, 1000.0, 0.5);
        // Half a second plus the same 2 ms that the indication period gets.
        EXPECT_EQ(rig.host.timerMs, 502);
        EXPECT_TRUE(rig.ui.waitCursor);
        EXPECT_TRUE(contains(fake.calls(), 22));
        const Frame_qel& s = rig.spectrum();
        ASSERT_EQ(s.measuredCounts.size(), static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            ASSERT_EQ(s.measuredCounts[i], i % 97 + 1) << i;
        EXPECT_EQ(s.paramVectorCount(), 1);
        // Smoothing was switched on in the filter, so a zero here means it is put off to the next
        // tick, not that it is disabled.
        EXPECT_EQ(rig.host.smoothings, 0);

        // The second tick closes what the first opened: tone, timer and wait cursor. After it the
        // controller is Idle and ready for the next start().
        c.tick();
        EXPECT_EQ(c.state(), State::Idle);
        EXPECT_FALSE(rig.speaker.sounding);
        EXPECT_FALSE(rig.host.timerMs);
        EXPECT_EQ(rig.host.smoothings, 1);
        EXPECT_FALSE(rig.ui.waitCursor);
        EXPECT_EQ(rig.ui.messageCount(), 0);
    }
}

// The accumulation window's views learn of every change of its spectrum from the document:
// the counts at "Пуск" and "Сброс", the peaks emptied by a reading, the scale the stabilization
// rebuilt when the exposure ends or is stopped, and the title.
TEST_F(Accumulation, EveryChangeOfTheSpectrumIsToldToTheDocumentsViews) {
    using D = TFrameDocument;
    auto& c = rig.make(kEntry);
    rig.document.setTitle("A.QEL - Накопление");
    std::vector<int> heard;
    rig.document.addListener([&](int what) { heard.push_back(what); });
    // Runs one action and demands that each expected notification was heard during it. Others
    // heard in the same step are accepted, so an additional notification does not break the test.
    // The list is emptied first, or one left from the step before could pass for this one.
    auto step = [&](const char* name, const std::function<void()>& action,
                    std::vector<int> expected) {
        SCOPED_TRACE(name);
        heard.clear();
        action();
        for (int what : expected)
            EXPECT_TRUE(contains(heard, what)) << what;
    };
    auto& st = fake.state();
    st.writeCount = 1024;
    st.counts[40] = 9;
    c.setExposureText("100");
    step("start", [&] { c.start(); }, {D::kNotifyTitle, D::kNotifyCounts});
    EXPECT_EQ(rig.document.title(), "Накопление");
    st.idle = 0;
    // A peak is put in beforehand, so that the reading has something to empty and to tell the
    // views about.
    rig.document.peaks.insert(TPic{});
    step("a reading empties the peaks", [&] { c.tick(); }, {D::kNotifyPeaks});
    step("stop", [&] { c.stop(); }, {D::kNotifyScale});
    c.start();
    st.idle = 1;
    // Both ticks belong to the step, as the end of an exposure is spread over the two of them.
    step("end of the exposure",
         [&] {
             c.tick();
             c.tick();
         },
         {D::kNotifyScale});
    rig.ui.expectMessage(Answer::Yes);
    step("reset", [&] { c.reset(); }, {D::kNotifyCounts});
}

TEST_F(Accumulation, ATickDuringAnOpenMessageBoxLeavesTheMeasuredCopyRaw) {
    // Without the efficiency-calibration file keeping the measured copy shows a box; the timer
    // fires while it is open. Were the nested tick handled, it would smooth first.
    std::filesystem::remove(rig.paths.akprobRep);
    rig.filter.smoothAfterAccumulation = 1;
    auto& c = rig.make(kEntry);
    c.setExposureText("5");
    c.start();
    running(1024);
    fake.state().idle = 1;
    // Smoothing is replaced by filling the display counts with ones. Had the nested tick smoothed
    // before the copy was complete, channel 5 would hold 1 in the measured counts instead of its
    // raw 6.
    rig.host.onSmooth = [&] {
        for (int32_t& v : rig.spectrum().displayCounts)
            v = 1;
    };
    // The counter proves that the box did open and the tick did run inside it; without it the test
    // would also pass if no message came up.
    int nested = 0;
    rig.ui.duringMessage = [&] {
        ++nested;
        c.tick();
    };
    rig.ui.expectMessage();
    c.tick();
    EXPECT_EQ(nested, 1);
    EXPECT_EQ(rig.host.smoothings, 0);
    for (int i = 0; i < 1024; ++i)
        ASSERT_EQ(rig.spectrum().measuredCounts[i], i % 97 + 1) << i;
    // The nested tick was dropped, not queued: the state is still Ending, and the smoothing waits
    // for the next ordinary tick.
    EXPECT_EQ(c.state(), State::Ending);
    // Taken off before the final tick, so that a box opened there would not start another nested
    // tick.
    rig.ui.duringMessage = nullptr;
    c.tick();
    EXPECT_EQ(rig.host.smoothings, 1);
    EXPECT_EQ(c.state(), State::Idle);
}

TEST_F(Accumulation, ResetAskedAndOnlyYesClears) {
    auto& c = rig.make(kEntry);
    auto& s = rig.spectrum();
    // Written straight into the record, so that the answer No can be checked against values no
    // reading would produce.
    std::fill(s.measuredCounts.begin(), s.measuredCounts.end(), 5);
    fake.clearLog();
    rig.ui.expectMessage(Answer::No);
    c.reset();
    ASSERT_EQ(rig.ui.messageCount(), 1);
    const auto q = rig.ui.messages()[0];
    EXPECT_EQ(q.text, "Произвести сброс данных?");
    EXPECT_EQ(q.caption, "Сброс накопления");
    EXPECT_EQ(q.buttons, Buttons::YesNo);
    EXPECT_EQ(q.icon, Icon::Exclamation);
    // The question comes before any device access: after No the driver has not been called, and
    // the counts keep their fives.
    EXPECT_TRUE(fake.calls().empty());
    EXPECT_TRUE(std::all_of(s.measuredCounts.begin(), s.measuredCounts.end(),
                            [](int32_t v) { return v == 5; }));

    // Yes, on a 2048-channel device: every channel is cleared.
    fake.state().channels = 2048;
    fake.state().writeCount = 2048;
    rig.ui.expectMessage(Answer::Yes);
    c.reset();
    EXPECT_TRUE(contains(fake.calls(), 21));
    // The size is checked first, because all_of would also pass on an empty record or one left at
    // 1024 channels.
    ASSERT_EQ(rig.spectrum().measuredCounts.size(), 2048u);
    EXPECT_TRUE(std::all_of(rig.spectrum().measuredCounts.begin(),
                            rig.spectrum().measuredCounts.end(), [](int32_t v) { return v == 0; }));
}

// The dead time D is the counts times (channel * conversion time + interrupt time), in
// microseconds, taken off the device's live time. In the second case 50 - 0.11 = 49.89 s is stored
// as 49, so the fraction is cut off, not rounded. In the last, D is some 300300 s, and the
// unsigned result must stop at 0.
TEST_F(Accumulation, ReadingEmptiesThePeakListFollowsTheDeviceAndCorrectsDeadTime) {
    struct Case {
        double irq, convert;  // µs
        int channel;
        int32_t counts;
        uint32_t live, expected;
    };
    const Case cases[] = {
        {0, 0, 10, 1000, 50, 50},
        {100, 1, 10, 1000, 50, 49},        // D = 1000 * (10 * 1 + 100) µs = 0.11 s
        {0, 0.1, 500, 100000, 50, 45},     // D = 100000 * 500 * 0.1 µs = 5 s
        {300, 300, 1000, 1000000, 50, 0},  // D far beyond the live time: 0, not a wrapped value
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.expected);
        AccumulationRig rig;
        FakeDriver fake;
        AccumulationSettings settings;
        settings.irqWorkTime = k.irq;
        settings.chanelConvertTime = k.convert;
        auto& c = rig.make(kEntry, settings);
        c.setExposureText("100");
        c.start();
        auto& st = fake.state();
        st.idle = 0;
        st.counts[k.channel] = k.counts;
        st.live = k.live;
        // The total is set to 4 although the channel holds another number: the integral is the
        // device's own total, not a sum of the counts, and its sigma is the square root, 2.
        st.total = 4;
        TPic p;
        rig.document.peaks.insert(p);
        c.tick();
        EXPECT_TRUE(rig.document.peaks.empty());
        EXPECT_EQ(rig.spectrum().liveTime, k.expected);
        EXPECT_EQ(rig.spectrum().integral, 4u);
        EXPECT_FLOAT_EQ(rig.spectrum().integralSigma, 2.0f);
        EXPECT_EQ(rig.spectrum().displayCounts[k.channel], k.counts);
    }

    // The record follows a plausible channel count and ignores an implausible one.
    auto& c = rig.make(kEntry);
    c.setExposureText("100");
    c.start();
    // The record was made for 1024 channels. The tick must enlarge it before it copies, which the
    // value in channel 2047 shows.
    running(2048);
    c.tick();
    EXPECT_EQ(rig.spectrum().channelCount, 2048);
    EXPECT_EQ(rig.spectrum().displayCounts[2047], 2047 % 97 + 1);
    fake.state().channels = 20000;
    // A tick asks for the channel count more than once, yet one box is expected. The panel keeps
    // the same text, so the fault stays visible after the box is closed.
    rig.ui.expectMessage();
    c.tick();
    EXPECT_EQ(rig.spectrum().channelCount, 2048);
    // ... and says so, once in the tick, and in the panel.
    ASSERT_EQ(rig.ui.messageCount(), 1);
    const std::string fault =
        "Неисправность спектрометра: модуль libzev_fake_driver.so, операция 32 ответила 20000";
    EXPECT_EQ(rig.ui.messages()[0].text, fault);
    EXPECT_EQ(c.indicators().deviceFault, fault);
}

// While the device runs, the panel shows the device's rate, with a negative one shown as 0. When
// it is idle, the rate is total over live time. The time is padded on the left to eight
// characters.
TEST_F(Accumulation, IndicatorsShowTheCountsTheRateAndTheLiveTime) {
    auto& c = rig.make(kEntry);
    c.setExposureText("100");
    c.start();
    auto& st = fake.state();
    st.idle = 0;
    st.total = 1000;
    st.live = 8;
    st.rate = 1234;
    c.tick();
    EXPECT_EQ(c.indicators().count, "1000");
    EXPECT_EQ(c.indicators().rate, "1234");  // running: the device's current rate
    EXPECT_EQ(c.indicators().time, "       8");
    st.rate = -3;
    c.tick();
    EXPECT_EQ(c.indicators().rate, "0");

    st.idle = 1;  // idle: the mean rate of the whole exposure
    // Reset serves here to refresh the panel while the device is idle; a tick would take the idle
    // device for the end of the exposure. The fake keeps its total and live time through the
    // clear, so the mean is 1000 / 8 = 125.
    rig.ui.expectMessage(Answer::Yes);
    c.reset();
    EXPECT_EQ(c.indicators().rate, "125");
    // With a live time of 0 there is no mean to form, and the panel shows 0 instead of dividing.
    st.live = 0;
    rig.ui.expectMessage(Answer::Yes);
    c.reset();
    EXPECT_EQ(c.indicators().rate, "0");
}

// After the stop call the controller asks until the device is idle or the limit has passed. A
// device that gives in after two questions must cost at most 100 ms. One that stays busy must be
// waited for until kStopWaitMs, but not beyond 15100 ms.
TEST_F(Accumulation, StopWaitsForIdleAtMostFifteenSecondsOfMonotonicTime) {
    struct Case {
        int questions;  // -1: the device never reports idle
        int64_t maxWaitMs;
    };
    for (const Case& k : {Case{2, 100}, Case{-1, 15100}}) {
        SCOPED_TRACE(k.questions);
        AccumulationRig rig;
        FakeDriver fake;
        auto& c = rig.make(kEntry);
        c.setExposureText("100");
        c.start();
        auto& st = fake.state();
        for (int i = 0; i < 1024; ++i)
            st.counts[i] = 3;
        st.idle = 0;
        st.idleAfterStopQuestions = k.questions;
        // Just before midnight on the wall clock: the wait must not care.
        rig.clock.wall = 1700006399;
        // Measured on the rig's millisecond clock, which is separate from the wall time set above,
        // so the test spends no real seconds waiting.
        const int64_t before = rig.clock.ms;
        c.stop();
        const int64_t waited = rig.clock.ms - before;
        EXPECT_LE(waited, k.maxWaitMs);
        if (k.questions < 0) {
            EXPECT_GE(waited, AccumulationController::kStopWaitMs);
        }
        EXPECT_FALSE(rig.host.timerMs);
        EXPECT_EQ(c.state(), State::Idle);
        // Holds in the timeout case too: if the device does not become idle, the last counts are
        // still read and kept up to the last channel.
        EXPECT_EQ(rig.spectrum().measuredCounts[1023], 3);
        EXPECT_FALSE(rig.ui.waitCursor);
    }
}

// Two ways to fail with the same final message: a correction that finds no peak, and one that is
// not tried because the temperature is missing.
TEST_F(Accumulation, StabilizationFailureIsReported) {
    auto& c = rig.make(kEntry);
    // A calibration whose reference peak cannot be found in a flat spectrum.
    rig.kal.enabled = 1;
    rig.kal.coefficientsLoaded = 1;
    rig.kal.model = 0;
    rig.kal.calibrationPoints.clear();
    rig.kal.calibrationPoints.insert(0.0f, 0.00001f);
    rig.kal.calibrationPoints.insert(1023.0f, 4.0f);
    rig.kal.calibrationPoints.pointChannels = 1024;
    rig.kal.calibrationPoints.upperChannel = 715.0f;
    c.setExposureText("100");
    c.start();
    running(1024);
    // Overwrites the pattern from running() with a level spectrum, in which no channel stands out
    // as a peak.
    for (int i = 0; i < 1024; ++i)
        fake.state().counts[i] = 10;
    rig.ui.expectMessage();
    c.stop();
    ASSERT_EQ(rig.ui.messageCount(), 1);
    EXPECT_EQ(rig.ui.messages()[0].text, "Стабилизация не состоялась");
    EXPECT_EQ(rig.ui.messages()[0].caption, "");
    EXPECT_EQ(rig.ui.messages()[0].icon, Icon::Exclamation);

    // A temperature the device cannot give is a failure too, without calling the correction.
    c.start();
    // Set after start(), so that the second stop() meets a running device and goes through its
    // full course.
    fake.state().idle = 0;
    fake.state().temperature = std::nan("");
    rig.kal.enabled = 0;  // would succeed if it ran
    // Two boxes are queued for one stop(). The message list also keeps the one from the first
    // half, hence the count of 3 and the indexes 1 and 2 below.
    rig.ui.expectMessage();
    rig.ui.expectMessage();
    c.stop();
    // The device fault, then the failed stabilization.
    ASSERT_EQ(rig.ui.messageCount(), 3);
    EXPECT_EQ(rig.ui.messages()[1].text,
              "Неисправность спектрометра: модуль libzev_fake_driver.so, операция 15 ответила nan");
    EXPECT_EQ(rig.ui.messages()[2].text, "Стабилизация не состоялась");
}

// The model in the calibration is set to the opposite of the driver's answer before each binding,
// so a match can come only from the driver. rebind() must ask again on the same controller, not
// keep the answer of the first binding.
TEST_F(Accumulation, TheDriverSelectsTheStabilizationModelAtEveryBinding) {
    fake.state().stabilizationModel = 1;
    rig.kal.model = 0;
    auto& c = rig.make(kEntry);
    EXPECT_EQ(rig.kal.model, 1);
    fake.state().stabilizationModel = 0;
    c.rebind(parseDriverEntry(kEntry, 0, 0));
    EXPECT_EQ(rig.kal.model, 0);
}

// One call of poll(): the voltage the device would give, the argument, the expected return value,
// the voltage the controller holds afterwards, and the warning, if one is due.
struct PollStep {
    double battery;
    int32_t p;
    int handled;
    std::optional<double> taken;  // the battery voltage held afterwards
    const char* message;          // nullptr: none
};

// Both warnings are compared to the last character, line breaks and double blanks included.
constexpr const char* kLow =
    "Ресурс аккумуляторов спектрометра ниже нормы.\n  Завершите работу и выключите спектрометр! ";
constexpr const char* kEmpty =
    "Ресурс аккумулятора спектрометра исчерпан.\n  Дальнейшая работа  невозможжна! ";

// Readings fall on polls 0, 2, 4 and so on. The low 5.3 comes on polls 2, 4 and 6 without effect,
// and on poll 8 it is taken and warned about. The count then starts over: 5.2 is first seen on
// poll 10 and taken on poll 16. A normal voltage, 6.0 on poll 18, is taken at once and re-arms the
// warnings.
TEST_F(Accumulation, BatteryIsReadEverySecondPollAndTheFourthLowReadingIsTaken) {
    // Polls alternate battery, temperature, battery ... starting with the battery.
    const PollStep steps[] = {
        {7.0, 0, 1, 7.0, nullptr}, {7.0, 0, 1, 7.0, nullptr},  // battery, temperature
        {5.3, 0, 1, 7.0, nullptr}, {5.3, 0, 1, 7.0, nullptr},  // first low reading
        {5.3, 0, 1, 7.0, nullptr}, {5.3, 0, 1, 7.0, nullptr},  // second
        {5.3, 0, 1, 7.0, nullptr}, {5.3, 0, 1, 7.0, nullptr},  // third
        {5.3, 0, 1, 5.3, kLow},    {5.3, 0, 1, 5.3, nullptr},  // fourth: taken, one warning
        {5.2, 0, 1, 5.3, nullptr}, {5.2, 0, 1, 5.3, nullptr}, {5.2, 0, 1, 5.3, nullptr},
        {5.2, 0, 1, 5.3, nullptr}, {5.2, 0, 1, 5.3, nullptr}, {5.2, 0, 1, 5.3, nullptr},
        {5.2, 0, 1, 5.2, nullptr}, {5.2, 0, 1, 5.2, nullptr},  // still low: no second warning
        {6.0, 0, 1, 6.0, nullptr}, {6.0, 0, 1, 6.0, nullptr},  // recovered: warnings re-armed
        {5.0, 0, 1, 6.0, nullptr}, {5.0, 0, 1, 6.0, nullptr}, {5.0, 0, 1, 6.0, nullptr},
        {5.0, 0, 1, 6.0, nullptr}, {5.0, 0, 1, 6.0, nullptr}, {5.0, 0, 1, 6.0, nullptr},
        {5.0, 0, 1, 5.0, kEmpty},  {5.0, 0, 1, 5.0, nullptr},  // exactly 5.0: exhausted
        {4.9, 0, 1, 5.0, nullptr},
    };
    auto& c = rig.make(kEntry);
    int expectedMessages = 0;
    for (size_t i = 0; i < std::size(steps); ++i) {
        const PollStep& s = steps[i];
        SCOPED_TRACE(testing::Message() << "poll " << i);
        fake.state().battery = s.battery;
        if (s.message) rig.ui.expectMessage();
        // Remembered so that a warning can be shown to have sounded exactly one tone, and the
        // silence check below shows that the tone has ended by the time poll() returns.
        const int tonesBefore = static_cast<int>(rig.speaker.tones.size());
        EXPECT_EQ(c.poll(s.p), s.handled);
        EXPECT_EQ(c.batteryVoltage(), s.taken);
        if (s.message) {
            ++expectedMessages;
            ASSERT_EQ(rig.ui.messageCount(), expectedMessages);
            const auto m = rig.ui.messages().back();
            EXPECT_EQ(m.text, s.message);
            EXPECT_EQ(m.caption, "Предупреждение");
            EXPECT_EQ(m.icon, Icon::Stop);
            ASSERT_EQ(rig.speaker.tones.size(), static_cast<size_t>(tonesBefore + 1));
            // This compares pointers, not text. It works because the table stores kLow itself; a
            // literal with the same words could have another address. The low warning sounds at
            // 800 Hz, the exhausted one at 1500 Hz.
            EXPECT_NEAR(rig.speaker.tones.back(), s.message == kLow ? 800.0 : 1500.0, 1.0);
            EXPECT_FALSE(rig.speaker.sounding);
        }
        // Also checked on the steps without a warning, so a second box for a battery that is still
        // low would be caught.
        EXPECT_EQ(rig.ui.messageCount(), expectedMessages);
    }
    // Read on the odd polls, between the battery readings; 20.0 is what the fake gives unless a
    // test changes it.
    EXPECT_EQ(c.temperature(), 20.0);
}

TEST_F(Accumulation, PollIsSkippedOrForcedByTheDoseMeter) {
    // The argument p tells who asks: 0 is the timer, 1 the dose window. The table changes the
    // mode, the channel and the polling switch so that each reason to refuse is met. On channel II
    // just the dose window's request gets through, and only with polling at high dose allowed.
    struct Case {
        const char* what;
        bool disableAdvHard;
        uint8_t mode, channel;
        bool pollAtHighDose;
        int32_t p;
        int handled;
        bool readsBattery;
    };
    const Case cases[] = {
        {"hardware functions off", true, DoseState::kModeAutomatic, DoseState::kChannelI, true, 0,
         0, false},
        {"channel I only", false, DoseState::kModeChannelIOnly, DoseState::kChannelI, true, 0, 0,
         false},
        {"channel II only", false, DoseState::kModeChannelIIOnly, DoseState::kChannelII, true, 1, 0,
         false},
        {"channel II, timer poll", false, DoseState::kModeAutomatic, DoseState::kChannelII, true, 0,
         0, false},
        {"channel II, polling off", false, DoseState::kModeAutomatic, DoseState::kChannelII, false,
         1, 0, false},
        {"channel II, dose window asks", false, DoseState::kModeAutomatic, DoseState::kChannelII,
         true, 1, 1, true},
        {"channel I", false, DoseState::kModeAutomatic, DoseState::kChannelI, true, 0, 1, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        AccumulationRig rig;
        FakeDriver fake;
        AccumulationSettings settings;
        settings.disableAdvHard = k.disableAdvHard;
        auto& c = rig.make(kEntry, settings);
        rig.dose.ChannelMode = k.mode;
        rig.dose.DoseChannel = k.channel;
        rig.dose.BatteryPollAtHighDose = k.pollAtHighDose;
        // Clears the battery readings made by the constructor, which would otherwise count as this
        // poll's.
        fake.clearLog();
        EXPECT_EQ(c.poll(k.p), k.handled);
        EXPECT_EQ(contains(fake.calls(), 16), k.readsBattery);
        // A refused poll must not touch the driver at all, not merely skip the battery.
        if (!k.handled) {
            EXPECT_TRUE(fake.calls().empty());
        }
    }
}

TEST_F(Accumulation, DoseChannelsAndCommandsGoThroughTheBinding) {
    auto& c = rig.make(kEntry);
    auto& st = fake.state();
    st.doseI = 0.25;
    // A negative dose is passed on as it is and means that there is no reading.
    st.doseII = -1;
    EXPECT_EQ(c.doseDevice().enableDoseChannels(1), 1);
    EXPECT_EQ(c.doseDevice().readChannelI(0), 0.25);
    EXPECT_LT(c.doseDevice().readChannelII(0), 0);
    EXPECT_TRUE(c.doseWindowCommandEnabled());
    // With a driver bound, the argument decides: false refuses the settings command, true allows
    // it.
    EXPECT_FALSE(c.doseSettingsCommandEnabled(false));
    EXPECT_TRUE(c.doseSettingsCommandEnabled(true));
    st.doseAvailable = 0;
    EXPECT_FALSE(c.doseWindowCommandEnabled());

    // The dose window's battery request: on channel II it forces a battery reading.
    rig.dose.DoseChannel = DoseState::kChannelII;
    fake.clearLog();
    // On channel II the timer's own poll would be refused, as the table of the previous test
    // shows, so a battery reading in the log proves that the request was forced through.
    c.requestBatteryPoll(true);
    EXPECT_TRUE(contains(fake.calls(), 16));
}

// The journal of an accumulation interrupted 40 s into a 100 s exposure.
struct Interrupted {
    // With 40 s of 100 s done, 60 s remain to be continued. Real and live time differ by 2 s, so
    // that a test can tell which of them was used.
    AccumulationJournal journal;
    Frame_qel spectrum{1024, Repers{}, 0};
    Interrupted() {
        journal.preset = 100;
        journal.realTime = 40;
        journal.liveTime = 38;
        journal.channels = 1024;
        journal.device = "libzev_fake_driver.so";
        // Only the display counts are filled: they are what the tests expect back, and a recovery
        // has to copy them into the measured counts itself.
        for (int i = 0; i < 1024; ++i)
            spectrum.displayCounts[static_cast<size_t>(i)] = i % 5;
        spectrum.liveTime = 38;
        // The fields are given by hand, the weekday included, because nothing here calls mktime to
        // work it out.
        std::tm tm{};
        tm.tm_year = 126, tm.tm_mon = 11, tm.tm_mday = 24, tm.tm_wday = 4;
        tm.tm_hour = 23, tm.tm_min = 59;
        spectrum.stamp.setText(Mtime::format(tm));
    }
    // Must run before offerRecovery(), which looks for the journal at this path. The assertion
    // leaves this function alone, not the test that called it.
    void writeInto(const AccumulationRig& rig) const {
        ASSERT_TRUE(
            writeFileAtomic(accumulationJournalPath(rig.paths), journalBytes(journal, spectrum)));
    }
};

// Returns a value, so it cannot use ASSERT, which needs a void function. If the file is missing
// the failure is recorded and a journal with its default fields comes back.
AccumulationJournal readBack(const AccumulationRig& rig, Frame_qel& into) {
    AccumulationJournal j;
    const auto bytes = readFileBytes(accumulationJournalPath(rig.paths));
    EXPECT_TRUE(bytes);
    if (bytes) {
        EXPECT_EQ(readJournal(*bytes, j, into), LoadStatus::Ok);
    }
    return j;
}

// Time line from the start: nothing at 9 s, a first write at 10 s, none at 15 s, the next at 20 s.
// Both ways of ending, the exposure running out and a stop, must delete the file, since a journal
// left behind would be offered as an interrupted accumulation.
TEST_F(Accumulation, ARunningAccumulationIsJournaledEveryPeriodUntilItEnds) {
    enum class End { Exposure, Stop };
    for (End end : {End::Exposure, End::Stop}) {
        SCOPED_TRACE(static_cast<int>(end));
        AccumulationRig rig;
        FakeDriver fake;
        const fs::path journal = accumulationJournalPath(rig.paths);
        auto& c = rig.make(kEntry);
        auto& st = fake.state();
        c.setExposureText("100");
        c.start();
        for (int i = 0; i < 1024; ++i)
            st.counts[i] = i % 97 + 1;
        st.idle = 0;
        st.elapsed = 5, st.live = 4, st.total = 50000;
        rig.clock.advance(9000);
        c.tick();
        EXPECT_FALSE(fs::exists(journal)) << "not due before the default 10 s";
        rig.clock.advance(1000);
        c.tick();
        Frame_qel r(1024, Repers{}, 0);
        AccumulationJournal j = readBack(rig, r);
        EXPECT_EQ(j.preset, 100);
        EXPECT_EQ(j.realTime, 5u);
        EXPECT_EQ(j.liveTime, 4u);
        EXPECT_EQ(j.channels, 1024);
        EXPECT_EQ(j.device, "libzev_fake_driver.so");
        EXPECT_EQ(r.displayCounts, rig.spectrum().displayCounts);
        EXPECT_EQ(r.stamp.textBytes(), rig.spectrum().stamp.textBytes());

        // Changed so that the journal's real time tells whether it was rewritten: 5 means the old
        // file, 9 the new one.
        st.elapsed = 9;
        rig.clock.advance(5000);
        c.tick();
        EXPECT_EQ(readBack(rig, r).realTime, 5u) << "the next write waits for its period";
        rig.clock.advance(5000);
        c.tick();
        EXPECT_EQ(readBack(rig, r).realTime, 9u);

        if (end == End::Exposure) {
            st.idle = 1;
            // One tick is enough: the journal goes as soon as the end is noticed, not after the
            // countdown.
            c.tick();
        } else {
            c.stop();
        }
        EXPECT_FALSE(fs::exists(journal));
        EXPECT_EQ(rig.ui.messageCount(), 0);
    }
}

TEST_F(Accumulation, APeriodOfZeroWritesNoJournal) {
    AccumulationSettings settings;
    settings.journalPeriod = 0;
    auto& c = rig.make(kEntry, settings);
    c.setExposureText("100");
    c.start();
    running(1024);
    // Five minutes pass in steps of one, far beyond the default period, so a zero that fell back
    // to the default would leave a file.
    for (int i = 0; i < 5; ++i) {
        rig.clock.advance(60000);
        c.tick();
    }
    EXPECT_FALSE(fs::exists(accumulationJournalPath(rig.paths)));
}

TEST_F(Accumulation, AJournalThatCannotBeWrittenIsReportedOnce) {
    auto& c = rig.make(kEntry);
    c.setExposureText("100");
    c.start();
    running(1024);
    rig.ui.allowAnyMessages();
    setWriteFaultForTesting(0);
    // Three writes fall due and fail, but the user is told once and the accumulation goes on.
    for (int i = 0; i < 3; ++i) {
        rig.clock.advance(10000);
        c.tick();
    }
    // The fault is set through a free function and not held by the rig, so it is lifted before the
    // first ASSERT, which could leave the test with the fault still on.
    setWriteFaultForTesting(std::nullopt);
    ASSERT_EQ(rig.ui.messageCount(), 1);
    EXPECT_EQ(rig.ui.messages()[0].text.rfind("Не удалось записать журнал накопления", 0), 0u);
    EXPECT_EQ(c.state(), State::Running);
}

// Follows the numbers through the whole recovery. What the journal held becomes a base, and each
// reading shows base plus device. The device is asked for the 60 s that are left, while the panel
// and the journal go on counting towards the full 100 s.
TEST_F(Accumulation, ARecoveredAccumulationIsContinuedUntilItsPresetIsReached) {
    const Interrupted before;
    before.writeInto(rig);
    rig.ui.expectMessage(Answer::Yes);
    auto& c = rig.make(kEntry);
    auto& st = fake.state();
    ASSERT_TRUE(c.offerRecovery(rig.dir.path() / "ARCH"));
    ASSERT_EQ(rig.ui.messageCount(), 1);
    const auto question = rig.ui.messages()[0];
    EXPECT_EQ(question.text, "Восстановить прерванное накопление от " +
                                 before.spectrum.stamp.textUtf8() + " (38 с)?");
    EXPECT_EQ(question.caption, "Накопление");
    EXPECT_EQ(question.buttons, Buttons::YesNo);

    // The same record is read after each later tick through this reference, so every check below
    // sees its current contents.
    const Frame_qel& s = rig.spectrum();
    EXPECT_EQ(s.displayCounts, before.spectrum.displayCounts);
    EXPECT_EQ(s.measuredCounts, before.spectrum.displayCounts);
    EXPECT_EQ(s.liveTime, 38u);
    EXPECT_EQ(s.commentUtf8().rfind("Восстановлено", 0), 0u);
    // The panel is filled from the journal before the device has run again: 38 s live, 100 - 40 =
    // 60 s to go, 40 of 100 as 400 per mille.
    EXPECT_EQ(c.indicators().time, "      38");
    EXPECT_EQ(c.indicators().remaining, "60");
    EXPECT_EQ(c.indicators().progressPermille, 400);
    // Until it is continued to its end a second crash must not lose it.
    EXPECT_TRUE(fs::exists(accumulationJournalPath(rig.paths)));
    ASSERT_TRUE(c.canContinue());

    fake.clearLog();
    c.continueAccumulation();
    const auto calls = fake.calls();
    // The clear (21) has to come before the start (20). Counts still in the device would be added
    // to the recovered ones and be counted twice.
    EXPECT_LT(std::find(calls.begin(), calls.end(), 21), std::find(calls.begin(), calls.end(), 20));
    EXPECT_EQ(st.lastStart, 60);
    EXPECT_EQ(st.lastPreset, 60);
    EXPECT_EQ(c.state(), State::Running);
    EXPECT_FALSE(c.canContinue());

    for (int i = 0; i < 1024; ++i)
        st.counts[i] = 10;
    st.idle = 0;
    st.elapsed = 30, st.live = 29, st.total = 10240;
    rig.clock.advance(10000);
    c.tick();
    // Channel 3 held 3 % 5 = 3 and the device adds 10. Times add up in the same way: 38 + 29 = 67
    // s live and 40 + 30 = 70 s real, which leaves 30 s and makes 700 per mille.
    EXPECT_EQ(s.displayCounts[3], 13);
    EXPECT_EQ(s.liveTime, 38u + 29u);
    EXPECT_EQ(c.indicators().count, std::to_string(before.spectrum.sumDisplayCounts() + 10240));
    EXPECT_EQ(c.indicators().remaining, "30");
    EXPECT_EQ(c.indicators().progressPermille, 700);
    Frame_qel r(1024, Repers{}, 0);
    const AccumulationJournal mid = readBack(rig, r);
    // The journal written on the way describes the whole accumulation, with its preset of 100 and
    // the summed times, so a second interruption could be recovered like the first.
    EXPECT_EQ(mid.preset, 100);
    EXPECT_EQ(mid.realTime, 70u);
    EXPECT_EQ(mid.liveTime, 67u);
    EXPECT_EQ(r.displayCounts, s.displayCounts);

    st.idle = 1, st.elapsed = 60, st.live = 58;
    c.tick();
    EXPECT_EQ(s.liveTime, 96u);
    // 4 from the journal plus 10 from the device. It is 14 and not 24 because each reading is
    // added to the base, not to the result of the reading before.
    EXPECT_EQ(s.measuredCounts[4], 14);
    EXPECT_EQ(c.indicators().remaining, "0");
    EXPECT_EQ(c.indicators().progressPermille, 1000);
    EXPECT_FALSE(fs::exists(accumulationJournalPath(rig.paths)));
    EXPECT_FALSE(c.canContinue());
}

// Saying No discards nothing: the journal turns into a spectrum in the archive, is then deleted,
// and a second box names the file. The controller's own spectrum is left alone.
TEST_F(Accumulation, ARecoveryRefusedKeepsTheJournalAsASpectrumOfTheArchive) {
    const Interrupted before;
    before.writeInto(rig);
    rig.ui.expectMessage(Answer::No);
    rig.ui.expectMessage();
    auto& c = rig.make(kEntry);
    const fs::path arch = rig.dir.path() / "ARCH";
    EXPECT_FALSE(c.offerRecovery(arch));
    EXPECT_FALSE(fs::exists(accumulationJournalPath(rig.paths)));
    ASSERT_EQ(rig.ui.messageCount(), 2);
    EXPECT_EQ(rig.ui.messages()[1].text,
              "Прерванное накопление сохранено в файле\n" + (arch / "NAKOP001.QEL").string());
    // Read back through the ordinary loader, which shows that the kept file is a complete spectrum
    // and not a renamed journal.
    const Result<Frame_qel> keptRead =
        loadQelFile(arch / "NAKOP001.QEL", Frame_qel(1024, Repers{}, 0));
    ASSERT_TRUE(keptRead.ok());
    const Frame_qel& kept = *keptRead;
    EXPECT_EQ(kept.measuredCounts, before.spectrum.displayCounts);
    EXPECT_EQ(kept.liveTime, 38u);
    EXPECT_NE(rig.spectrum().displayCounts, before.spectrum.displayCounts);
    EXPECT_FALSE(c.canContinue());
}

TEST_F(Accumulation, ANewAccumulationAfterARecoveryKeepsTheRecoveredOneInTheArchive) {
    const Interrupted before;
    before.writeInto(rig);
    rig.ui.expectMessage(Answer::Yes);
    auto& c = rig.make(kEntry);
    const fs::path arch = rig.dir.path() / "ARCH";
    ASSERT_TRUE(c.offerRecovery(arch));
    c.setExposureText("10");
    // start() begins from nothing, so the recovered counts would be lost. They go to the archive
    // first, then the journal is removed and continuing is no longer offered.
    c.start();
    EXPECT_TRUE(fs::exists(arch / "NAKOP001.QEL"));
    EXPECT_FALSE(fs::exists(accumulationJournalPath(rig.paths)));
    EXPECT_FALSE(c.canContinue());
}

TEST_F(Accumulation, AResetAfterARecoveryDropsItsJournalOnlyOnYes) {
    const Interrupted before;
    before.writeInto(rig);
    rig.ui.expectMessage(Answer::Yes);
    auto& c = rig.make(kEntry);
    ASSERT_TRUE(c.offerRecovery(rig.dir.path() / "ARCH"));
    // Answers are queued one by one, each just before the reset it belongs to. After No the
    // recovery must be untouched and can still be continued.
    rig.ui.expectMessage(Answer::No);
    c.reset();
    EXPECT_TRUE(fs::exists(accumulationJournalPath(rig.paths)));
    EXPECT_TRUE(c.canContinue());
    rig.ui.expectMessage(Answer::Yes);
    c.reset();
    EXPECT_FALSE(fs::exists(accumulationJournalPath(rig.paths)));
    EXPECT_FALSE(c.canContinue());
    // Unlike a refusal or a new start, a confirmed reset makes no copy in the archive: the user
    // has agreed to lose the data.
    EXPECT_FALSE(fs::exists(rig.dir.path() / "ARCH" / "NAKOP001.QEL"));
}

TEST_F(Accumulation, AnUnreadableJournalIsKeptAndReported) {
    // A valid first line followed by a field without a value, as a write broken off midway might
    // leave it. No question is put, since there is nothing to restore, but the file itself is
    // moved to the archive under its own extension.
    test::writeBytes(accumulationJournalPath(rig.paths), "ZEV-NAKOP-JOURNAL 1\r\npreset=");
    rig.ui.expectMessage();
    auto& c = rig.make(kEntry);
    EXPECT_FALSE(c.offerRecovery(rig.dir.path() / "ARCH"));
    ASSERT_EQ(rig.ui.messageCount(), 1);
    EXPECT_NE(rig.ui.messages()[0].text.find("NAKOP001.JRN"), std::string::npos);
    EXPECT_TRUE(fs::exists(rig.dir.path() / "ARCH" / "NAKOP001.JRN"));
}

TEST_F(Accumulation, TheExposureIsRememberedAcrossSessions) {
    // Written before the controller exists, because the exposure field is filled from the profile
    // when it is made.
    writePrivateProfileString("qeldriver", "Expoz", "36000", rig.paths.iniPath);
    {
        auto& c = rig.make(kEntry);
        EXPECT_EQ(c.exposureText(), "36000");
        c.setExposureText("500");
        c.start();
    }
    EXPECT_EQ(getPrivateProfileString("qeldriver", "Expoz", "", rig.paths.iniPath), "500");
    // The first controller is destroyed, so the second can know the 500 only from the profile.
    rig.controller.reset();
    EXPECT_EQ(rig.make(kEntry).exposureText(), "500");
}

TEST_F(Accumulation, PostedTicksAndPollsMakeTheDirectCallsAndShowOnlyWhatHasCome) {
    struct Run {
        std::vector<int> calls;
        std::vector<int32_t> counts;
        std::vector<std::string> shown;
        int misses;
    };
    // Runs the same story with direct or posted calls. Both runs have their own rig and the same
    // device states, so any difference in calls, counts or panel text comes from the posting.
    auto scenario = [](bool posted) {
        AccumulationRig rig;
        FakeDriver fake;
        auto& c = rig.make(kEntry);
        c.setPostedPolls(posted);
        auto& st = fake.state();
        Run run;
        auto step = [&](const std::function<void()>& f) {
            f();
            // Each posted step is settled before the panel is read. The direct run has its answers
            // when the call returns and skips this.
            if (posted) answerAll(c);
            run.shown.push_back(c.indicators().count + "/" + c.indicators().time);
        };
        c.setExposureText("100");
        step([&] { c.start(); });
        for (int i = 0; i < 1024; ++i)
            st.counts[i] = i % 89;
        st.idle = 0;
        st.total = 4000, st.live = 3, st.elapsed = 3;
        // Drops the calls of construction and start, so that the log begins with the first tick,
        // whose order is checked below.
        fake.clearLog();
        step([&] { c.tick(); });
        st.total = 9000, st.live = 11, st.elapsed = 12;
        rig.clock.advance(10000);  // the journal is due
        step([&] { c.tick(); });
        step([&] { c.poll(0); });
        step([&] { c.poll(0); });
        st.idle = 1;
        step([&] { c.tick(); });  // the end
        step([&] { c.tick(); });  // and its countdown
        EXPECT_EQ(c.state(), State::Idle);
        run.calls = fake.calls();
        run.counts = rig.spectrum().displayCounts;
        run.misses = c.binding().replayMisses();
        return run;
    };
    const Run direct = scenario(false);
    const Run posted = scenario(true);
    // A running tick, call by call as its code reads the device.
    const std::vector<int> firstTick{24, 25, 27, 32, 2,  32, 32, 24, 25,
                                     27, 26, 25, 27, 32, 2,  32, 32, 26};
    ASSERT_GE(direct.calls.size(), firstTick.size());
    EXPECT_EQ(std::vector<int>(direct.calls.begin(), direct.calls.begin() + 18), firstTick);
    EXPECT_TRUE(contains(direct.calls, 13)) << "the journal's stabilization model";
    EXPECT_EQ(direct.calls.back(), 15) << "the temperature of the stabilization";
    EXPECT_EQ(posted.calls, direct.calls);
    EXPECT_EQ(posted.counts, direct.counts);
    EXPECT_EQ(posted.shown, direct.shown);
    EXPECT_EQ(direct.misses, 0);
    EXPECT_EQ(posted.misses, 0);

    // A posted tick whose answers are out shows nothing new, and the next one asks nothing.
    fake.state() = test::FakeDriverState{};
    // The second part uses the fixture's own rig, on a device state just set back to its defaults
    // after the two scenarios.
    auto& c = rig.make(kEntry);
    c.setPostedPolls(true);
    c.setExposureText("100");
    c.start();
    answerAll(c);
    auto& st = fake.state();
    st.idle = 0;
    st.total = 70;
    // Makes the worker stop inside operation 25, so that the tick's answers stay incomplete for as
    // long as the test wants.
    fake.state().holdOrdinal = 25;
    // The worker reads this plain bool from its own thread, so both sides need atomic access. The
    // ordinal is set first, so that the hold does not begin without it.
    std::atomic_ref<bool>(fake.state().holding).store(true);
    fake.clearLog();
    c.tick();
    // Waits until the worker is seen inside the held call. Going on earlier would leave it to
    // chance how far the first tick had come.
    for (int i = 0; i < 60000 && !contains(fake.calls(), 25); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    c.tick();
    c.deliver();
    // Two ticks but a single idle question: the second found the first still out and posted
    // nothing. Delivering an incomplete answer left the panel at 0.
    EXPECT_EQ(occurrences(fake.calls(), 24), 1);
    EXPECT_EQ(c.indicators().count, "0");
    // Has to come before answerAll(), which would otherwise wait for a worker that cannot finish.
    std::atomic_ref<bool>(fake.state().holding).store(false);
    answerAll(c);
    EXPECT_EQ(c.indicators().count, "70");
}

// The indication timer goes on behind the question: a tick posted then was answered by the
// device before the clear, and must not bring the thrown-away counts back once it is delivered.
TEST_F(Accumulation, ATickPostedWhileTheResetQuestionIsUpDoesNotBringTheOldCountsBack) {
    auto& c = rig.make(kEntry);
    c.setPostedPolls(true);
    c.setExposureText("1000");
    c.start();
    answerAll(c);
    auto& st = fake.state();
    // Waits for the worker but does not call deliver(), unlike answerAll(). The old answers are
    // therefore in and not yet taken, which is the situation to be tested.
    auto settleDown = [&] {
        for (int i = 0; i < 60000 && c.binding().busy(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    for (int i = 0; i < 1024; ++i)
        st.counts[i] = 7;
    st.idle = 0;
    st.total = 5449, st.live = 5, st.elapsed = 5;
    // Runs while the question is on the screen: a tick is posted and answered with the old 5449
    // counts, and then the device is emptied. When Yes is given, those stale answers are still
    // waiting to be handed over.
    rig.ui.whileShown = [&] {
        c.tick();
        settleDown();
        // What the device holds once the clear has run.
        for (int i = 0; i < 1024; ++i)
            st.counts[i] = 0;
        st.total = 0, st.live = 0, st.elapsed = 0;
    };
    rig.ui.expectMessage(Answer::Yes);
    c.reset();
    rig.ui.whileShown = nullptr;
    // Hands over what is left. If the stale tick were applied here, the panel would show 5449
    // again.
    answerAll(c);
    EXPECT_EQ(c.indicators().count, "0");
    const std::string& time = c.indicators().time;
    // The time is padded with blanks on the left, so they are skipped before comparing.
    EXPECT_EQ(time.substr(time.find_first_not_of(' ')), "0");
    EXPECT_TRUE(std::all_of(rig.spectrum().measuredCounts.begin(),
                            rig.spectrum().measuredCounts.end(), [](int32_t v) { return v == 0; }));
    EXPECT_EQ(c.binding().replayMisses(), 0);
}

TEST_F(Accumulation, APostedStopMakesTheDirectCallsAndEndsTheSameWhenItsAnswersCome) {
    struct Case {
        bool running;   // the device still accumulates when Стоп comes
        int questions;  // it reports idle after this many questions
    };
    struct Run {
        std::vector<int> calls;
        std::vector<int32_t> measured;
        bool journal, timer, stoppingBeforeAnswers;
        State state;
        std::string shown;
        int misses;
    };
    auto scenario = [](bool posted, const Case& k) {
        AccumulationRig rig;
        FakeDriver fake;
        auto& c = rig.make(kEntry);
        c.setPostedPolls(posted);
        auto& st = fake.state();
        auto settleDown = [&] { answerAll(c); };
        c.setExposureText("100");
        c.start();
        settleDown();
        for (int i = 0; i < 1024; ++i)
            st.counts[i] = i % 53 + 1;
        st.idle = 0;
        st.total = 7000, st.live = 9, st.elapsed = 10;
        // A journal has to exist before the stop, or its removal could not be told from its never
        // having been written.
        rig.clock.advance(10000);  // the journal is written
        c.tick();
        settleDown();
        st.idle = k.running ? 0 : 1;
        st.idleAfterStopQuestions = k.questions;
        fake.clearLog();
        Run run;
        c.requestStop();
        // Taken before any answer is delivered: a posted stop is still under way here, while a
        // direct one has already finished.
        run.stoppingBeforeAnswers = c.stopping();
        settleDown();
        run.calls = fake.calls();
        run.measured = rig.spectrum().measuredCounts;
        run.journal = fs::exists(accumulationJournalPath(rig.paths));
        run.timer = rig.host.timerMs.has_value();
        run.state = c.state();
        run.shown = c.indicators().count + "/" + c.indicators().time;
        run.misses = c.binding().replayMisses();
        EXPECT_FALSE(c.stopping());
        return run;
    };
    // A device idle at once, one idle after three more questions, and one that was idle before the
    // stop came. In the last case no stop call goes out, the state stays Running and the journal
    // remains: the end of that exposure is left to the next tick.
    for (const Case& k : {Case{true, 0}, Case{true, 3}, Case{false, 0}}) {
        SCOPED_TRACE(testing::Message() << k.running << " " << k.questions);
        const Run direct = scenario(false, k);
        const Run posted = scenario(true, k);
        EXPECT_FALSE(direct.stoppingBeforeAnswers);
        EXPECT_EQ(posted.stoppingBeforeAnswers, true);
        EXPECT_EQ(contains(direct.calls, 22), k.running);
        if (k.running) {
            // One question for each answer that is still busy, one that finds the device idle, and
            // two outside the wait: 3 in the first case, 6 in the second.
            EXPECT_EQ(occurrences(direct.calls, 24), 2 + k.questions + 1) << "the wait for idle";
            EXPECT_EQ(direct.measured[1023], 1023 % 53 + 1);
        }
        EXPECT_EQ(direct.journal, !k.running);
        EXPECT_EQ(direct.state, k.running ? State::Idle : State::Running);
        // From here on the posted run is held against the direct one. The checks above tie the
        // direct run to fixed values, so the two cannot agree on something wrong.
        EXPECT_EQ(posted.calls, direct.calls);
        EXPECT_EQ(posted.measured, direct.measured);
        EXPECT_EQ(posted.journal, direct.journal);
        EXPECT_EQ(posted.timer, direct.timer);
        EXPECT_EQ(posted.state, direct.state);
        EXPECT_EQ(posted.shown, direct.shown);
        EXPECT_EQ(direct.misses, 0);
        EXPECT_EQ(posted.misses, 0);
    }
}

TEST_F(Accumulation, APostedStartUpMakesTheDirectCallsAndEndsTheSameWhenItsAnswersCome) {
    struct Case {
        int16_t idle;   // at start
        int questions;  // after a stop it reports idle after this many questions
        int16_t channels;
    };
    struct Run {
        std::vector<int> calls;
        std::vector<int32_t> measured;
        int32_t channels;
        bool startingBeforeAnswers, usableBeforeAnswers, usable;
        std::string shown;
        int misses;
    };
    auto scenario = [](bool posted, const Case& k) {
        AccumulationRig rig;
        FakeDriver fake;
        auto& st = fake.state();
        // The state is set before the controller is made, because the constructor already reads
        // it.
        st.idle = k.idle;
        st.idleAfterStopQuestions = k.questions;
        st.channels = k.channels;
        st.writeCount = k.channels;
        for (int i = 0; i < k.channels; ++i)
            st.counts[i] = i % 7 + 2;
        st.total = 300, st.live = 4, st.elapsed = 5;
        // Posting is switched on through make(), since setPostedPolls() on a finished controller
        // would come too late for its start-up calls.
        auto& c = rig.make(kEntry, {}, posted);
        Run run;
        run.startingBeforeAnswers = c.startingUp();
        run.usableBeforeAnswers = c.controlsEnabled();
        answerAll(c);
        EXPECT_FALSE(c.startingUp());
        run.calls = fake.calls();
        run.measured = rig.spectrum().measuredCounts;
        run.channels = rig.spectrum().channelCount;
        run.usable = c.controlsEnabled();
        run.shown = c.indicators().count + "/" + c.indicators().time;
        run.misses = c.binding().replayMisses();
        return run;
    };
    // An idle device, one found running that needs two more questions after its stop, and one with
    // 512 channels although the entry says 1024. The record has to follow the device in the last.
    for (const Case& k : {Case{1, 0, 1024}, Case{0, 2, 1024}, Case{0, 0, 512}}) {
        SCOPED_TRACE(testing::Message() << k.idle << " " << k.questions << " " << k.channels);
        const Run direct = scenario(false, k);
        const Run posted = scenario(true, k);
        EXPECT_FALSE(direct.startingBeforeAnswers);
        EXPECT_TRUE(direct.usableBeforeAnswers);
        EXPECT_TRUE(posted.startingBeforeAnswers);
        // The controls stay off until the start-up answers are in, so no command can mix its calls
        // with those of the start-up.
        EXPECT_FALSE(posted.usableBeforeAnswers);
        EXPECT_EQ(contains(direct.calls, 22), k.idle == 0);
        EXPECT_EQ(direct.channels, k.channels);
        EXPECT_EQ(posted.calls, direct.calls);
        EXPECT_EQ(posted.measured, direct.measured);
        EXPECT_EQ(posted.channels, direct.channels);
        EXPECT_EQ(posted.usable, direct.usable);
        EXPECT_TRUE(posted.usable);
        EXPECT_EQ(posted.shown, direct.shown);
        EXPECT_EQ(direct.misses, 0);
        EXPECT_EQ(posted.misses, 0);
    }
}

// Пуск (idle, and while running), Enter in the exposure field, Сброс, Продолжить and a new
// binding: posted, each hands its calls to the driver's worker and returns at once; once the
// answers have come it has made the calls of the direct command, in their order, and left the
// same state.
TEST_F(Accumulation, PostedCommandsMakeTheDirectCallsAndEndTheSameWhenTheirAnswersCome) {
    enum class Command { StartIdle, StartRunning, Exposure, Reset, Continue, Rebind };
    struct Run {
        std::vector<int> calls;
        std::vector<int32_t> display, measured;
        int32_t preset, started;
        State state;
        std::string shown;
        bool pendingBeforeAnswers, usableBeforeAnswers, journal;
        int model, misses;
    };
    auto scenario = [](bool posted, Command command) {
        AccumulationRig rig;
        FakeDriver fake;
        auto& st = fake.state();
        // Continuing needs an interrupted accumulation, so the journal is written before the
        // controller is made and accepted right after.
        if (command == Command::Continue) {
            Interrupted{}.writeInto(rig);
            rig.ui.expectMessage(Answer::Yes);
        }
        auto& c = rig.make(kEntry);
        // Set after construction, so that the start-up runs directly in both cases and just the
        // command under test is posted.
        c.setPostedPolls(posted);
        if (command == Command::Continue) {
            EXPECT_TRUE(c.offerRecovery(rig.dir.path() / "ARCH"));
        }
        for (int i = 0; i < 1024; ++i)
            st.counts[i] = i % 41 + 3;
        st.total = 6000, st.live = 7, st.elapsed = 8;
        c.setExposureText("100");
        // These three are tried on a running device. Their accumulation is started with 100, so a
        // preset of 250 afterwards must come from the command itself.
        if (command == Command::StartRunning || command == Command::Exposure ||
            command == Command::Reset) {
            c.start();
            answerAll(c);
            st.idle = 0;
        }
        c.setExposureText("250");
        st.stabilizationModel = 1;
        fake.clearLog();
        switch (command) {
            case Command::StartIdle:
            case Command::StartRunning:
                c.start();
                break;
            case Command::Exposure:
                c.applyExposure();
                break;
            case Command::Reset:
                rig.ui.expectMessage(Answer::Yes);
                c.reset();
                break;
            case Command::Continue:
                c.continueAccumulation();
                break;
            case Command::Rebind:
                c.rebind(parseDriverEntry(kEntry, 0, 0));
                break;
        }
        Run run;
        run.pendingBeforeAnswers = c.commandPending();
        run.usableBeforeAnswers = c.controlsEnabled();
        // What is typed meanwhile belongs to the next command.
        c.setExposureText("7");
        // Were the field read only when the answers arrive, the preset would come out as 7 instead
        // of 250.
        answerAll(c);
        run.calls = fake.calls();
        run.display = rig.spectrum().displayCounts;
        run.measured = rig.spectrum().measuredCounts;
        run.preset = st.lastPreset;
        run.started = st.lastStart;
        run.state = c.state();
        run.shown =
            c.indicators().count + "/" + c.indicators().time + "/" + c.indicators().remaining;
        run.journal = fs::exists(accumulationJournalPath(rig.paths));
        run.model = rig.kal.model;
        run.misses = c.binding().replayMisses();
        return run;
    };
    using V = std::vector<int>;
    // The direct run is compared with these lists, the posted run with the direct one. Reset
    // leaves the 100 of the earlier start. Continue ignores the typed 250 and sets the 60 s still
    // missing. Rebind sends no preset, which the fake shows as -1.
    const struct {
        Command command;
        V calls;
        int32_t preset;  // the device's preset afterwards
        State state;
    } cases[] = {
        {Command::StartIdle, {24, 32, 25, 27, 32, 2, 32, 32, 18, 20}, 250, State::Running},
        {Command::StartRunning, {24, 18}, 250, State::Running},
        {Command::Exposure, {18}, 250, State::Running},
        {Command::Reset, {21, 25, 27, 32, 2, 32, 32, 24, 25, 27, 26}, 100, State::Running},
        {Command::Continue,
         {24, 32, 21, 18, 20, 25, 27, 32, 2, 32, 32, 24, 25, 27, 26},
         60,
         State::Running},
        {Command::Rebind, {28, 5, 8, 9, 30, 32, 24, 25, 27, 26, 13}, -1, State::Idle},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(static_cast<int>(k.command));
        const Run direct = scenario(false, k.command);
        const Run posted = scenario(true, k.command);
        EXPECT_EQ(direct.calls, k.calls);
        EXPECT_EQ(direct.preset, k.preset);
        EXPECT_EQ(direct.state, k.state);
        EXPECT_FALSE(direct.pendingBeforeAnswers);
        EXPECT_TRUE(posted.pendingBeforeAnswers);
        // While a command is out, the controls are off, so a second one cannot be given on top of
        // it.
        EXPECT_FALSE(posted.usableBeforeAnswers);
        EXPECT_EQ(posted.calls, direct.calls);
        EXPECT_EQ(posted.display, direct.display);
        EXPECT_EQ(posted.measured, direct.measured);
        EXPECT_EQ(posted.preset, direct.preset);
        EXPECT_EQ(posted.started, direct.started);
        EXPECT_EQ(posted.state, direct.state);
        EXPECT_EQ(posted.shown, direct.shown);
        EXPECT_EQ(posted.journal, direct.journal);
        EXPECT_EQ(posted.model, direct.model);
        EXPECT_EQ(direct.misses, 0);
        EXPECT_EQ(posted.misses, 0);
    }
}

TEST_F(Accumulation, ThePanelShowsTheRemainingExposureAndTheDeadTime) {
    // Dead time is the share of real time that was not live, in percent: (50 - 49) / 50 gives 2.0
    // and (250 - 200) / 250 gives 20.0. With nothing elapsed there is no share to form and the
    // field is empty. Past the 200 s preset the remainder stops at 0 and the progress at 1000.
    struct Case {
        uint32_t elapsed, live;
        const char* remaining;
        int permille;
        const char* dead;
    };
    const Case cases[] = {{0, 0, "200", 0, ""},
                          {50, 49, "150", 250, "2.0"},
                          {199, 199, "1", 995, "0.0"},
                          {250, 200, "0", 1000, "20.0"}};
    auto& c = rig.make(kEntry);
    c.setExposureText("200");
    c.start();
    running(1024);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.elapsed);
        fake.state().elapsed = k.elapsed;
        fake.state().live = k.live;
        c.tick();
        EXPECT_EQ(c.indicators().remaining, k.remaining);
        EXPECT_EQ(c.indicators().progressPermille, k.permille);
        EXPECT_EQ(c.indicators().deadTime, k.dead);
    }
}

}  // namespace
}  // namespace zev
