#pragma once
// What the acquisition tests share: a scratch workspace, the scriptable driver module, and a rig
// holding everything the accumulation controller is built on.
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "acquisition/accumulation_controller.h"
#include "calibration/energy_calibration.h"
#include "calibration/stabilization.h"
#include "dose/dose_state.h"
#include "dose/speaker.h"
#include "fake_driver.h"
#include "peaks/peak_engine.h"
#include "peaks/smoothing.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "spectrum/spectrum_document.h"
#include "spectrum/spectrum_env.h"
#include "support/scripted_interaction.h"
#include "support/simulator_clock.h"
#include "support/temp_dir.h"

namespace zev::test {

// The scriptable module, opened by the test as well so its state can be set and its call log
// read. The state is reset when this object is made.
class FakeDriver {
  public:
    FakeDriver();
    ~FakeDriver();
    FakeDriverState& state() { return *state_; }
    std::vector<int> calls() const;
    void clearLog() { state_->logCount = 0; }
    static std::filesystem::path path();

  private:
    void* handle_ = nullptr;
    FakeDriverState* state_ = nullptr;
};

class RecordingSpeaker : public Speaker {
  public:
    void tone(double hz) override {
        tones.push_back(hz);
        sounding = hz;
    }
    void off() override {
        ++offs;
        sounding.reset();
    }
    std::vector<double> tones;
    int offs = 0;
    std::optional<double> sounding;
};

class RecordingHost : public AccumulationHost {
  public:
    void startIndicationTimer(int64_t ms) override {
        periods.push_back(ms);
        timerMs = ms;
    }
    void stopIndicationTimer() override { timerMs.reset(); }
    void repaintIncremental() override { ++incrementals; }
    void smoothAccumulation() override {
        ++smoothings;
        if (onSmooth) onSmooth();
    }
    std::vector<int64_t> periods;
    std::optional<int64_t> timerMs;
    int incrementals = 0, smoothings = 0;
    std::function<void()> onSmooth;
};

// A user who can also let a timer fire while a message box is open.
class ReentrantInteraction : public ScriptedInteraction {
  public:
    Answer message(std::string_view text, std::string_view caption, Buttons buttons,
                   Icon icon) override {
        if (duringMessage) duringMessage();
        return ScriptedInteraction::message(text, caption, buttons, icon);
    }
    std::function<void()> duringMessage;
};

// Everything the accumulation controller is built on, in a scratch workspace.
struct AccumulationRig {
    AccumulationRig();

    // The controller bound to `entryText` (driver folders: the fake's and the simulator's).
    AccumulationController& make(const std::string& entryText, AccumulationSettings settings = {},
                                 bool postedStartUp = false);

    Frame_qel& spectrum() { return *document.getRecord(); }

    // Time passes for the program, and for the device when it is stepped with it. The
    // controller's waits (`pause`) pass time this way too.
    void advance(int64_t ms) {
        clock.advance(ms);
        if (onAdvance) onAdvance(ms);
    }
    std::function<void(int64_t ms)> onAdvance;
    // The binding's time-out of one module call, when a test wants its own.
    std::optional<std::chrono::milliseconds> callTimeout;

    TempDir dir;
    Paths paths;
    ReentrantInteraction ui;
    ManualClock clock;
    SpectrumEnv env;
    TFrameDocument document{env};
    Kal_qel kal{1024};
    PeakEnv peakEnv;
    StabilizationContext stabilization{peakEnv, ReferenceZone{}, {}};
    FilterSettings filter;
    DoseState dose;
    RecordingSpeaker speaker;
    RecordingHost host;
    std::vector<std::filesystem::path> driverDirs;
    std::unique_ptr<AccumulationController> controller;
};

inline const std::string kSimulatorEntry = "libzev_sim.so[1024:0,512:0,2048:0,";

// The program's default workspace with a simulator scenario of the test's choosing; the
// accumulation window smooths as the view would, and the built simulator is in the driver
// folders. The simulator runs on its manual clock, which advance() moves with the program's.
struct SimulatorRig : AccumulationRig {
    explicit SimulatorRig(const std::string& scenario);
    // Runs the program's timers on the stepped clocks until the accumulation is over: the
    // indication timer fires each time the period the controller last set has passed, and
    // `every` (a second timer, of `everyMs`) runs in between. A fixed number of steps stops a
    // hang.
    void runToIdle(AccumulationController& c, const std::function<void()>& every = {},
                   int64_t everyMs = 100);

    SimulatorClock simulatorClock;
};

}  // namespace zev::test
