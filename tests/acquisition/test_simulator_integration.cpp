// The real simulator module through the binding, the accumulation controller, the peak engine and
// the stabilization, in a workspace made from the program's default one.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "acquisition/accumulation_controller.h"
#include "acquisition_fixture.h"
#include "peaks/peak_engine.h"
#include "peaks/smoothing.h"
#include "platform/atomic_file.h"
#include "spectrum/spectrum_record.h"

namespace zev {
namespace {

namespace fs = std::filesystem;
using State = AccumulationController::State;
using test::kSimulatorEntry;
using test::SimulatorRig;

TEST(SimulatorIntegration, Cs137ExposureIsFoundAtItsEnergyAfterStabilization) {
    // Six degrees above the calibration temperature the gain is 1.2 % low: without the
    // stabilization the Cs-137 line would read 0.654 MeV.
    SimulatorRig rig(
        "scenario = cs137\r\nspeed = 10\r\nseed = 11\r\ntemperature = 26\r\n"
        "temperature_swing = 0\r\n");
    auto& c = rig.make(kSimulatorEntry);
    ASSERT_TRUE(c.bound());
    EXPECT_TRUE(c.doseWindowCommandEnabled());
    c.setExposureText("60");
    c.start();
    EXPECT_EQ(c.state(), State::Running);
    rig.runToIdle(c);
    ASSERT_EQ(c.state(), State::Idle);
    EXPECT_EQ(rig.ui.messageCount(), 0);  // the stabilization succeeded
    EXPECT_EQ(rig.host.smoothings, 1);

    const Frame_qel& s = rig.spectrum();
    ASSERT_EQ(s.channelCount, 1024);
    EXPECT_GE(s.liveTime, 58u);
    EXPECT_LE(s.liveTime, 60u);
    uint64_t measured = 0;
    for (int32_t v : s.measuredCounts)
        measured += static_cast<uint64_t>(v);
    EXPECT_EQ(s.integral, measured);
    EXPECT_GT(s.integral, 40000u);
    EXPECT_EQ(c.indicators().count, std::to_string(s.integral));

    // The scale follows the pulser: every calibration point moved by the gain.
    const double gain = 1 - 0.002 * 6;
    EXPECT_NEAR(s.points.at(1).channel, 169.219 * gain, 0.7);

    Frame_qel copy = s;
    TPicList peaks;
    Pic_qel engine(copy, peaks, rig.peakEnv);
    ASSERT_GT(engine.search(), 0);
    const TPic* cs = nullptr;
    for (const TPic& p : peaks.records())
        if (std::abs(p.energy - 0.662) < 0.03) cs = &p;
    ASSERT_NE(cs, nullptr);
    EXPECT_NEAR(cs->energy, 0.6617, 0.004);
    EXPECT_NEAR(cs->resolution, 8.0, 1.0);
    // The last peak is the pulser in the reference zone.
    const TPic& pulser = peaks.at(peaks.count() - 1);
    EXPECT_NEAR(pulser.channel, 715 * gain, 3);
    EXPECT_NEAR(pulser.countRate, 45, 5);
}

TEST(SimulatorIntegration, AnAccumulationKilledMidwayIsRecoveredFromItsJournalAndContinued) {
    // No dead time, so live and real time agree and the total live time must reach the preset.
    // Four simulated seconds per second of the program's clock.
    SimulatorRig rig(
        "scenario = cs137\r\nspeed = 4\r\nseed = 3\r\ndead_time_us = 0\r\ntemperature = 20\r\n"
        "temperature_swing = 0\r\n");
    // The stabilization after the end is not what is checked here.
    rig.kal.enabled = 0;
    const fs::path journal = accumulationJournalPath(rig.paths);
    constexpr int32_t kPreset = 8000;
    // The program is killed after this many seconds of its clock, midway through the exposure;
    // the journal is due every tenth.
    constexpr int kSecondsBeforeKill = 300;

    int midway[2];
    ASSERT_EQ(pipe(midway), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The program at work, one second of its clock per loop. Midway it says so and waits to
        // be killed; an accumulation that ended before that fails the test.
        close(midway[0]);
        auto& c = rig.make(kSimulatorEntry);
        c.setExposureText(std::to_string(kPreset));
        c.start();
        for (int i = 0; i < kSecondsBeforeKill && c.state() == State::Running; ++i) {
            rig.advance(1000);
            c.tick();
        }
        if (c.state() != State::Running) _exit(3);
        const char reached = 1;
        if (write(midway[1], &reached, 1) != 1) _exit(4);
        for (;;)
            pause();
    }
    close(midway[1]);
    char reached = 0;
    const ssize_t got = read(midway[0], &reached, 1);
    close(midway[0]);
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_EQ(got, 1) << "the accumulation ended before it was killed";
    ASSERT_TRUE(WIFSIGNALED(status));
    // The last journal is the one on disk after the kill, whole.
    const auto onDisk = readFileBytes(journal);
    ASSERT_TRUE(onDisk) << "no journal was written";
    AccumulationJournal expected;
    Frame_qel expectedSpectrum(1024, Repers{}, 0);
    ASSERT_EQ(readJournal(*onDisk, expected, expectedSpectrum), LoadStatus::Ok);
    EXPECT_EQ(expected.realTime, 4u * kSecondsBeforeKill);
    EXPECT_EQ(expected.liveTime, expected.realTime);
    EXPECT_EQ(expected.preset, kPreset);

    // The program started again.
    rig.ui.expectMessage(Answer::Yes);
    auto& c = rig.make(kSimulatorEntry);
    EXPECT_EQ(c.exposureText(), std::to_string(kPreset));
    ASSERT_TRUE(c.offerRecovery(rig.dir.path() / "ARCH"));
    const Frame_qel& s = rig.spectrum();
    EXPECT_EQ(s.displayCounts, expectedSpectrum.displayCounts);
    EXPECT_EQ(s.measuredCounts, expectedSpectrum.displayCounts);
    EXPECT_EQ(s.liveTime, expected.liveTime);
    EXPECT_EQ(s.stamp.textBytes(), expectedSpectrum.stamp.textBytes());

    ASSERT_TRUE(c.canContinue());
    c.continueAccumulation();
    rig.runToIdle(c);
    ASSERT_EQ(c.state(), State::Idle);
    // The real time reached the preset exactly. The device counts whole seconds of a
    // real-valued live time, so each of the two parts may lose the fraction of its last second.
    EXPECT_EQ(c.indicators().remaining, "0");
    EXPECT_EQ(c.indicators().progressPermille, 1000);
    EXPECT_GE(s.liveTime + 2, static_cast<uint32_t>(kPreset));
    EXPECT_LE(s.liveTime, static_cast<uint32_t>(kPreset));
    uint64_t grown = 0;
    for (size_t i = 0; i < s.measuredCounts.size(); ++i) {
        ASSERT_GE(s.measuredCounts[i], expectedSpectrum.displayCounts[i]) << i;
        grown += static_cast<uint64_t>(s.measuredCounts[i] - expectedSpectrum.displayCounts[i]);
    }
    EXPECT_GT(grown, 0u);
    EXPECT_FALSE(fs::exists(journal));
}

TEST(SimulatorIntegration, OnItsManualClockTheDeviceMovesOnlyWhenTheClockIsAdvanced) {
    SimulatorRig rig("scenario = background\r\nspeed = 3\r\n");
    auto& c = rig.make(kSimulatorEntry);
    ASSERT_TRUE(c.bound());
    Nak_qel& device = c.binding();
    device.start(1000);
    struct Step {
        int64_t ms;        // the clock advanced by this much
        uint32_t elapsed;  // the device's elapsed seconds after it, at three per second
    };
    const Step steps[] = {{0, 0}, {1000, 3}, {-5000, 3}, {500, 4}, {500, 6}, {100000, 306}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.ms);
        rig.simulatorClock.advance(step.ms);
        // However long the machine takes between the calls, the device's time stands.
        for (int call = 0; call < 3; ++call)
            EXPECT_EQ(device.elapsedTime(), step.elapsed);
    }
    rig.simulatorClock.advance(1'000'000);
    EXPECT_TRUE(device.idle());
    EXPECT_EQ(device.elapsedTime(), 1000u);
}

TEST(SimulatorIntegration, ChannelSettingOfTheEntryReachesTheDevice) {
    SimulatorRig rig("speed = 1000\r\n");
    const DriverEntry entry = parseDriverEntry(kSimulatorEntry, 2, 0);
    AccumulationContext ctx{rig.document,  rig.kal, rig.stabilization, rig.filter, rig.dose,
                            rig.speaker,   rig.ui,  rig.clock,         rig.host,   rig.paths,
                            rig.driverDirs};
    AccumulationController c(ctx, {}, entry);
    c.binding().setCallTimeout(test::kSteppedCallTimeout);
    ASSERT_TRUE(c.bound());
    EXPECT_EQ(c.binding().channelCount(), 2048);
    EXPECT_EQ(rig.spectrum().channelCount, 2048);
}

TEST(SimulatorIntegration, AModuleWithoutOrdinal17IsNotBound) {
    test::FakeDriver fake;
    fake.state().missingOrdinal = 17;
    test::AccumulationRig rig;
    rig.ui.expectMessage();
    auto& c = rig.make("libzev_fake_driver.so[1024:0,");
    EXPECT_FALSE(c.bound());
    ASSERT_EQ(rig.ui.messageCount(), 1);
    EXPECT_EQ(rig.ui.messages()[0].text,
              "Отсутствует или некорректно установлен модуль\n    libzev_fake_driver.so");
    EXPECT_EQ(rig.ui.messages()[0].caption, "QEL");
}

}  // namespace
}  // namespace zev
