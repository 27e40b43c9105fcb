// Many simulated hours against the simulator on a stepped clock: repeated exposures through the
// accumulation controller, the battery and temperature poll, and a continuous dose-rate
// measurement on the same binding. Any message box (a failed stabilization, a battery warning, a
// dose field error) fails the test; the heap must not grow once the dose protocol is full.
#include <gtest/gtest.h>
#include <malloc.h>

#include "acquisition/accumulation_controller.h"
#include "acquisition_fixture.h"
#include "dose/beeper.h"
#include "dose/dose_measurement.h"
#include "spectrum/spectrum_record.h"

namespace zev {
namespace {

size_t heapInUse() {
    return mallinfo2().uordblks;
}

TEST(Soak, HoursOfExposuresAndDoseReadingsWithoutFailureOrGrowth) {
    // Ten simulated seconds per second of the program's clock: an indication tick reads ten
    // seconds of accumulation, a dose tick one gate of the dose channels.
    test::SimulatorRig rig(
        "scenario = cs137\r\nspeed = 10\r\nseed = 5\r\ntemperature_swing = 3\r\n"
        "temperature_period = 7200\r\n");
    auto& c = rig.make(test::kSimulatorEntry);
    ASSERT_TRUE(c.bound());

    Beeper beeper(rig.speaker, rig.dose);
    DoseMeasurement dose(rig.dose, c.doseDevice(), c, beeper, rig.ui, rig.clock, rig.paths.iniPath);
    // Whole strings, not literals: GCC 12 warns of a false overlap in the literal assignment here.
    dose.fields.exposure = std::string("1");
    dose.fields.windowLength = std::string("5");
    dose.continuousClicked(true);
    ASSERT_TRUE(dose.running());

    // Four hours of exposures, and a dose list that has been full for most of them.
    constexpr int kExposures = 24;
    int ticks = 0;
    size_t baseline = 0;
    uint32_t minLive = UINT32_MAX;
    for (int exposure = 0; exposure < kExposures; ++exposure) {
        c.setExposureText("600");
        c.start();
        ASSERT_EQ(c.state(), AccumulationController::State::Running);
        // The dose timer of 100 ms, and the panel's battery and temperature poll every 10 s.
        rig.runToIdle(c, [&] {
            ASSERT_EQ(dose.tick(), DoseMeasurement::TickResult::Running);
            beeper.tick();
            if (++ticks % 100 == 0) c.poll(0);
        });
        ASSERT_EQ(c.state(), AccumulationController::State::Idle);
        minLive = std::min(minLive, rig.spectrum().liveTime);
        ASSERT_GT(rig.spectrum().integral, 100000u);
        ASSERT_EQ(rig.ui.messageCount(), 0) << "exposure " << exposure;
        if (!baseline && dose.lines().size() >= DoseMeasurement::kMaxLines) baseline = heapInUse();
    }
    dose.close();

    EXPECT_EQ(rig.ui.messageCount(), 0);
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
