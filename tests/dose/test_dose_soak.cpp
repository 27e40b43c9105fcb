// Hours of a high dose rate on a stepped clock: the dose-rate measurement runs against the
// simulator module through the accumulation panel's driver binding, switching channels as the
// source approaches and recedes, raising alarms and asking the panel for battery polls.
#include <gtest/gtest.h>
#include <malloc.h>

#include <memory>

#include "acquisition/accumulation_controller.h"
#include "acquisition/driver_entry.h"
#include "calibration/energy_calibration.h"
#include "calibration/stabilization.h"
#include "dose/beeper.h"
#include "dose/dose_measurement.h"
#include "peaks/peak_engine.h"
#include "peaks/smoothing.h"
#include "platform/atomic_file.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "spectrum/spectrum_document.h"
#include "spectrum/spectrum_env.h"
#include "support/dose_fakes.h"
#include "support/scripted_interaction.h"
#include "support/simulator_clock.h"
#include "support/temp_dir.h"

namespace zev::test {
namespace {

class NullHost : public AccumulationHost {
  public:
    void startIndicationTimer(int64_t) override {}
    void stopIndicationTimer() override {}
    void repaintIncremental() override {}
    void smoothAccumulation() override {}
};

std::size_t heapInUse() {
    return mallinfo2().uordblks;
}

TEST(DoseSoak, HoursOfAPulsedHighDoseAgainstTheSimulator) {
    TempDir dir;
    // The device's clock moves with the program's, ten simulated seconds per second: every tick
    // of the 100 ms dose timer meets one new gate of the dose channels. The battery holds, so no
    // warning interrupts.
    ASSERT_TRUE(writeFileAtomic(dir / "simulator.ini",
                                "scenario = highdose\nspeed = 10\nseed = 11\n"
                                "battery_discharge = 0\nclock = manual\n"));
    ASSERT_TRUE(writeFileAtomic(dir / "AKPROB.REP", "1\r\n3\r\n1\r\n2\r\n3\r\n"));
    const Paths paths = Paths::fromWorkspace(dir.path());

    ScriptedInteraction ui;  // any message box fails the test
    ManualClock clock;
    SpectrumEnv env;
    env.defaultChannelCount = 1024;
    env.akprobRep = paths.akprobRep;
    env.ui = &ui;
    env.clock = &clock;
    TFrameDocument document{env};
    document.open();
    Kal_qel kal{1024};
    kal.enabled = 0;
    PeakEnv peakEnv;
    StabilizationContext stabilization{peakEnv, ReferenceZone{}, paths.stabIniPath};
    FilterSettings filter;
    filter.smoothAfterAccumulation = 0;
    DoseState dose;
    FakeSpeaker speaker;
    NullHost host;
    const std::filesystem::path module = ZEV_SIM_MODULE;
    SimulatorClock simulatorClock(module);
    AccumulationContext ctx{
        document, kal,   stabilization,         filter, dose, speaker, ui, clock,
        host,     paths, {module.parent_path()}};
    AccumulationController panel(ctx, AccumulationSettings{},
                                 parseDriverEntry(module.filename().string() + "[1024:0", 0, 0));
    const auto advance = [&](int64_t ms) {
        clock.advance(ms);
        simulatorClock.advance(ms);
    };
    panel.pause = advance;
    panel.binding().setCallTimeout(kSteppedCallTimeout);
    ASSERT_TRUE(panel.bound()) << panel.binding().error();
    ASSERT_TRUE(panel.doseWindowCommandEnabled());

    Beeper beeper(speaker, dose);
    auto dm = std::make_unique<DoseMeasurement>(dose, panel.doseDevice(), panel, beeper, ui, clock,
                                                paths.iniPath);
    dm->fields.exposure = "10";
    dm->fields.windowLength = "20";
    dm->continuousClicked(true);
    ASSERT_TRUE(dm->running());

    int toII = 0, toI = 0, maxLevel = 0;
    uint8_t channel = dose.DoseChannel;
    std::size_t heapAfterWarmUp = 0;
    // Six simulated hours (36 cycles of the source), and a dose protocol that is full for the
    // last of them.
    constexpr long kTicks = 6 * 3600;  // one simulated second each
    for (long tick = 0; tick < kTicks; ++tick) {
        advance(100);
        ASSERT_EQ(dm->tick(), DoseMeasurement::TickResult::Running);
        beeper.tick();
        if (tick % 100 == 0) panel.poll(0);  // the panel's own 10 s poll
        if (dose.DoseChannel != channel) {
            (dose.DoseChannel == DoseState::kChannelII ? toII : toI)++;
            channel = dose.DoseChannel;
        }
        maxLevel = std::max<int>(maxLevel, dose.AlarmLevel);
        if (heapAfterWarmUp == 0 && dm->lines().size() == DoseMeasurement::kMaxLines)
            heapAfterWarmUp = heapInUse();
    }

    // The source came and went many times (one cycle is ten simulated minutes).
    EXPECT_GT(toII, 20);
    EXPECT_GE(toI, toII - 1);
    EXPECT_EQ(maxLevel, 3);
    EXPECT_TRUE(dm->running());
    EXPECT_EQ(dm->lines().size(), DoseMeasurement::kMaxLines);
    EXPECT_TRUE(panel.bound());
    EXPECT_TRUE(panel.batteryVoltage().has_value());
    EXPECT_EQ(ui.messageCount(), 0);
#if !defined(__SANITIZE_ADDRESS__)
    // The protocol is full from here on: nothing may grow any more.
    ASSERT_NE(heapAfterWarmUp, 0u);
    EXPECT_LT(heapInUse(), heapAfterWarmUp + 64 * 1024);
#endif
    dm.reset();
    EXPECT_FALSE(beeper.installed());
}

}  // namespace
}  // namespace zev::test
