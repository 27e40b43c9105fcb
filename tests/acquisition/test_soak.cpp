// Many simulated hours against the simulator in a few seconds: repeated exposures through the
// accumulation controller, the battery and temperature poll, and a continuous dose-rate
// measurement on the same binding. Any message box (a failed stabilization, a battery warning, a
// dose field error) fails the test; the heap must not grow once the dose protocol is full.
#include <gtest/gtest.h>
#include <malloc.h>

#include <chrono>
#include <thread>

#include "acquisition/accumulation_controller.h"
#include "acquisition_fixture.h"
#include "dose/beeper.h"
#include "dose/dose_measurement.h"
#include "spectrum/frame_qel.h"

namespace zev {
namespace {

size_t heapInUse() {
    return mallinfo2().uordblks;
}

TEST(Soak, HoursOfExposuresAndDoseReadingsWithoutFailureOrGrowth) {
    test::SimulatorRig rig(
        "scenario = cs137\r\nspeed = 20000\r\nseed = 5\r\ntemperature_swing = 3\r\n"
        "temperature_period = 7200\r\n");
    auto& c = rig.make(test::kSimulatorEntry);
    ASSERT_TRUE(c.bound());

    Beeper beeper(rig.speaker, rig.dose);
    DoseMeasurement dose(rig.dose, c.doseDevice(), c, beeper, rig.ui, rig.clock, rig.paths.iniPath);
    dose.fields.exposure = "1";
    dose.fields.windowLength = "5";
    dose.continuousClicked(true);
    ASSERT_TRUE(dose.running());

    // The work is fixed (enough exposures for hours of simulated time and a full dose list), so a
    // slow or loaded machine only takes longer; the wall-time cap only stops a hang.
    const auto begin = std::chrono::steady_clock::now();
    const auto cap = std::chrono::seconds(120);
    int exposures = 0, ticks = 0;
    size_t baseline = 0;
    uint32_t minLive = UINT32_MAX;
    auto done = [&] {
        return exposures * 600 >= 2 * 3600 && dose.lines().size() >= DoseMeasurement::kMaxLines &&
               exposures >= 24;
    };
    while (!done() && std::chrono::steady_clock::now() - begin < cap) {
        c.setExposureText("600");
        c.start();
        ASSERT_EQ(c.state(), AccumulationController::State::Running);
        // Ten dose ticks per indication tick, as the 100 ms dose timer gives.
        rig.runToIdle(c, [&] {
            for (int k = 0; k < 10; ++k) {
                std::this_thread::sleep_for(std::chrono::microseconds(100));
                rig.clock.advance(100);
                ASSERT_EQ(dose.tick(), DoseMeasurement::TickResult::Running);
                beeper.tick();
            }
            if (++ticks % 10 == 0) c.poll(0);
        });
        ASSERT_EQ(c.state(), AccumulationController::State::Idle);
        ++exposures;
        minLive = std::min(minLive, rig.spectrum().liveTime);
        ASSERT_GT(rig.spectrum().integral, 100000u);
        if (!baseline && dose.lines().size() >= DoseMeasurement::kMaxLines) baseline = heapInUse();
    }
    dose.close();

    EXPECT_EQ(rig.ui.messageCount(), 0);
    EXPECT_GE(exposures * 600, 2 * 3600) << exposures << " exposures";
    EXPECT_GE(minLive, 590u);
    EXPECT_TRUE(c.batteryVoltage().has_value());
    EXPECT_TRUE(c.temperature().has_value());
    EXPECT_EQ(dose.lines().size(), DoseMeasurement::kMaxLines);
    // Under a sanitizer the allocator keeps its own books and reports nothing here.
    if (baseline > 0) {
        EXPECT_LT(heapInUse(), baseline + 256 * 1024);
    }
}

}  // namespace
}  // namespace zev
