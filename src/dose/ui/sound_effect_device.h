#pragma once
// The wave device of the start-up sound on QSoundEffect. Without an audio output or without
// the file it refuses to open, so the playback stays silent.
#include <memory>

#include "dose/wave_playback.h"

class QSoundEffect;

namespace zev {

class SoundEffectDevice : public WaveDevice {
  public:
    SoundEffectDevice();
    ~SoundEffectDevice() override;
    SoundEffectDevice(const SoundEffectDevice&) = delete;
    SoundEffectDevice& operator=(const SoundEffectDevice&) = delete;

    // Waits (at most a few seconds) until the file is decoded.
    bool open(const std::filesystem::path& file) override;
    bool setTimeFormatSamples() override;
    void play() override;
    void stop() override;
    void close() override;

    bool isOpen() const { return effect_ != nullptr; }

  private:
    std::unique_ptr<QSoundEffect> effect_;
};

}  // namespace zev
