/*
 * Tests Nak_qel, which binds a driver module and calls it by ordinal, against a fake module whose
 * state and call log the tests share. A test typically creates a FakeDriver and a
 * ScriptedInteraction, binds, sets fields of the fake's state, and then compares return values,
 * logged ordinals, messages and lastFault(). Polls are handed over with post, followed with await
 * or pollState until answered, and then replayed: inside replay the ordinary getters take the
 * stored answers in order. Module calls run on a thread of their own, so tests that change the
 * fake during a call store through atomic_ref, and a log is compared only once the calls in
 * question are known to be over.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "acquisition/driver_binding.h"
#include "acquisition_fixture.h"
#include "support/monotonic_probe.h"

namespace zev {
namespace {

namespace fs = std::filesystem;
using test::FakeDriver;
using test::ScriptedInteraction;
using test::TempDir;

// The three values differ, so a bind that passed them on in the wrong places would fail the
// lastChannels, lastInterface and lastFlag checks.
const DRV_PAR kPar{2048, 7, 1};

TEST(NakQel, BindsAllOrdinalsAndSetsTheModuleUp) {
    FakeDriver fake;
    ScriptedInteraction ui;
    Nak_qel nak;
    ASSERT_TRUE(nak.bind(FakeDriver::path(), "libzev_fake_driver.so", kPar, ui, "/some/where"));
    EXPECT_TRUE(nak.bound());
    // The exact list fixes both the order of the set-up calls and that looking up the ordinals
    // calls none of them.
    EXPECT_EQ(fake.calls(), (std::vector<int>{5, 8, 9, 30}));
    EXPECT_EQ(fake.state().lastChannels, 2048);
    EXPECT_EQ(fake.state().lastInterface, 7);
    EXPECT_EQ(fake.state().lastFlag, 1);
    // The channel count is passed a second time in the configuration, followed by a 0.
    EXPECT_EQ(fake.state().lastConfigure[0], 2048);
    EXPECT_EQ(fake.state().lastConfigure[1], 0);
    EXPECT_STREQ(fake.state().workspace, "/some/where");

    // Emptied so that the exact comparison below sees only what unbind itself calls, a single
    // ordinal 28.
    fake.clearLog();
    nak.unbind();
    EXPECT_FALSE(nak.bound());
    EXPECT_EQ(fake.calls(), (std::vector<int>{28}));
}

TEST(NakQel, AnyBindingFailureShowsTheMessageAndBindsNothing) {
    TempDir dir;
    const fs::path text = dir.path() / "notalib.so";
    test::writeBytes(text, "this is not a shared library\n");
    struct Case {
        const char* what;
        fs::path path;
        int missingOrdinal;
    };
    // The first four cases fail through the path alone, so they withhold no ordinal and carry 0.
    // The last four use a loadable module that lacks one ordinal, which must be enough to refuse
    // the whole binding.
    const Case cases[] = {
        {"not found", fs::path{}, 0},
        {"missing file", dir.path() / "absent.so", 0},
        {"not a shared library", text, 0},
        {"no ordinal lookup", ZEV_NO_ENTRY_MODULE, 0},
        {"ordinal 17 missing", FakeDriver::path(), 17},
        {"ordinal 2 missing", FakeDriver::path(), 2},
        {"ordinal 34 missing", FakeDriver::path(), 34},
        {"a required-only ordinal missing", FakeDriver::path(), 33},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeDriver fake;
        // Must be set before bind, since that is when the ordinals are looked up.
        fake.state().missingOrdinal = c.missingOrdinal;
        ScriptedInteraction ui;
        ui.expectMessage();
        Nak_qel nak;
        // The message names the second argument, not the path, so its text is the same in all
        // eight cases, even where the path is empty.
        EXPECT_FALSE(nak.bind(c.path, "qeldrv.so", kPar, ui));
        EXPECT_FALSE(nak.bound());
        ASSERT_EQ(ui.messageCount(), 1);
        const auto m = ui.messages().front();
        EXPECT_EQ(m.text, "Отсутствует или некорректно установлен модуль\n    qeldrv.so");
        EXPECT_EQ(m.caption, "QEL");
        EXPECT_EQ(m.icon, Icon::Exclamation);
        // The message is the same whatever went wrong, so error() must hold something of its own
        // for telling the user or the log more.
        EXPECT_FALSE(nak.error().empty());

        // Nothing calls into a module that is not bound, and the answers are those of an idle
        // device without data.
        int32_t counts[4] = {9, 9, 9, 9};
        // Nothing is copied and the rate is 0; the 9 put in beforehand shows that the buffer is
        // left untouched rather than zeroed.
        EXPECT_EQ(nak.readSpectrum(counts), 0);
        EXPECT_EQ(counts[0], 9);
        EXPECT_TRUE(nak.idle());
        EXPECT_FALSE(nak.doseAvailable());
        EXPECT_FALSE(nak.channelCount());
        EXPECT_FALSE(nak.batteryVoltage());
        // A negative dose means that there is no reading. Zero would pass for a measured value.
        EXPECT_LT(nak.doseChannelI(0), 0);
        nak.start(10);
        nak.stop();
        nak.clear();
        // Unbinding what was never bound must be harmless: ordinal 28 is not sent.
        nak.unbind();
        // The log has not been cleared in this case, so it also shows that the failed bind made no
        // set-up call, even where only one ordinal was missing from a module that could be loaded.
        EXPECT_TRUE(fake.calls().empty());
    }
}

// readSpectrum copies the smaller of the buffer's size and the reported channel count, and nothing
// if that count is outside 4 to 16383. What the module really writes may be more than either, so
// it cannot be allowed to write into the caller's buffer directly.
TEST(NakQel, SpectrumCopyIsBoundedByBothSides) {
    FakeDriver fake;
    ScriptedInteraction ui;
    ui.allowAnyMessages();  // the impossible channel counts are device faults
    Nak_qel nak;
    ASSERT_TRUE(nak.bind(FakeDriver::path(), "fake", kPar, ui));
    auto& st = fake.state();
    // Channel i holds i + 1, so each copied value is non-zero, differs from its neighbours and
    // cannot be confused with the -7 filling.
    for (int i = 0; i < 2048; ++i)
        st.counts[i] = i + 1;
    st.rate = 321;

    struct Case {
        int16_t deviceChannels;
        int32_t written;  // what the module writes, whatever it reports
        size_t buffer;
        size_t copied;
    };
    // In the second case the module writes 2048 values but reports 1024: dest[1023] becomes 1024
    // and dest[1024] keeps its -7, although the buffer had room for it.
    const Case cases[] = {
        {2048, 2048, 1024, 1024},  // the record is shorter than the device
        {1024, 2048, 2048, 1024},  // the device reports fewer than it writes
        {512, 512, 512, 512},
        {3, 2048, 1024, 0},  // a channel count outside 4 ... 16383 is not believed
        {-5, 2048, 1024, 0},
        {16383, 16384, 1024, 1024},  // the module fills its whole scratch buffer
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.deviceChannels);
        st.channels = c.deviceChannels;
        st.writeCount = c.written;
        std::vector<int32_t> dest(c.buffer, -7);
        // The rate comes back even where the channel count is refused and no channel is copied.
        EXPECT_EQ(nak.readSpectrum(dest), 321);
        for (size_t i = 0; i < c.buffer; ++i)
            ASSERT_EQ(dest[i], i < c.copied ? static_cast<int32_t>(i + 1) : -7) << i;
    }
    // 20000 fits the 16-bit answer but lies above 16383, so it is no count. 3616 then shows that a
    // count within the range need not be a power of two.
    st.channels = 20000;
    EXPECT_FALSE(nak.channelCount());
    st.channels = 3616;
    EXPECT_EQ(nak.channelCount(), 3616);
}

TEST(NakQel, NonFiniteAnswersAreNoReading) {
    FakeDriver fake;
    ScriptedInteraction ui;
    ui.allowAnyMessages();  // and device faults
    Nak_qel nak;
    ASSERT_TRUE(nak.bind(FakeDriver::path(), "fake", kPar, ui));
    fake.state().temperature = std::numeric_limits<double>::quiet_NaN();
    fake.state().battery = std::numeric_limits<double>::infinity();
    fake.state().doseI = std::numeric_limits<double>::quiet_NaN();
    fake.state().doseII = 3.5;
    EXPECT_FALSE(nak.temperature());
    EXPECT_FALSE(nak.batteryVoltage());
    // NaN < 0 is false, so this holds only if the NaN was replaced by a negative value on the way
    // out.
    EXPECT_LT(nak.doseChannelI(0), 0);
    // A finite value passes unchanged, and the bad answer of the other dose channel does not
    // affect it.
    EXPECT_EQ(nak.doseChannelII(0), 3.5);
}

TEST(NakQel, AnImpossibleAnswerIsADeviceFaultSaidOncePerCommand) {
    // The lambdas below capture nothing, so that they convert to plain function pointers; they can
    // still use these two constants because they are constexpr.
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        void (*set)(test::FakeDriverState&);
        void (*ask)(Nak_qel&);
        const char* text;
        void (*heal)(test::FakeDriverState&);
    };
    // Each row breaks one answer, asks for it, and then mends it. 100000 in 16 bits reads as
    // 100000 - 131072 = -31072, which is the number the message must show. The mended counts 4 and
    // 16383 are the ends of the accepted range. 1e308 is finite and still a fault, so the doses
    // are checked for size too, while 1e9 passes.
    const Case cases[] = {
        {"no channels", [](auto& st) { st.channels = 0; },
         [](Nak_qel& n) { (void)n.channelCount(); }, "операция 32 ответила 0",
         [](auto& st) { st.channels = 1024; }},
        {"a wrapped 100000 channels", [](auto& st) { st.channels = int16_t(100000 - 131072); },
         [](Nak_qel& n) { (void)n.channelCount(); }, "операция 32 ответила -31072",
         [](auto& st) { st.channels = 16383; }},
        {"three channels while reading", [](auto& st) { st.channels = 3; },
         [](Nak_qel& n) {
             std::vector<int32_t> c(16);
             n.readSpectrum(c);
         },
         "операция 32 ответила 3", [](auto& st) { st.channels = 4; }},
        {"battery NaN", [](auto& st) { st.battery = kNaN; },
         [](Nak_qel& n) { (void)n.batteryVoltage(); }, "операция 16 ответила nan",
         [](auto& st) { st.battery = 4.2; }},
        {"temperature inf", [](auto& st) { st.temperature = -kInf; },
         [](Nak_qel& n) { (void)n.temperature(); }, "операция 15 ответила -inf",
         [](auto& st) { st.temperature = -40; }},
        {"dose I 1e308", [](auto& st) { st.doseI = 1e308; },
         [](Nak_qel& n) { (void)n.doseChannelI(0); }, "операция 17 ответила 1e+308",
         [](auto& st) { st.doseI = -1; }},
        {"dose II inf", [](auto& st) { st.doseII = kInf; },
         [](Nak_qel& n) { (void)n.doseChannelII(0); }, "операция 34 ответила inf",
         [](auto& st) { st.doseII = 1e9; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeDriver fake;
        ScriptedInteraction ui;
        Nak_qel nak;
        ASSERT_TRUE(nak.bind(FakeDriver::path(), "libzev_fake_driver.so", kPar, ui));
        EXPECT_EQ(nak.lastFault(), "");
        c.set(fake.state());
        // One message is announced for two questions: a second one within the same command would
        // make the count below 2.
        ui.expectMessage();
        c.ask(nak);
        c.ask(nak);  // the same command: said once
        ASSERT_EQ(ui.messageCount(), 1);
        const std::string text = std::string(
                                     "Неисправность спектрометра: модуль "
                                     "libzev_fake_driver.so, ") +
                                 c.text;
        EXPECT_EQ(ui.messages()[0].text, text);
        EXPECT_EQ(ui.messages()[0].caption, "QEL");
        EXPECT_TRUE(ui.messages()[0].icon == Icon::Exclamation);
        EXPECT_EQ(nak.lastFault(), text);
        // Starts a new command, which lifts the limit of one message; the fault itself has been
        // standing all along.
        ui.beginCommand();
        ui.expectMessage();
        c.ask(nak);  // the next command hears of it again
        EXPECT_EQ(ui.messageCount(), 2);
        // Another operation answering sanely leaves it standing; its own sane answer clears it.
        EXPECT_EQ(nak.totalCounts(), 0u);
        EXPECT_EQ(nak.lastFault(), text);
        c.heal(fake.state());
        c.ask(nak);
        EXPECT_EQ(nak.lastFault(), "");
        // Recovery is silent: the fault text goes, but no further message is shown.
        EXPECT_EQ(ui.messageCount(), 2);
    }

    // Of two standing faults the later shows, and the earlier again once the later is mended.
    {
        // The battery is asked first and the dose second, so operation 17 holds the later fault.
        FakeDriver fake;
        ScriptedInteraction ui;
        ui.allowAnyMessages();
        Nak_qel nak;
        ASSERT_TRUE(nak.bind(FakeDriver::path(), "m", kPar, ui));
        fake.state().battery = kNaN;
        fake.state().doseI = kInf;
        (void)nak.batteryVoltage();
        (void)nak.doseChannelI(0);
        EXPECT_EQ(nak.lastFault(),
                  "Неисправность спектрометра: модуль m, операция 17 ответила inf");
        fake.state().doseI = 1;
        (void)nak.doseChannelI(0);
        // The battery was not asked again in between, so the fault of operation 16 must have been
        // kept beside that of 17 and not overwritten by it.
        EXPECT_EQ(nak.lastFault(),
                  "Неисправность спектрометра: модуль m, операция 16 ответила nan");
    }

    // A dose channel with no reading ready yet answers negative: that is no fault.
    FakeDriver fake;
    ScriptedInteraction ui;
    Nak_qel nak;
    ASSERT_TRUE(nak.bind(FakeDriver::path(), "fake", kPar, ui));
    // Minus one is finite and negative, the ordinary answer for no reading, and must not be caught
    // by the check that refuses NaN and infinity.
    fake.state().doseI = -1;
    EXPECT_LT(nak.doseChannelI(0), 0);
    EXPECT_EQ(ui.messageCount(), 0);
    EXPECT_EQ(nak.lastFault(), "");
}

TEST(NakQel, APollRunsItsPlanAheadAndItsAnswersStandInForTheCallsInOrder) {
    FakeDriver fake;
    ScriptedInteraction ui;
    Nak_qel nak;
    ASSERT_TRUE(nak.bind(FakeDriver::path(), "fake", kPar, ui));
    auto& st = fake.state();
    st.idle = 0;
    st.total = 500;
    st.live = 40;
    st.elapsed = 41;
    st.channels = 8;
    st.writeCount = 8;
    for (int i = 0; i < 8; ++i)
        st.counts[i] = 10 + i;
    // The first list runs on every post. The answer to 24 then chooses the rest: the second list
    // if the device is idle, the third if it is still counting. With idle = 0 the module sees 24,
    // 2, 32, 25, 26, and with idle = 1 it sees 24, 22, 27.
    const Nak_qel::PollPlan plan{{24}, {22, 27}, {2, 32, 25, 26}};

    struct Case {
        int16_t idle;
        std::vector<int> calls;
    };
    for (const Case& c : {Case{0, {24, 2, 32, 25, 26}}, Case{1, {24, 22, 27}}}) {
        SCOPED_TRACE(c.idle);
        st.idle = c.idle;
        fake.clearLog();
        const Nak_qel::PollHandle poll = nak.post(plan);
        ASSERT_TRUE(poll);
        // The log may be compared only after this wait, because post returns before the plan has
        // run.
        ASSERT_TRUE(nak.await(poll));
        EXPECT_EQ(fake.calls(), c.calls);
    }

    // The answers are those of the moment of the poll, and the module is not asked again.
    st.idle = 0;
    st.questionsSinceStop = -1;  // the device has forgotten the stop of the case before
    const Nak_qel::PollHandle poll = nak.post(plan);
    ASSERT_TRUE(nak.await(poll));
    // Changed after the poll was answered and before it is replayed, so an answer fetched afresh
    // would show 999 or -5 in place of 500 or 13.
    st.total = 999;
    st.counts[3] = -5;
    fake.clearLog();
    std::vector<int32_t> counts(8, 0);
    nak.replay(poll, [&] {
        EXPECT_FALSE(nak.idle());
        // Takes two stored answers, 2 and 32, since reading a spectrum also asks for the channel
        // count. The four getters here thus use up the five answers of the plan.
        EXPECT_EQ(nak.readSpectrum(counts), 0);
        EXPECT_EQ(nak.totalCounts(), 500u);
        EXPECT_EQ(nak.elapsedTime(), 41u);
    });
    EXPECT_TRUE(fake.calls().empty());
    EXPECT_EQ(counts[3], 13);
    EXPECT_EQ(nak.replayMisses(), 0);

    // A call out of step goes to the module, and so does everything after it.
    nak.replay(poll, [&] {
        // The replay starts again from the first stored answer, which belongs to 24, while this
        // call needs 25. It therefore asks the module and gets the new 999. The call to idle()
        // after it goes to the module as well, although 24 is in the plan, and the two together
        // count as one miss.
        EXPECT_EQ(nak.totalCounts(), 999u);
        EXPECT_FALSE(nak.idle());
    });
    EXPECT_EQ(fake.calls(), (std::vector<int>{25, 24}));
    EXPECT_EQ(nak.replayMisses(), 1);

    // Replayed answers are checked like direct ones.
    st.channels = 2;
    // The module's answer of 2 channels is stored as it came. The message is expected from the
    // replay, where the getter checks it and returns no count.
    const Nak_qel::PollHandle bad = nak.post({{32}, {}, {}});
    ASSERT_TRUE(nak.await(bad));
    ui.expectMessage();
    nak.replay(bad, [&] { EXPECT_FALSE(nak.channelCount()); });
    EXPECT_EQ(nak.lastFault(), "Неисправность спектрометра: модуль fake, операция 32 ответила 2");
}

using test::monotonicClockIsFaked;

TEST(NakQel, AStalledCallIsReportedAndLaterCallsAnswerAtOnceUntilItReturns) {
    if (monotonicClockIsFaked())
        GTEST_SKIP() << "the monotonic clock is faked: no time-out can expire";
    FakeDriver fake;
    ScriptedInteraction ui;
    Nak_qel nak;
    ASSERT_TRUE(nak.bind(FakeDriver::path(), "libzev_fake_driver.so", kPar, ui));
    fake.state().total = 77;
    fake.state().holdOrdinal = 24;
    // Stored atomically because the module's thread reads the flag while this thread changes it.
    std::atomic_ref<bool>(fake.state().holding).store(true);
    // Shortened only after bind, so that the set-up calls are not held to 50 ms.
    nak.setCallTimeout(std::chrono::milliseconds(50));
    ui.expectMessage();
    EXPECT_TRUE(nak.idle());  // no answer: as an idle device, so nothing waits on it
    EXPECT_TRUE(nak.stalled());
    ASSERT_EQ(ui.messageCount(), 1);
    EXPECT_EQ(ui.messages()[0].text,
              "Спектрометр не отвечает: модуль libzev_fake_driver.so, "
              "операция 24 не ответила за 0.05 с");
    EXPECT_EQ(nak.lastFault(), ui.messages()[0].text);
    // Refused without reaching the module, and said only once in the command.
    fake.clearLog();
    // The device holds 77, so a 0 shows that the call was refused and not answered late.
    EXPECT_EQ(nak.totalCounts(), 0u);
    EXPECT_FALSE(nak.channelCount());
    EXPECT_TRUE(fake.calls().empty());
    EXPECT_EQ(ui.messageCount(), 1);

    // Once the module returns, the calls go through again, in their order.
    nak.setCallTimeout(std::chrono::seconds(60));
    std::atomic_ref<bool>(fake.state().holding).store(false);
    // Gives the module's thread up to 60000 sleeps of 1 ms, at least a minute, and leaves as soon
    // as the stall is over.
    for (int i = 0; i < 60000 && nak.stalled(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_FALSE(nak.stalled());
    fake.clearLog();
    EXPECT_EQ(nak.totalCounts(), 77u);
    EXPECT_EQ(nak.channelCount(), 1024);
    EXPECT_EQ(fake.calls(), (std::vector<int>{25, 32}));
}

TEST(NakQel, APostedPollThatHangsIsAStallUntilItsAnswersCome) {
    if (monotonicClockIsFaked())
        GTEST_SKIP() << "the monotonic clock is faked: no time-out can expire";
    FakeDriver fake;
    ScriptedInteraction ui;
    Nak_qel nak;
    ASSERT_TRUE(nak.bind(FakeDriver::path(), "libzev_fake_driver.so", kPar, ui));
    fake.state().holdOrdinal = 17;
    std::atomic_ref<bool>(fake.state().holding).store(true);
    // Long enough that the poll is certain to be still waiting, and no fault standing, when both
    // are checked below.
    nak.setCallTimeout(std::chrono::seconds(60));
    const Nak_qel::PollHandle poll = nak.post({{17}, {}, {}});
    ASSERT_TRUE(poll);
    EXPECT_EQ(nak.pollState(poll), Nak_qel::PollState::Waiting);
    EXPECT_EQ(nak.lastFault(), "");

    // The new limit applies to the poll already under way; nothing has to be posted again for it
    // to run out.
    nak.setCallTimeout(std::chrono::milliseconds(20));
    ui.expectMessage();
    Nak_qel::PollState state = Nak_qel::PollState::Waiting;
    // pollState answers at once and does not wait, so the loop has to ask until the limit has
    // passed.
    for (int i = 0; i < 60000 && state == Nak_qel::PollState::Waiting; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        state = nak.pollState(poll);
    }
    ASSERT_EQ(state, Nak_qel::PollState::Stalled);
    const std::string stall =
        "Спектрометр не отвечает: модуль libzev_fake_driver.so, операция 17 не ответила за "
        "0.02 с";
    EXPECT_EQ(nak.lastFault(), stall);
    ASSERT_EQ(ui.messageCount(), 1);
    EXPECT_EQ(ui.messages()[0].text, stall);
    // Nothing more is handed over, and a refused call does not rename the stall.
    EXPECT_FALSE(nak.post({{25}, {}, {}}));
    EXPECT_EQ(nak.totalCounts(), 0u);
    EXPECT_EQ(nak.lastFault(), stall);
    EXPECT_EQ(ui.messageCount(), 1);

    // The same handle stays valid through the stall: once the module returns, it goes from Stalled
    // to Answered.
    std::atomic_ref<bool>(fake.state().holding).store(false);
    for (int i = 0; i < 60000 && state != Nak_qel::PollState::Answered; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        state = nak.pollState(poll);
    }
    ASSERT_EQ(state, Nak_qel::PollState::Answered);
    // The stall clears when the late answers arrive, without a replay, and from then on post
    // accepts plans again.
    EXPECT_EQ(nak.lastFault(), "");
    EXPECT_TRUE(nak.post({{25}, {}, {}}));
}

// While a poll waits for the device to report idle, a dose reading posted behind it is answered
// between its questions; any other poll keeps its place behind the wait.
TEST(NakQel, OnlyAnOvertakingPollIsAnsweredWhileAnotherWaitsForIdle) {
    FakeDriver fake;
    ScriptedInteraction ui;
    Nak_qel nak;
    ASSERT_TRUE(nak.bind(FakeDriver::path(), "libzev_fake_driver.so", kPar, ui));
    nak.setCallTimeout(std::chrono::seconds(60));
    auto& st = fake.state();
    st.idle = 0;
    st.doseI = 0.5;
    st.total = 31;
    fake.clearLog();
    // kWaitIdle stands where an ordinal would. It repeats question 24, pausing 1 ms between
    // questions, until the device reports idle, for at most the 60 seconds set as idleWait.
    Nak_qel::PollPlan wait{{Nak_qel::kWaitIdle}, {}, {}};
    wait.idleWait = std::chrono::seconds(60);
    wait.idlePause = std::chrono::milliseconds(1);
    const Nak_qel::PollHandle stop = nak.post(wait);
    // Waits for the first question to be logged, so that the wait is under way before the other
    // two polls are posted behind it.
    for (int i = 0; i < 60000 && fake.calls().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const Nak_qel::PollHandle behind = nak.post({{25}, {}, {}});
    Nak_qel::PollPlan dose{{17}, {}, {}};
    // Without this flag the dose reading would keep its place like the poll posted before it, and
    // could not be answered while idle is 0.
    dose.overtakes = true;
    const Nak_qel::PollHandle reading = nak.post(dose);
    ASSERT_TRUE(stop && behind && reading);
    Nak_qel::PollState state = Nak_qel::PollState::Waiting;
    for (int i = 0; i < 60000 && state != Nak_qel::PollState::Answered; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        state = nak.pollState(reading);
    }
    ASSERT_EQ(state, Nak_qel::PollState::Answered);
    // The reading was posted last and is answered first. The other two must still be open, because
    // the device has not yet reported idle.
    EXPECT_EQ(nak.pollState(stop), Nak_qel::PollState::Waiting);
    EXPECT_EQ(nak.pollState(behind), Nak_qel::PollState::Waiting);
    nak.replay(reading, [&] { EXPECT_EQ(nak.doseChannelI(0), 0.5); });

    std::atomic_ref<int16_t>(st.idle).store(1);
    // Waiting for the second poll is enough: it runs only after the first has found the device
    // idle.
    ASSERT_TRUE(nak.await(behind));
    nak.replay(behind, [&] { EXPECT_EQ(nak.totalCounts(), 31u); });
    std::vector<int> calls = fake.calls();
    // The least possible log is 24, 17, 24, 25. How many more questions 24 it holds depends on
    // timing, so only its ends and the number of dose calls are checked.
    ASSERT_GE(calls.size(), 4u);
    EXPECT_EQ(calls.back(), 25);
    calls.pop_back();
    EXPECT_EQ(calls.back(), 24) << "the wait's last question, which found it idle";
    // Asked once by the poll; the replay above used the stored answer.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), 17), 1);
    EXPECT_EQ(calls.front(), 24);
    EXPECT_EQ(nak.replayMisses(), 0);
}

}  // namespace
}  // namespace zev
