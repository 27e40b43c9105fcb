#pragma once
// The speaker on Qt Multimedia: a square wave of the requested frequency, played through the
// default audio output until off(). Without an audio output it stays silent and remembers
// only what it was asked to sound.
#include <QObject>
#include <memory>

#include "dose/speaker.h"

class QAudioSink;

namespace zev {

class ToneSpeaker : public QObject, public Speaker {
    Q_OBJECT
  public:
    explicit ToneSpeaker(QObject* parent = nullptr);
    ~ToneSpeaker() override;

    void tone(double hz) override;
    void off() override;
    // Releases the audio device (program end); a later tone opens it again.
    void close();

    // The frequency the speaker was last asked to sound, 0 while it is off.
    double frequency() const { return hz_; }
    // Whether an audio stream is open (false on a machine without sound).
    bool deviceOpen() const { return sink_ != nullptr; }

  private:
    class SquareWave;
    bool openDevice();

    std::unique_ptr<SquareWave> wave_;
    std::unique_ptr<QAudioSink> sink_;
    double hz_ = 0.0;
    bool failed_ = false;  // the output refused the stream: stay silent from then on
};

}  // namespace zev
