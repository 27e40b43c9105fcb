#pragma once
// Time from outside, so controllers driven by ticks can be stepped in tests without waiting.
#include <chrono>
#include <cstdint>
#include <ctime>

namespace zev {

class Clock {
  public:
    virtual ~Clock() = default;
    // Monotonic milliseconds (never jumps at midnight or when the wall clock is set).
    virtual int64_t monotonicMs() const = 0;
    // Calendar time for time stamps.
    virtual std::time_t wallTime() const = 0;
};

class SystemClock : public Clock {
  public:
    int64_t monotonicMs() const override {
        using namespace std::chrono;
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    }
    std::time_t wallTime() const override { return std::time(nullptr); }
};

// For tests. It starts on 14 November 2023 at 22:13:20 UTC: a two-digit day of the month in every
// zone, so a stamp written and read back keeps its bytes.
class ManualClock : public Clock {
  public:
    int64_t monotonicMs() const override { return ms; }
    std::time_t wallTime() const override { return wall; }
    void advance(int64_t deltaMs) {
        ms += deltaMs;
        wall += deltaMs / 1000;
    }
    int64_t ms = 0;
    std::time_t wall = 1700000000;
};

}  // namespace zev
