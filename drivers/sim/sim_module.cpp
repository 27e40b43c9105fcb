// The simulator as a driver module: the ordinal lookup of the driver interface over one Device
// that lives in wall time multiplied by the speed setting.
//
// The host may call zev_driver_set_workspace(dir) before binding; the simulator then reads its
// scenario from dir/simulator.ini. Without that call (another host), or without the file, it
// runs the default scenario in real time.
//
// With `clock = manual` in the scenario the device's clock stands still until zev_sim_advance
// moves it. The program never calls that; a test does, in step with the clock it gives the
// program, so what the device has accumulated at each call no longer depends on how fast the
// machine ran the calls in between.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "sim_device.h"
#include "sim_settings.h"

#define ZEV_EXPORT extern "C" __attribute__((visibility("default")))

namespace zev::sim {
namespace {

struct ModuleState {
    std::unique_ptr<Device> device;
    std::chrono::steady_clock::time_point origin;
    double speed = 1.0;
    SimClock clock = SimClock::Real;
    // Seconds of the manual clock since the last reset. The host calls the device on its own
    // thread while a test advances the clock on another, so this one value is shared.
    std::atomic<double> manualSeconds{0.0};
};

ModuleState& state() {
    static ModuleState s;
    return s;
}

void reset(const SimSettings& settings) {
    ModuleState& s = state();
    s.device = std::make_unique<Device>(settings);
    s.origin = std::chrono::steady_clock::now();
    s.speed = settings.speed;
    s.clock = settings.clock;
    s.manualSeconds.store(0.0);
}

double clockSeconds(const ModuleState& s) {
    if (s.clock == SimClock::Manual) return s.manualSeconds.load();
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - s.origin;
    return wall.count();
}

Device& device() {
    ModuleState& s = state();
    if (!s.device) reset(SimSettings{});
    s.device->advanceTo(clockSeconds(s) * s.speed);
    return *s.device;
}

// The settings are a few lines. A FIFO or a device in their place must not hold the program's
// start-up, nor a huge file its memory: such a file counts as absent.
std::string readSettingsText(const std::filesystem::path& file) {
    constexpr std::size_t kMaxBytes = 256 * 1024;
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return {};
    std::string text;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0 &&
        static_cast<std::size_t>(st.st_size) <= kMaxBytes) {
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) text.clear();
            if (n <= 0) break;
            text.append(buffer, static_cast<std::size_t>(n));
            if (text.size() > kMaxBytes) {
                text.clear();
                break;
            }
        }
    }
    ::close(fd);
    return text;
}

std::filesystem::path findSettings(const std::filesystem::path& dir) {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
        std::string name = e.path().filename().string();
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (name == "simulator.ini" && e.is_regular_file(ec)) return e.path();
    }
    return {};
}

// Ordinal entry points, with the C types of the driver interface.
int32_t readSpectrum(int32_t* counts) {
    return device().readCounts(counts);
}
int32_t reserved() {
    return 0;
}
void setChannels(int32_t n) {
    device().setChannels(n);
}
int32_t switchDose(int32_t on) {
    return device().switchDose(on);
}
void setInterface(int32_t p) {
    device().setInterface(p);
}
void setFlag(int32_t f) {
    device().setFlag(f);
}
int16_t doseAvailable() {
    return device().doseMeter() ? 1 : 0;
}
int16_t stabilizationModel() {
    return device().stabilizationModel();
}
double temperature() {
    return device().temperature();
}
double battery() {
    return device().battery();
}
double doseOne(int32_t) {
    return device().readDose(0);
}
double doseTwo(int32_t) {
    return device().readDose(1);
}
void setPreset(int32_t s) {
    device().setPreset(s);
}
void start(int32_t s) {
    device().start(s);
}
void clear() {
    device().clear();
}
void stop() {
    device().stop();
}
int16_t idle() {
    return device().idle() ? 1 : 0;
}
uint32_t totalCounts() {
    return device().totalCounts();
}
uint32_t elapsed() {
    return device().elapsedSeconds();
}
uint32_t live() {
    return device().liveSeconds();
}
void release() {
    Device& d = device();
    d.stop();
    d.switchDose(0);
}
void configure(int32_t channels, int32_t) {
    device().setChannels(channels);
}
int16_t channelCount() {
    return static_cast<int16_t>(device().channels());
}

}  // namespace
}  // namespace zev::sim

ZEV_EXPORT void zev_driver_set_workspace(const char* dir) {
    using namespace zev::sim;
    SimSettings settings;
    if (dir && *dir) {
        const std::filesystem::path file = findSettings(dir);
        if (!file.empty()) settings = parseSimSettings(readSettingsText(file));
    }
    reset(settings);
}

// Moves the manual clock on by `seconds` (times the speed setting in simulated time); nothing
// under the real clock, and nothing for a step that is not a finite positive number.
ZEV_EXPORT void zev_sim_advance(double seconds) {
    using namespace zev::sim;
    if (!std::isfinite(seconds) || seconds <= 0) return;
    std::atomic<double>& t = state().manualSeconds;
    double was = t.load();
    while (!t.compare_exchange_weak(was, was + seconds)) {
    }
}

ZEV_EXPORT void* zev_driver_ordinal(int ordinal) {
    using namespace zev::sim;
    switch (ordinal) {
        case 2:
            return reinterpret_cast<void*>(&readSpectrum);
        case 3:
        case 4:
        case 7:
        case 10:
        case 11:
        case 14:
        case 19:
        case 23:
        case 29:
        case 31:
        case 33:
            return reinterpret_cast<void*>(&reserved);
        case 5:
            return reinterpret_cast<void*>(&setChannels);
        case 6:
            return reinterpret_cast<void*>(&switchDose);
        case 8:
            return reinterpret_cast<void*>(&setInterface);
        case 9:
            return reinterpret_cast<void*>(&setFlag);
        case 12:
            return reinterpret_cast<void*>(&doseAvailable);
        case 13:
            return reinterpret_cast<void*>(&stabilizationModel);
        case 15:
            return reinterpret_cast<void*>(&temperature);
        case 16:
            return reinterpret_cast<void*>(&battery);
        case 17:
            return reinterpret_cast<void*>(&doseOne);
        case 18:
            return reinterpret_cast<void*>(&setPreset);
        case 20:
            return reinterpret_cast<void*>(&start);
        case 21:
            return reinterpret_cast<void*>(&clear);
        case 22:
            return reinterpret_cast<void*>(&stop);
        case 24:
            return reinterpret_cast<void*>(&idle);
        case 25:
            return reinterpret_cast<void*>(&totalCounts);
        case 26:
            return reinterpret_cast<void*>(&elapsed);
        case 27:
            return reinterpret_cast<void*>(&live);
        case 28:
            return reinterpret_cast<void*>(&release);
        case 30:
            return reinterpret_cast<void*>(&configure);
        case 32:
            return reinterpret_cast<void*>(&channelCount);
        case 34:
            return reinterpret_cast<void*>(&doseTwo);
        default:
            return nullptr;
    }
}
