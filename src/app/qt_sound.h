#pragma once
// Sound on Qt Multimedia: the wave device of the start-up sound and the speaker of the tones.
// Both stay silent on a machine without an audio output.
#include <QObject>
#include <memory>

#include "dose/speaker.h"
#include "dose/wave_playback.h"

class QSoundEffect;
class QAudioSink;
class QIODevice;

namespace zev {

bool audioOutputAvailable();

class QtWaveDevice : public WaveDevice {
  public:
    QtWaveDevice();
    ~QtWaveDevice() override;
    bool open(const std::filesystem::path& file) override;
    bool setTimeFormatSamples() override { return effect_ != nullptr; }
    void play() override;
    void stop() override;
    void close() override;

  private:
    std::unique_ptr<QSoundEffect> effect_;
};

// A square wave of the requested frequency until off().
class QtSpeaker : public QObject, public Speaker {
    Q_OBJECT
  public:
    explicit QtSpeaker(QObject* parent = nullptr);
    ~QtSpeaker() override;
    void tone(double hz) override;
    void off() override;
    double currentTone() const { return hz_; }

  private:
    class Generator;
    std::unique_ptr<QAudioSink> sink_;
    Generator* generator_ = nullptr;
    double hz_ = 0.0;
};

}  // namespace zev
