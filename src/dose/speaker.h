#pragma once
// The PC-speaker stand-in. The system programs the interval timer (1193180 Hz) with an integer
// divisor, so the tone that sounds is 1193180 / divisor Hz; `playTone` applies that rule and
// hands the resulting frequency to the speaker.
#include <cstdint>
#include <optional>

namespace zev {

class Speaker {
  public:
    virtual ~Speaker() = default;
    // A square wave of `hz` until off(). Repeated calls with the same state are harmless.
    virtual void tone(double hz) = 0;
    virtual void off() = 0;
};

inline constexpr int32_t kTimerClockHz = 1193180;

// The timer divisor for a tone of `hz`; none below 19 Hz, where it would not fit 16 bits.
std::optional<uint16_t> toneDivisor(int32_t hz);

// A tone of `hz` through the timer divisor rule; a tone below 19 Hz is ignored.
void playTone(Speaker& speaker, int32_t hz);

}  // namespace zev
