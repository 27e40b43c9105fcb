/*
 * Acts as a driver module whose functions are looked up by ordinal and answer from one global
 * state. A lookup returns a function pointer; most of these functions log their ordinal first,
 * then return a field or store their argument for the test to inspect. Setting the workspace
 * overlays values from the settings file on that state. Idle and holding are accessed atomically
 * in the calls because another thread may change them meanwhile.
 */
#include "fake_driver.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

namespace {

zev::test::FakeDriverState g;
// Owns the text g.workspace points to, so that pointer is good only until the workspace is set
// again.
std::string g_workspace;

// The entry is written before any blocking, so a test can see a call that hangs. Entries beyond
// kMaxLog are dropped. After a hold is released, the call still sleeps holdMs.
void logCall(int ord) {
    if (g.logCount < zev::test::FakeDriverState::kMaxLog) g.log[g.logCount++] = ord;
    while (ord == g.holdOrdinal && std::atomic_ref<bool>(g.holding).load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (ord == g.holdOrdinal && g.holdMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(g.holdMs));
}

// The faults a program run asks for; a test sets the state itself.
void readSettings(const std::string& dir) {
    // Without the file the loop doesn't run and the state stays as the test set it.
    std::ifstream in(dir + "/fake_driver.ini");
    std::string line;
    while (std::getline(in, line)) {
        const auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string key = line.substr(0, eq);
        // Only blanks after the key are trimmed; an indented key matches nothing.
        key.erase(key.find_last_not_of(" \t") + 1);
        // strtod skips leading blanks and stops at the first character that doesn't fit: "holdMs =
        // 250" with a trailing carriage return gives 250, and text without a number gives 0.
        const double v = std::strtod(line.c_str() + eq + 1, nullptr);
        if (key == "channels") g.channels = static_cast<int16_t>(v);
        if (key == "idle") g.idle = static_cast<int16_t>(v);
        if (key == "doseI") g.doseI = v;
        if (key == "doseII") g.doseII = v;
        if (key == "battery") g.battery = v;
        if (key == "temperature") g.temperature = v;
        if (key == "holdOrdinal") g.holdOrdinal = static_cast<int>(v);
        if (key == "holdMs") g.holdMs = static_cast<int>(v);
        if (key == "idleAfterStopQuestions") g.idleAfterStopQuestions = static_cast<int>(v);
    }
}

// Copies writeCount values, capped at kMaxChannels, whatever room the caller has; the buffer at c
// must hold that many.
int32_t o2(int32_t* c) {
    logCall(2);
    std::copy_n(g.counts, std::min(g.writeCount, zev::test::FakeDriverState::kMaxChannels), c);
    return g.rate;
}
// Shared by the ordinals without a scripted answer; calls to it leave no log entry.
int32_t reserved() {
    return 0;
}
void o5(int32_t n) {
    logCall(5);
    g.lastChannels = n;
}
int32_t o6(int32_t on) {
    logCall(6);
    return on;
}
void o8(int32_t p) {
    logCall(8);
    g.lastInterface = p;
}
void o9(int32_t f) {
    logCall(9);
    g.lastFlag = f;
}
int16_t o12() {
    logCall(12);
    return g.doseAvailable;
}
int16_t o13() {
    logCall(13);
    return g.stabilizationModel;
}
double o15() {
    logCall(15);
    return g.temperature;
}
double o16() {
    logCall(16);
    return g.battery;
}
double o17(int32_t) {
    logCall(17);
    return g.doseI;
}
void o18(int32_t s) {
    logCall(18);
    g.lastPreset = s;
}
void o20(int32_t s) {
    logCall(20);
    g.lastStart = s;
}
void o21() {
    logCall(21);
}
void o22() {
    logCall(22);
    // Arms the countdown in o24; the stop itself leaves idle unchanged.
    g.questionsSinceStop = 0;
}
int16_t o24() {
    logCall(24);
    // Counts only while armed and while the limit isn't negative. With a limit of 2, the first two
    // questions after a stop get the current idle value; the third makes the count 3, sets idle to
    // 1 and disarms the countdown. With 0 the first question does so.
    if (g.questionsSinceStop >= 0 && g.idleAfterStopQuestions >= 0 &&
        ++g.questionsSinceStop > g.idleAfterStopQuestions) {
        std::atomic_ref<int16_t>(g.idle).store(1);
        g.questionsSinceStop = -1;
    }
    // A test may let the device end its accumulation from its own thread.
    return std::atomic_ref<int16_t>(g.idle).load();
}
uint32_t o25() {
    logCall(25);
    return g.total;
}
uint32_t o26() {
    logCall(26);
    return g.elapsed;
}
uint32_t o27() {
    logCall(27);
    return g.live;
}
void o28() {
    logCall(28);
}
void o30(int32_t n, int32_t z) {
    logCall(30);
    g.lastConfigure[0] = n;
    g.lastConfigure[1] = z;
}
int16_t o32() {
    logCall(32);
    return g.channels;
}
double o34(int32_t) {
    logCall(34);
    return g.doseII;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) zev::test::FakeDriverState* fake_driver_state() {
    return &g;
}

// Values in the settings file overwrite those a test set earlier; keys not in the file keep
// theirs.
extern "C" __attribute__((visibility("default"))) void zev_driver_set_workspace(const char* dir) {
    g_workspace = dir ? dir : "";
    g.workspace = g_workspace.c_str();
    readSettings(g_workspace);
}

// The pointer carries no type, so the caller must cast it back to the exact signature: 32 returns
// int16_t, 25 uint32_t and 15 double. Ordinals outside 2 to 34 give null, as does missingOrdinal,
// which is checked first.
extern "C" __attribute__((visibility("default"))) void* zev_driver_ordinal(int ord) {
    if (ord == g.missingOrdinal) return nullptr;
    switch (ord) {
        case 2:
            return reinterpret_cast<void*>(&o2);
        case 3:
        case 4:
        case 7:
        case 10:
        case 11:
        case 14:
        case 19:
        case 23:
        case 29:
        case 31:
        case 33:
            return reinterpret_cast<void*>(&reserved);
        case 5:
            return reinterpret_cast<void*>(&o5);
        case 6:
            return reinterpret_cast<void*>(&o6);
        case 8:
            return reinterpret_cast<void*>(&o8);
        case 9:
            return reinterpret_cast<void*>(&o9);
        case 12:
            return reinterpret_cast<void*>(&o12);
        case 13:
            return reinterpret_cast<void*>(&o13);
        case 15:
            return reinterpret_cast<void*>(&o15);
        case 16:
            return reinterpret_cast<void*>(&o16);
        case 17:
            return reinterpret_cast<void*>(&o17);
        case 18:
            return reinterpret_cast<void*>(&o18);
        case 20:
            return reinterpret_cast<void*>(&o20);
        case 21:
            return reinterpret_cast<void*>(&o21);
        case 22:
            return reinterpret_cast<void*>(&o22);
        case 24:
            return reinterpret_cast<void*>(&o24);
        case 25:
            return reinterpret_cast<void*>(&o25);
        case 26:
            return reinterpret_cast<void*>(&o26);
        case 27:
            return reinterpret_cast<void*>(&o27);
        case 28:
            return reinterpret_cast<void*>(&o28);
        case 30:
            return reinterpret_cast<void*>(&o30);
        case 32:
            return reinterpret_cast<void*>(&o32);
        case 34:
            return reinterpret_cast<void*>(&o34);
        default:
            return nullptr;
    }
}
