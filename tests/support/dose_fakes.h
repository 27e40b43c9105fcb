#pragma once
// Test doubles for the dose meter: a driver whose channels answer from functions, a battery
// poll recorder, and a speaker that remembers whether it sounds and counts its beeps.
#include <cstdint>
#include <functional>
#include <vector>

#include "dose/dose_device.h"
#include "dose/speaker.h"

namespace zev::test {

class FakeDoseDevice : public DoseDevice {
  public:
    std::function<double()> channelI = [] { return -1.0; };
    std::function<double()> channelII = [] { return -1.0; };
    int enableCalls = 0, readsI = 0, readsII = 0, temperatureCalls = 0;

    int32_t enableDoseChannels(int32_t on) override {
        ++enableCalls;
        lastEnable = on;
        return 0;
    }
    double readChannelI(int32_t) override {
        ++readsI;
        return channelI();
    }
    double readChannelII(int32_t) override {
        ++readsII;
        return channelII();
    }
    double readTemperature() override {
        ++temperatureCalls;
        return 20.0;
    }
    int32_t lastEnable = -1;
};

class FakeBattery : public BatteryPollRequester {
  public:
    void requestBatteryPoll(bool highDose) override { requests.push_back(highDose); }
    std::vector<bool> requests;
};

class FakeSpeaker : public Speaker {
  public:
    void tone(double hz) override {
        // A tone after silence starts a beep.
        if (!sounding) ++beeps;
        sounding = true;
        lastHz = hz;
        ++toneCalls;
    }
    void off() override {
        sounding = false;
        ++offCalls;
    }
    bool sounding = false;
    double lastHz = 0.0;
    int toneCalls = 0, offCalls = 0, beeps = 0;
};

}  // namespace zev::test
