#pragma once
// What the dose-rate measurement needs from the spectrometer driver module. The acquisition
// subsystem adapts its driver binding to this; tests drive the measurement with a fake.
#include <cstdint>

namespace zev {

class DoseDevice {
  public:
    virtual ~DoseDevice() = default;

    // Switches the dose channels on (called once with 1 when the window is set up); the result
    // is not used.
    virtual int32_t enableDoseChannels(int32_t on) = 0;
    // Raw channel I / channel II value (called with 0); negative when no new reading is ready.
    virtual double readChannelI(int32_t arg) = 0;
    virtual double readChannelII(int32_t arg) = 0;
    // Detector temperature, asked for after a long exposure on channel I; the result is not used.
    virtual double readTemperature() = 0;
};

// The dose window's request to the accumulation panel to poll the spectrometer battery:
// highDose is true when the request comes while on channel II.
class BatteryPollRequester {
  public:
    virtual ~BatteryPollRequester() = default;
    virtual void requestBatteryPoll(bool highDose) = 0;
};

}  // namespace zev
