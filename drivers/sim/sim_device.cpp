/*
 * Simulates a spectrometer with a two-channel dose-rate counter on a clock that moves only when
 * advanceTo is called. While an exposure runs, advanceTo cuts the time into slices, and each slice
 * adds Poisson counts to the channels from rates cached for the current gains. The gains follow
 * the simulated temperature, so drift shifts the spectrum and makes the rates be computed again.
 * Dose readings share the clock and the scene but have their own random generator and gate
 * counters. The detector responses are built on another thread from construction on, and the first
 * slice that needs them waits for them.
 */
#include "sim_device.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include <sys/resource.h>
#include <unistd.h>

namespace zev::sim {
namespace {

// Gains and source strength are taken once per slice, at its middle, so this bounds how coarsely
// they are followed. An advance of 25 s runs as 10, 10 and 5 s.
constexpr double kMaxSlice = 10.0;                // s of simulated time per accumulation step
constexpr double kGainTolerance = 1e-5;           // below this the cached channel rates are kept
constexpr double kChannelOneSensitivity = 250.0;  // counts per gate per µSv/h
constexpr double kChannelOneSaturation = 1500.0;  // µSv/h: above it the counter is paralysed
constexpr double kChannelTwoSensitivity = 2.0;    // counts per gate per µSv/h (with its offset)

template <class Rng>
int64_t poisson(Rng& rng, double mean) {
    // Written as a negation so that NaN also gives 0; the distribution requires a positive mean.
    if (!(mean > 0)) return 0;
    std::poisson_distribution<int64_t> d(mean);
    return d(rng);
}

}  // namespace

// The two generators get different seeds, and neighbouring settings never share one: seed 3 gives
// 7 and 8, seed 4 gives 9 and 10. Reading the dose therefore does not alter the spectrum drawn.
Device::Device(const SimSettings& settings)
    : settings_(settings),
      scene_(buildScene(settings)),
      spectrumRng_(settings.seed * 2 + 1),
      doseRng_(settings.seed * 2 + 2) {
    // The scene and resolution are captured by value, so the thread touches neither the device nor
    // the caller's settings.
    responsesBuilding_ =
        std::async(std::launch::async, [scene = scene_, resolution = settings.resolution] {
            // A low priority: on a machine with few processors the build would otherwise take
            // time from the host's start-up, which it exists to spare. Not the idle class: on a
            // machine whose processors other programs keep busy, an idle thread waits for
            // minutes, and so does the first exposure that needs the responses, until the host
            // reports a device that does not answer. A thread a little niced still gets its
            // share (with one busy program on its processor: the first exposure of a test
            // 31 s late in the idle class, about 1 s at nice 5).
            setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 5);
            return std::pair<Response, Response>(
                Response(scene.roomLines, scene.soft, scene.hard, scene.flat, resolution),
                Response(scene.sourceLines, 0, 0, 0, resolution));
        });
    setChannels(1024);
}

// Taking the result leaves the future invalid, so later calls return at once. The first may block
// until the build ends.
void Device::awaitResponses() {
    if (!responsesBuilding_.valid()) return;
    auto built = responsesBuilding_.get();
    roomResponse_ = std::move(built.first);
    sourceResponse_ = std::move(built.second);
}

// A time not later than the clock is ignored. With a preset of 15 s, advancing a fresh exposure by
// 25 s accumulates 10 and 5 s, stops, and still moves the clock the full 25.
void Device::advanceTo(double t) {
    if (!(t > now_)) return;
    double cur = now_;
    while (running_ && cur < t) {
        double end = std::min(t, cur + kMaxSlice);
        bool reachesPreset = false;
        if (elapsed_ + (end - cur) >= preset_) {
            end = cur + std::max(0.0, preset_ - elapsed_);
            reachesPreset = true;
        }
        const double dt = end - cur;
        if (dt > 0) accumulate(dt, cur + dt / 2);
        cur = end;
        if (reachesPreset) {
            // Set exactly, because summed slices could end a hair below the preset; elapsedSeconds
            // would then truncate to one second less and start would not see a finished exposure.
            elapsed_ = preset_;
            running_ = false;
        }
    }
    now_ = t;
}

