/*
 * Turns the shared alarm level into beeps by stepping a counter through a fixed cycle.
 */
#include "dose/beeper.h"

namespace zev {

std::optional<uint16_t> toneDivisor(int32_t hz) {
    // A lower frequency would need a divisor over 16 bits, and zero must not reach the division.
    if (hz < 19) return std::nullopt;
    return static_cast<uint16_t>(kTimerClockHz / hz);
}

void playTone(Speaker& speaker, int32_t hz) {
    const auto divisor = toneDivisor(hz);
    if (!divisor) return;
    speaker.tone(static_cast<double>(kTimerClockHz) / *divisor);
}

void Beeper::tick() {
    if (!installed_) return;
    if (!state_.SoundOn) {
        speaker_.off();
        return;
    }
    if (counter_ % 2 == 0) {
        // Signed arithmetic: level 0 gives -1, so nothing sounds.
        const int v = counter_ / 2;
        // Level 3 gives 5: slots 0, 2 and 4 sound, which are ticks 0-1, 4-5 and 8-9.
        const int beepSlots = 2 * static_cast<int>(state_.AlarmLevel) - 1;
        if (v < beepSlots && v % 2 == 0)
            playTone(speaker_, kAlarmToneHz);
        else
            speaker_.off();
    }
    ++counter_;
    if (counter_ > kCycleTicks - 1) counter_ = 0;
}

}  // namespace zev
