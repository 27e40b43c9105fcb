/*
 * Puts off loading the sound module until a tone or a wave is first wanted, then forwards calls to
 * the objects the module makes. Both wrappers go through loadSoundModule, which remembers its
 * result for each candidate list, so they share one load when their lists are equal. A wrapper
 * that fails to get its real object remembers that and stays silent from then on.
 */
#include "dose/ui/deferred_sound.h"

#include <dlfcn.h>

#include <QtGlobal>
#include <map>
#include <mutex>
#include <utility>

#include "dose/ui/sound_module_api.h"

namespace zev {

namespace fs = std::filesystem;

namespace {

constexpr const char* kModuleFile = "libzev_sound.so";

// Holds either the module's table or the reason there is none; openModule fills `error` only when
// it returns null.
struct LoadResult {
    const SoundModuleApi* api = nullptr;
    std::string error;
};

const SoundModuleApi* openModule(const fs::path& file, std::string* error) {
    // Never closed: what it made may live to the end of the process.
    void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = ::dlerror();
        *error = why ? why : file.string() + ": cannot be loaded";
        return nullptr;
    }
    using Entry = const SoundModuleApi* (*)();
    // A library without the entry symbol and one with another version number are refused alike,
    // before any maker in its table is called.
    auto entry = reinterpret_cast<Entry>(::dlsym(handle, kSoundModuleEntry));
    const SoundModuleApi* api = entry ? entry() : nullptr;
    if (!api || api->version != kSoundModuleVersion) {
        *error = file.string() + ": not a sound module of this program's version";
        return nullptr;
    }
    return api;
}

}  // namespace

std::vector<fs::path> soundModuleCandidates() {
    std::vector<fs::path> files;
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec && exe.has_parent_path()) {
        // For an executable /opt/zev/bin/zev this gives /opt/zev/lib/zev/libzev_sound.so, with the
        // ".." folded away.
        files.push_back(
            (exe.parent_path() / ".." / "lib" / "zev" / kModuleFile).lexically_normal());
        files.push_back(exe.parent_path() / kModuleFile);
    }
#ifdef ZEV_SOUND_MODULE_PATH
    files.emplace_back(ZEV_SOUND_MODULE_PATH);
#endif
    return files;
}

const SoundModuleApi* loadSoundModule(const std::vector<fs::path>& candidates, std::string* error) {
    static std::mutex mutex;
    static std::map<std::vector<fs::path>, LoadResult> loaded;
    // Held through the load itself, so a second caller waits for the result instead of opening the
    // module again.
    std::lock_guard<std::mutex> lock(mutex);
    auto it = loaded.find(candidates);
    if (it == loaded.end()) {
        LoadResult result;
        for (const fs::path& file : candidates) {
            std::error_code ec;
            // The first file that exists decides: if it cannot be opened, later candidates are not
            // tried and its error is the one reported.
            if (!fs::exists(file, ec)) continue;
            result.api = openModule(file, &result.error);
            break;
        }
        if (!result.api && result.error.empty()) {
            result.error = std::string(kModuleFile) + " was not found in";
            for (const fs::path& file : candidates)
                result.error += " " + file.parent_path().string();
            if (candidates.empty()) result.error += " no folder";
        }
        // Said once: every later sound is silent for the same reason.
        if (!result.api)
            qWarning("zev: no sound, the sound module cannot be loaded: %s", result.error.c_str());
        // Failures are stored too, so a module that appears later is not picked up for the same
        // list in this process.
        it = loaded.emplace(candidates, std::move(result)).first;
    }
    if (error) *error = it->second.error;
    return it->second.api;
}

DeferredSpeaker::DeferredSpeaker(std::vector<fs::path> candidates)
    : candidates_(std::move(candidates)) {}

DeferredSpeaker::~DeferredSpeaker() = default;

void DeferredSpeaker::tone(double hz) {
    // Recorded before any loading, so frequency() reports the requested tone even when nothing can
    // sound.
    hz_ = hz;
    if (!impl_ && !failed_) {
        api_ = loadSoundModule(candidates_, nullptr);
        if (api_) impl_.reset(api_->newSpeaker());
        // Also set when the module loads but makes no speaker; either way later tones skip the
        // attempt.
        failed_ = impl_ == nullptr;
    }
    if (impl_) impl_->tone(hz);
}

void DeferredSpeaker::off() {
    hz_ = 0.0;
    if (impl_) impl_->off();
}

void DeferredSpeaker::close() {
    // api_ is set whenever impl_ is, since impl_ is only ever made through it. impl_ is kept, so a
    // later tone() reaches the same speaker.
    if (impl_) api_->closeSpeaker(impl_.get());
}

DeferredWaveDevice::DeferredWaveDevice(std::vector<fs::path> candidates)
    : candidates_(std::move(candidates)) {}

DeferredWaveDevice::~DeferredWaveDevice() = default;

bool DeferredWaveDevice::open(const fs::path& file) {
    if (!impl_ && !failed_) {
        if (const SoundModuleApi* api = loadSoundModule(candidates_, nullptr))
            impl_.reset(api->newWaveDevice());
        failed_ = impl_ == nullptr;
    }
    // With no device this is false, and the other calls then do nothing or return false.
    return impl_ && impl_->open(file);
}

bool DeferredWaveDevice::setTimeFormatSamples() {
    return impl_ && impl_->setTimeFormatSamples();
}

void DeferredWaveDevice::play() {
    if (impl_) impl_->play();
}

void DeferredWaveDevice::stop() {
    if (impl_) impl_->stop();
}

void DeferredWaveDevice::close() {
    if (impl_) impl_->close();
}

}  // namespace zev