// An unsupported or unchanged count leaves the data alone; a real change discards the spectrum.
// Gains are clamped to 0.5 to 1.5, so the cached value -1 forces new rates at the next slice.
void Device::setChannels(int32_t n) {
    if (n < kMinChannels || n > kMaxChannels) return;
    if (static_cast<size_t>(n) == counts_.size()) return;
    counts_.assign(n, 0);
    roomRates_.assign(n, 0.0);
    sourceRates_.assign(n, 0.0);
    pulserRates_.assign(n, 0.0);
    cachedGamma_ = cachedPmt_ = -1;
    clear();
}

void Device::setPreset(int32_t seconds) {
    preset_ = seconds;
    if (running_ && elapsed_ >= preset_) running_ = false;
}

// Continues an unfinished exposure and clears only one that has reached the new preset: stopped at
// 600 s, start(1000) adds 400 s, while start(600) begins anew. Zero or less stops and keeps the
// counts.
void Device::start(int32_t seconds) {
    preset_ = seconds;
    if (seconds <= 0) {
        running_ = false;
        return;
    }
    if (elapsed_ >= seconds) clear();
    running_ = true;
}

void Device::clear() {
    std::fill(counts_.begin(), counts_.end(), 0);
    elapsed_ = live_ = 0;
    recent_.clear();
}

// Copies the spectrum if a buffer is given, which must hold all channels, and returns the count
// rate over the recent slices, not over the whole exposure.
int32_t Device::readCounts(int32_t* out) const {
    if (out) std::copy(counts_.begin(), counts_.end(), out);
    double dt = 0, n = 0;
    for (const Slice& s : recent_) {
        dt += s.dt;
        n += static_cast<double>(s.counts);
    }
    if (dt <= 0) return 0;
    return static_cast<int32_t>(std::min(n / dt, 2147483647.0));
}

uint32_t Device::totalCounts() const {
    uint64_t sum = 0;
    for (int32_t c : counts_)
        sum += static_cast<uint64_t>(c);
    return static_cast<uint32_t>(std::min<uint64_t>(sum, std::numeric_limits<uint32_t>::max()));
}

uint32_t Device::elapsedSeconds() const {
    return static_cast<uint32_t>(elapsed_);
}
uint32_t Device::liveSeconds() const {
    return static_cast<uint32_t>(live_);
}

double Device::temperatureAt(double t) const {
    const SimSettings& s = settings_;
    double v = s.temperature + s.temperatureDrift * t / 3600.0;
    if (s.temperatureSwing > 0)
        v += s.temperatureSwing * std::sin(2 * std::numbers::pi * t / s.temperaturePeriod);
    return std::clamp(v, -40.0, 70.0);
}

double Device::temperature() const {
    return std::round(temperatureAt(now_) * 10.0) / 10.0;
}

double Device::battery() const {
    const double floorV = std::min(settings_.battery, 4.5);
    const double v = settings_.battery - settings_.batteryDischarge * now_ / 3600.0;
    return std::round(std::max(v, floorV) * 100.0) / 100.0;
}

double Device::pmtGain(double t) const {
    return std::clamp(1.0 + settings_.gainTempco / 100.0 * (temperatureAt(t) - 20.0), 0.5, 1.5);
}

double Device::gammaGain(double t) const {
    const double light = 1.0 + settings_.lightTempco / 100.0 * (temperatureAt(t) - 20.0);
    return std::clamp(pmtGain(t) * light, 0.5, 1.5);
}

// The setting is on a 1024-channel scale: 1000 lands near channel 2001 of 2048 at unit gain.
double Device::pulserCentre(double t) const {
    return settings_.pulserChannel * (channels() - 1) / 1023.0 * pmtGain(t);
}

