#pragma once
// The speaker and the wave device of the program. Qt Multimedia (with the sound server's client
// and the codecs it pulls in) costs the start-up several milliseconds of loading before main,
// and the first frame needs none of it; so it lives in a module of its own, loaded when the
// first tone sounds or the first wave opens. Where the module cannot be loaded the program
// says so once on its log and stays silent, as on a machine without an audio output.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "dose/speaker.h"
#include "dose/wave_playback.h"

namespace zev {

struct SoundModuleApi;

// Where the sound module is looked for, in order: beside an installed program
// (<prefix>/lib/zev), beside the executable, then the build tree's own module.
std::vector<std::filesystem::path> soundModuleCandidates();

// Loads the module from the first candidate that exists (once per process for a given list)
// and returns its makers, or null with the reason in `error`.
const SoundModuleApi* loadSoundModule(const std::vector<std::filesystem::path>& candidates,
                                      std::string* error);

class DeferredSpeaker : public Speaker {
  public:
    // The module is looked for among `candidates` at the first tone.
    explicit DeferredSpeaker(
        std::vector<std::filesystem::path> candidates = soundModuleCandidates());
    ~DeferredSpeaker() override;
    DeferredSpeaker(const DeferredSpeaker&) = delete;
    DeferredSpeaker& operator=(const DeferredSpeaker&) = delete;

    void tone(double hz) override;
    void off() override;
    // Releases the audio stream (program end); a later tone opens it again.
    void close();

    // The frequency last asked for, 0 while off.
    double frequency() const { return hz_; }
    // Whether the module has been loaded and the real speaker made.
    bool loaded() const { return impl_ != nullptr; }

  private:
    std::vector<std::filesystem::path> candidates_;
    const SoundModuleApi* api_ = nullptr;
    std::unique_ptr<Speaker> impl_;
    bool failed_ = false;
    double hz_ = 0.0;
};

class DeferredWaveDevice : public WaveDevice {
  public:
    explicit DeferredWaveDevice(
        std::vector<std::filesystem::path> candidates = soundModuleCandidates());
    ~DeferredWaveDevice() override;
    DeferredWaveDevice(const DeferredWaveDevice&) = delete;
    DeferredWaveDevice& operator=(const DeferredWaveDevice&) = delete;

    // Loads the module first; without it the open fails, as without an audio output.
    bool open(const std::filesystem::path& file) override;
    bool setTimeFormatSamples() override;
    void play() override;
    void stop() override;
    void close() override;

  private:
    std::vector<std::filesystem::path> candidates_;
    std::unique_ptr<WaveDevice> impl_;
    bool failed_ = false;
};

}  // namespace zev
