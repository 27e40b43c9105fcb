// The real simulator module through the binding, the accumulation controller, the peak engine and
// the stabilization, in a workspace made from the program's default one.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "acquisition/accumulation_controller.h"
#include "acquisition_fixture.h"
#include "peaks/pic_qel.h"
#include "peaks/smoothing.h"
#include "spectrum/frame_qel.h"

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
        "scenario = cs137\r\nspeed = 1000\r\nseed = 11\r\ntemperature = 26\r\n"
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

TEST(SimulatorIntegration, ChannelSettingOfTheEntryReachesTheDevice) {
    SimulatorRig rig("speed = 1000\r\n");
    const DriverEntry entry = parseDriverEntry(kSimulatorEntry, 2, 0);
    AccumulationContext ctx{rig.document,  rig.kal, rig.stabilization, rig.filter, rig.dose,
                            rig.speaker,   rig.ui,  rig.clock,         rig.host,   rig.paths,
                            rig.driverDirs};
    AccumulationController c(ctx, {}, entry);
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
