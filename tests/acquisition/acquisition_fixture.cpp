/*
 * Gives acquisition tests an accumulation controller that runs on stepped time. The driver wrapper
 * opens the scriptable module and resets its state. The rig constructors fill in paths,
 * environment and driver folders, which make() then hands to a new controller. The controller's
 * waits come back into advance(), and runToIdle() plays the timers against the same clock until
 * the controller is idle.
 */
#include "acquisition_fixture.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "spectrum/spectrum_record.h"

namespace zev::test {

namespace fs = std::filesystem;

fs::path FakeDriver::path() {
    return ZEV_FAKE_DRIVER;
}

FakeDriver::FakeDriver() {
    handle_ = dlopen(ZEV_FAKE_DRIVER, RTLD_NOW | RTLD_LOCAL);
    if (!handle_) throw std::runtime_error(dlerror());
    auto get = reinterpret_cast<FakeDriverState* (*)()>(dlsym(handle_, "fake_driver_state"));
    if (!get) throw std::runtime_error("fake_driver_state missing");
    // The module can stay loaded from one test to the next, so answers and log entries left in it
    // are cleared before use.
    state_ = get();
    *state_ = FakeDriverState{};
}

FakeDriver::~FakeDriver() {
    if (handle_) dlclose(handle_);
}

std::vector<int> FakeDriver::calls() const {
    return std::vector<int>(state_->log, state_->log + state_->logCount);
}

AccumulationRig::AccumulationRig() {
    // A valid efficiency-calibration file, so keeping the measured copy shows nothing.
    writeBytes(dir.path() / "AKPROB.REP", "1\r\n3\r\n1\r\n2\r\n3\r\n");
    paths = Paths::fromWorkspace(dir.path());
    env.defaultChannelCount = 1024;
    env.akprobRep = paths.akprobRep;
    env.ui = &ui;
    env.clock = &clock;
    document.open();
    // Stabilization off unless a test switches it on: most tests are about the controller.
    kal.enabled = 0;
    filter.smoothAfterAccumulation = 0;
    stabilization.stabIni = paths.stabIniPath;
    driverDirs = {FakeDriver::path().parent_path()};
}

AccumulationController& AccumulationRig::make(const std::string& entryText,
                                              AccumulationSettings settings, bool postedStartUp) {
    const DriverEntry entry = parseDriverEntry(entryText, 0, 0);
    AccumulationContext ctx{document, kal,   stabilization, filter, dose,      speaker,
                            ui,       clock, host,          paths,  driverDirs};
    // A second call destroys the earlier controller once the new one is built, so references
    // returned before then dangle.
    controller = std::make_unique<AccumulationController>(ctx, settings, entry, postedStartUp);
    controller->pause = [this](int ms) { advance(ms); };
    // Read only here, so a test has to set callTimeout before make().
    if (callTimeout) controller->binding().setCallTimeout(*callTimeout);
    return *controller;
}

SimulatorRig::SimulatorRig(const std::string& scenario) : simulatorClock(builtSimulatorModule()) {
    std::string why;
    if (!prepareWorkspace(dir.path(), fs::path(ZEV_SOURCE_RESOURCES) / "workspace", &why))
        throw std::runtime_error(why);
    writeBytes(dir.path() / "simulator.ini", scenario + "\r\nclock = manual\r\n");
    onAdvance = [this](int64_t ms) { simulatorClock.advance(ms); };
    callTimeout = kSteppedCallTimeout;
    paths = Paths::fromWorkspace(dir.path());
    env.akprobRep = paths.akprobRep;
    // The new object also replaces the enabled = 0 set by the base constructor, and spectrum has
    // to be set after this assignment.
    kal = Kal_qel(paths.defaultReperFile, paths.defaultPolyFile, 1024);
    kal.spectrum = document.getRecord();
    stabilization.stabIni = paths.stabIniPath;
    filter.smoothAfterAccumulation = 1;
    host.onSmooth = [this] { smoothCounts(spectrum().displayCounts, peakEnv.smoothing); };
    driverDirs = programDriverDirs();
}

void SimulatorRig::runToIdle(AccumulationController& c, const std::function<void()>& every,
                             int64_t everyMs) {
    // Far more steps than any test's exposure needs.
    constexpr int kMaxSteps = 2'000'000;
    constexpr int64_t kIdleTimerMs = 1000;
    int64_t nextTick = clock.ms + host.timerMs.value_or(kIdleTimerMs);
    int64_t nextEvery = clock.ms + everyMs;
    // Running out of steps ends the loop without an error, so the caller has to check the state.
    for (int step = 0; step < kMaxSteps && c.state() != AccumulationController::State::Idle;
         ++step) {
        const int64_t due = every ? std::min(nextTick, nextEvery) : nextTick;
        // A tick may itself pass time through pause and leave the due time behind the clock; it is
        // then handled at once.
        if (due > clock.ms) advance(due - clock.ms);
        if (clock.ms >= nextTick) {
            c.tick();
            // A timer started again counts its period from now.
            nextTick = clock.ms + host.timerMs.value_or(kIdleTimerMs);
        }
        if (every && clock.ms >= nextEvery) {
            every();
            // Counts from the due time, so missed periods are made up one per pass: with everyMs
            // 100, due at 1000 and the clock at 1250, the calls for 1000, 1100 and 1200 follow
            // without time passing.
            nextEvery += everyMs;
        }
    }
}

}  // namespace zev::test