void Device::refreshRates(double gammaGain, double pmtGain) {
    awaitResponses();
    roomResponse_.channelRates(gammaGain, roomRates_);
    sourceResponse_.channelRates(gammaGain, sourceRates_);
    std::fill(pulserRates_.begin(), pulserRates_.end(), 0.0);
    const double centre = settings_.pulserChannel * (channels() - 1) / 1023.0 * pmtGain;
    double relative = settings_.pulserFwhm / 100.0;
    // Without a set width, the detector resolution is scaled by the inverse root of the pulse
    // height. At a resolution of 8 and a height of 2.648, four times 0.662, the relative width is
    // 0.04.
    if (relative <= 0) {
        const double amplitude = 4.0 * centre / (channels() - 1);  // MeV-equivalent pulse height
        relative = settings_.resolution / 100.0 * std::sqrt(0.662 / amplitude);
    }
    addPulser(pulserRates_, centre, relative * centre, settings_.pulserRate);
    cachedGamma_ = gammaGain;
    cachedPmt_ = pmtGain;
}

void Device::accumulate(double dt, double midTime) {
    const double gg = gammaGain(midTime), pg = pmtGain(midTime);
    if (std::abs(gg - cachedGamma_) > kGainTolerance || std::abs(pg - cachedPmt_) > kGainTolerance)
        refreshRates(gg, pg);
    const double s = scene_.sourceProfile(midTime);
    const size_t n = counts_.size();
    double trueRate = 0;
    for (size_t c = 0; c < n; ++c)
        trueRate += roomRates_[c] + s * sourceRates_[c] + pulserRates_[c];
    // Non-paralysable: every registered pulse blinds the electronics for the dead time.
    const double liveFraction = 1.0 / (1.0 + trueRate * settings_.deadTimeUs * 1e-6);
    // At 10000 pulses per second and 10 µs dead time, a 10 s slice has about 9.09 s live, while
    // elapsed_ still grows by 10.
    const double scale = dt * liveFraction;
    uint64_t registered = 0;
    for (size_t c = 0; c < n; ++c) {
        const int64_t k =
            poisson(spectrumRng_, (roomRates_[c] + s * sourceRates_[c] + pulserRates_[c]) * scale);
        registered += static_cast<uint64_t>(k);
        // Added in 64 bits, so a full channel stays at its maximum instead of wrapping.
        const int64_t sum = static_cast<int64_t>(counts_[c]) + k;
        counts_[c] = static_cast<int32_t>(std::min<int64_t>(sum, 2147483647));
    }
    live_ += dt * liveFraction;
    elapsed_ += dt;
    recent_.push_back({dt, registered});
    double span = 0;
    for (const Slice& sl : recent_)
        span += sl.dt;
    // Keeps the fewest latest slices that cover at least 1 s: of four slices of 0.4 s, one is
    // dropped and 1.2 s remain.
    while (recent_.size() > 1 && span - recent_.front().dt >= 1.0) {
        span -= recent_.front().dt;
        recent_.pop_front();
    }
}

// Only a change from off to on restarts the gates; switching on again keeps them.
int32_t Device::switchDose(int32_t on) {
    const bool want = on != 0;
    if (want && !doseOn_) {
        doseOrigin_ = now_;
        doseTaken_[0] = doseTaken_[1] = 0;
    }
    doseOn_ = want;
    return 1;
}

// Gates last 1 s from switching on, and each channel gives a gate once, otherwise -1. At 3.7 s
// three are complete, and the rate is taken at 2.5 s, the middle of the third. Gates not read in
// time are skipped.
double Device::readDose(int channel) {
    if (!doseOn_ || channel < 0 || channel > 1) return -1;
    const int64_t completed = static_cast<int64_t>(std::floor(now_ - doseOrigin_));
    if (completed <= doseTaken_[channel]) return -1;
    doseTaken_[channel] = completed;
    const double d = scene_.doseRate(doseOrigin_ + static_cast<double>(completed) - 0.5);
    if (channel == 0) {
        if (d > kChannelOneSaturation) return 0.0;
        const double k = static_cast<double>(poisson(doseRng_, d * kChannelOneSensitivity));
        return k / (kChannelOneSensitivity * kChannelOneFactor);
    }
    // The offset is part of the mean and stays in the result, which averages (d +
    // kChannelTwoOffset) / kChannelTwoFactor.
    const double k =
        static_cast<double>(poisson(doseRng_, (d + kChannelTwoOffset) * kChannelTwoSensitivity));
    return k / (kChannelTwoSensitivity * kChannelTwoFactor);
}

}  // namespace zev::sim
