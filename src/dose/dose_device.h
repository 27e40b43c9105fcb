#pragma once
// What the dose-rate measurement needs from the spectrometer driver module. The acquisition
// subsystem adapts its driver binding to this; tests drive the measurement with a fake.
#include <cstdint>
#include <functional>
#include <string>

namespace zev {

class DoseDevice {
  public:
    virtual ~DoseDevice() = default;

    // Switches the dose channels on (called once with 1 when the window is set up); the result
    // is not used, and a device that reads ahead may hand the call over without waiting.
    virtual int32_t enableDoseChannels(int32_t on) = 0;
    // Raw channel I / channel II value (called with 0); negative when no new reading is ready.
    virtual double readChannelI(int32_t arg) = 0;
    virtual double readChannelII(int32_t arg) = 0;
    // Detector temperature, asked for after a long exposure on channel I; the result is not used.
    virtual double readTemperature() = 0;

    // A device may read ahead on a thread of its own, so that the window's tick never waits:
    // postReading() hands over the channel (DoseState::kChannelI or kChannelII) the next tick
    // reads and says whether the device took it; postedReading() tells whether its answer has
    // come; withPostedReading() runs the tick with that answer in place of the reading. The
    // default reads at once.
    enum class PostedReading { None, Waiting, Answered, Stalled };
    virtual bool postReading(uint8_t channel) {
        (void)channel;
        return false;
    }
    virtual PostedReading postedReading() { return PostedReading::None; }
    virtual void withPostedReading(const std::function<void()>& tick) { tick(); }
    // What is wrong with the device (its own words), empty while it answers sanely.
    virtual std::string fault() const { return {}; }
};

// The dose window's request to the accumulation panel to poll the spectrometer battery:
// highDose is true when the request comes while on channel II.
class BatteryPollRequester {
  public:
    virtual ~BatteryPollRequester() = default;
    virtual void requestBatteryPoll(bool highDose) = 0;
};

}  // namespace zev
