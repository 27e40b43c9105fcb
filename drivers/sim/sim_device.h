#pragma once
// The simulated spectrometer: a scintillation detector with its electronics, a pulser reference
// peak for the gain stabilization, a battery, a temperature sensor and two dose-rate channels.
// The device lives in simulated time; the module maps wall time onto it (times the speed
// setting), tests set it directly.
//
// Units: seconds of simulated time since construction, MeV, °C, V, µSv/h.
#include <cstdint>
#include <deque>
#include <future>
#include <random>
#include <vector>

#include "sim_response.h"
#include "sim_scene.h"
#include "sim_settings.h"

namespace zev::sim {

class Device {
  public:
    explicit Device(const SimSettings& settings);

    static constexpr int32_t kMinChannels = 4;
    static constexpr int32_t kMaxChannels = 16383;

    // Moves the device to simulated time t (never backwards), accumulating on the way.
    void advanceTo(double t);
    double now() const { return now_; }

    // The driver's operations.
    void setChannels(int32_t n);  // outside 4..16383 ignored; a change clears the data
    int32_t channels() const { return static_cast<int32_t>(counts_.size()); }
    void setInterface(int32_t parameter) { interfaceParameter_ = parameter; }
    void setFlag(int32_t flag) { flag_ = flag; }
    void setPreset(int32_t seconds);
    // Starts accumulating onto what is there. When the accumulated time already reached the
    // preset, the old data are cleared first: a finished exposure is not resumed.
    void start(int32_t seconds);
    void stop() { running_ = false; }
    void clear();
    bool idle() const { return !running_; }
    // Copies the spectrum (channels() values) when `out` is not null; returns the current count
    // rate, 1/s.
    int32_t readCounts(int32_t* out) const;
    const std::vector<int32_t>& counts() const { return counts_; }
    uint32_t totalCounts() const;
    uint32_t elapsedSeconds() const;
    uint32_t liveSeconds() const;
    double elapsed() const { return elapsed_; }
    double live() const { return live_; }

    double temperature() const;  // the sensor's reading, 0.1 °C steps
    double battery() const;      // V, 0.01 V steps
    int16_t stabilizationModel() const { return settings_.stabilizationModel; }
    bool doseMeter() const { return settings_.doseMeter; }

    // Dose channels: switched on by ordinal 6(1). Each channel completes a one-second gate of
    // simulated time; a read returns the raw value of the latest completed gate once, and -1
    // until the next gate completes (or while the channels are off).
    int32_t switchDose(int32_t on);
    double readDose(int channel);  // 0: channel I, 1: channel II
    double doseRate() const { return scene_.doseRate(now_); }

    // Gains relative to nominal (20 °C): the photomultiplier's, which moves the pulser, and the
    // gamma lines', which also carries the light yield.
    double pmtGain(double t) const;
    double gammaGain(double t) const;
    double pulserCentre(double t) const;  // channel of the pulser peak

    const SimSettings& settings() const { return settings_; }
    const Scene& scene() const { return scene_; }

    // Default dose coefficients of the host: raw channel I x 67.068 and raw channel II x 2.0 - 100
    // give µSv/h.
    static constexpr double kChannelOneFactor = 67.068;
    static constexpr double kChannelTwoFactor = 2.0;
    static constexpr double kChannelTwoOffset = 100.0;

  private:
    double temperatureAt(double t) const;
    void accumulate(double dt, double midTime);
    void refreshRates(double gammaGain, double pmtGain);

    SimSettings settings_;
    Scene scene_;
    // The detector's responses take tens of milliseconds to build; they are built on a thread
    // of their own from the construction on, and the first accumulation waits for them, so the
    // host's start-up does not.
    void awaitResponses();
    std::future<std::pair<Response, Response>> responsesBuilding_;
    Response roomResponse_, sourceResponse_;
    std::mt19937_64 spectrumRng_, doseRng_;

    double now_ = 0;
    bool running_ = false;
    int32_t preset_ = 0;
    double elapsed_ = 0, live_ = 0;
    std::vector<int32_t> counts_;
    int32_t interfaceParameter_ = 0, flag_ = 0;

    // Expected rates per channel at the cached gains (room, sources, pulser).
    std::vector<double> roomRates_, sourceRates_, pulserRates_;
    double cachedGamma_ = -1, cachedPmt_ = -1;

    struct Slice {
        double dt;
        uint64_t counts;
    };
    std::deque<Slice> recent_;  // the last second or so of accumulation, for the count rate

    bool doseOn_ = false;
    double doseOrigin_ = 0;
    int64_t doseTaken_[2] = {0, 0};  // gates already read per channel
};

}  // namespace zev::sim
