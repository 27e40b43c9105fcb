/*
 * Stands in for the hardware behind the dose code, so that a test decides what each reading
 * returns and can check afterwards what was asked of the device, the battery poll and the speaker.
 * The fakes only answer and record; the expectations stay in the tests, which read the public
 * counters and lists. TempDir works only inside a running gtest test, because it takes its folder
 * name from it.
 */
#pragma once
// Test doubles for the dose meter: a driver whose channels answer from functions, a battery
// poll recorder, a speaker that remembers whether it sounds, and a private settings folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "dose/dose_device.h"
#include "dose/speaker.h"
#include "platform/atomic_file.h"

namespace zev::test {

class FakeDoseDevice : public DoseDevice {
  public:
    // A reading of -1.0 means that nothing is ready, so a test that sets no function gets a
    // measurement without results.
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
    int toneCalls = 0, offCalls = 0;
};

// A fresh folder per test, removed afterwards.
class TempDir {
  public:
    TempDir() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "_" + info->name();
        // Parameterized tests have '/' in their names, which would make nested folders.
        for (char& c : name)
            if (c == '/') c = '_';
        path_ = std::filesystem::path(::testing::TempDir()) / ("zev_dose_" + name);
        // An interrupted run may have left its folder behind, and the old files would change what
        // the test sees.
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  private:
    std::filesystem::path path_;
};

inline std::string readAll(const std::filesystem::path& p) {
    // The marker keeps an unreadable file apart from an empty one in a comparison.
    return readFileBytes(p).value_or(std::string("<missing>"));
}

}  // namespace zev::test
