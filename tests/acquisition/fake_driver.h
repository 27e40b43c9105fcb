#pragma once
// A scriptable driver module for the binding and controller tests: every answer comes from this
// state, every call is logged by ordinal. The test reaches the module's state through
// fake_driver_state() after opening the same library itself. Loaded by the program instead, it
// takes its faults from fake_driver.ini in the workspace ("key = value" lines: channels, idle,
// doseI, doseII, battery, temperature, holdOrdinal, holdMs, idleAfterStopQuestions), to look at
// a faulty device in the real window.
#include <atomic>
#include <cstdint>

namespace zev::test {

struct FakeDriverState {
    static constexpr int kMaxLog = 4096;
    static constexpr int kMaxChannels = 16384;

    int missingOrdinal = 0;     // the lookup of this ordinal answers NULL
    int16_t channels = 1024;    // answer of 32
    int32_t writeCount = 1024;  // values ordinal 2 writes (it is given no length)
    int32_t counts[kMaxChannels] = {};
    int32_t rate = 0;
    int16_t idle = 1;
    int16_t doseAvailable = 1;
    int16_t stabilizationModel = 0;
    double temperature = 20.0;
    double battery = 7.0;
    double doseI = -1, doseII = -1;
    uint32_t total = 0, elapsed = 0, live = 0;
    // After ordinal 22 the device reports idle only after this many questions (24); -1 never.
    int idleAfterStopQuestions = 0;
    // A call of this ordinal does not return while `holding` is set (through std::atomic_ref,
    // from another thread): a device that hangs.
    int holdOrdinal = 0;
    bool holding = false;
    // A call of holdOrdinal sleeps this long (ms) each time, held or not: a slow device.
    int holdMs = 0;
    int questionsSinceStop = -1;

    int32_t lastPreset = -1, lastStart = -1, lastChannels = -1, lastInterface = -1, lastFlag = -1,
            lastConfigure[2] = {-1, -1};
    int log[kMaxLog] = {};
    int logCount = 0;
    const char* workspace = nullptr;
};

}  // namespace zev::test

extern "C" zev::test::FakeDriverState* fake_driver_state();
