#pragma once
// Stand-ins for the dose window's GUI tests: a driver whose channels answer from functions, a
// battery poll recorder, a speaker that counts its beeps, and helpers for the settings file.
#include <QDir>
#include <QImage>
#include <QString>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "dose/dose_device.h"
#include "dose/speaker.h"

namespace zev::test {

class FakeDoseDevice : public DoseDevice {
  public:
    std::function<double()> channelI = [] { return -1.0; };
    std::function<double()> channelII = [] { return -1.0; };
    int enableCalls = 0, lastEnable = -1, readsI = 0, readsII = 0;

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
    double readTemperature() override { return 20.0; }
};

class FakeBattery : public BatteryPollRequester {
  public:
    void requestBatteryPoll(bool highDose) override { requests.push_back(highDose); }
    std::vector<bool> requests;
};

// Counts the beeps: a tone after silence starts one.
class CountingSpeaker : public Speaker {
  public:
    void tone(double hz) override {
        if (!sounding) ++beeps;
        sounding = true;
        lastHz = hz;
    }
    void off() override {
        sounding = false;
        ++offCalls;
    }
    bool sounding = false;
    int beeps = 0, offCalls = 0;
    double lastHz = 0.0;
};

// The raw channel I value that the default coefficient turns into `uSvPerHour`.
inline double rawChannelI(double uSvPerHour) {
    return uSvPerHour / 67.068;
}

// Failures the scripted interaction reported (unexpected message boxes) since the last call.
int newInteractionFailures();

// Writes `bytes` (already CP1251 / CR LF) to `path`.
void writeBytes(const std::filesystem::path& path, const std::string& bytes);
std::string readBytes(const std::filesystem::path& path);

// With ZEV_SHOT_DIR set, saves a picture of `w` there as `name`.png, to look at the layout.
void saveShot(QWidget& w, const QString& name);

}  // namespace zev::test
