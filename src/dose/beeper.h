#pragma once
// The dose-rate alarm: stepped by a periodic tick of about 18.2 Hz (55 ms) while the dose-rate
// window is open, it sounds the speaker AlarmLevel times per 18-tick cycle (about one second),
// each beep 2 ticks at 1000 Hz with 2 ticks of silence between.
#include <cstdint>

#include "dose/dose_state.h"
#include "dose/speaker.h"

namespace zev {

class Beeper {
  public:
    static constexpr int kCycleTicks = 18;
    static constexpr int32_t kAlarmToneHz = 1000;

    Beeper(Speaker& speaker, const DoseState& state) : speaker_(speaker), state_(state) {}

    // Hooks the beeper into the periodic tick; the tick counter keeps its position.
    void install() { installed_ = true; }
    void remove() { installed_ = false; }
    bool installed() const { return installed_; }

    // One periodic tick; nothing happens while the beeper is not installed.
    void tick();

    void speakerOff() { speaker_.off(); }
    Speaker& speaker() { return speaker_; }
    uint8_t tickCounter() const { return counter_; }

  private:
    Speaker& speaker_;
    const DoseState& state_;
    bool installed_ = false;
    uint8_t counter_ = 0;
};

}  // namespace zev
