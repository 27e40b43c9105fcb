/*
 * Plays a continuous square wave through the default audio output. The sink pulls its samples from
 * a generator device, and the two live and die together. A tone opens them on first need, sets the
 * frequency, then starts or resumes the sink; switching off zeroes the frequency and suspends an
 * active sink, leaving the stream open for the next beep. A stream that fails to open sets a flag
 * that stops later attempts.
 */
#include "dose/ui/tone_speaker.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QIODevice>
#include <QMediaDevices>
#include <atomic>
#include <cstring>

#include "dose/ui/audio_output.h"

namespace zev {

// Generates the square wave as the sink pulls it. The frequency may change while the stream
// runs; 0 gives silence, so the stream can stay open between the beeps of the alarm.
class ToneSpeaker::SquareWave : public QIODevice {
  public:
    explicit SquareWave(const QAudioFormat& format) : format_(format) { open(QIODevice::ReadOnly); }
    void setFrequency(double hz) { hz_.store(hz); }

    qint64 readData(char* data, qint64 maxlen) override {
        const int frameBytes = format_.bytesPerFrame();
        if (frameBytes <= 0) return 0;
        const qint64 frames = maxlen / frameBytes;
        const double hz = hz_.load();
        // The step is the part of a period covered by one frame: 441 Hz at 44100 frames per second
        // gives 0.01, so about 50 frames high and 50 low.
        const double step = hz > 0.0 ? hz / format_.sampleRate() : 0.0;
        char* out = data;
        for (qint64 f = 0; f < frames; ++f) {
            float v = 0.0f;
            if (step > 0.0) {
                v = phase_ < 0.5 ? kLevel : -kLevel;
                phase_ += step;
                // Dropping just the whole periods keeps the remainder, so the pitch does not drift
                // and the phase runs on across reads.
                if (phase_ >= 1.0) phase_ -= static_cast<int>(phase_);
            }
            for (int c = 0; c < format_.channelCount(); ++c)
                out = writeSample(out, v);
        }
        // Whole frames are delivered: with 2-byte frames a request for 5 bytes returns 4.
        return frames * frameBytes;
    }
    qint64 writeData(const char*, qint64) override { return -1; }
    // The wave has no end, so at least 65536 bytes are reported whenever the reader asks.
    qint64 bytesAvailable() const override { return (1 << 16) + QIODevice::bytesAvailable(); }
    bool isSequential() const override { return true; }

  private:
    static constexpr float kLevel = 0.25f;  // a square wave at full scale is harsh

    char* writeSample(char* out, float v) const {
        switch (format_.sampleFormat()) {
            case QAudioFormat::UInt8: {
                // Unsigned samples rest at 128, so the two levels become 159 and 96.
                const auto s = static_cast<uint8_t>(128 + v * 127);
                std::memcpy(out, &s, 1);
                return out + 1;
            }
            case QAudioFormat::Int16: {
                const auto s = static_cast<int16_t>(v * 32767);
                std::memcpy(out, &s, 2);
                return out + 2;
            }
            case QAudioFormat::Int32: {
                const auto s = static_cast<int32_t>(v * 2147483647.0);
                std::memcpy(out, &s, 4);
                return out + 4;
            }
            case QAudioFormat::Float:
                std::memcpy(out, &v, 4);
                return out + 4;
            default:
                std::memset(out, 0, format_.bytesPerSample());
                return out + format_.bytesPerSample();
        }
    }

    QAudioFormat format_;
    // Atomic, because the frequency may be set while a read is running.
    std::atomic<double> hz_{0.0};
    double phase_ = 0.0;
};

ToneSpeaker::ToneSpeaker(QObject* parent) : QObject(parent) {
    installAudioWarningFilter();
}

ToneSpeaker::~ToneSpeaker() {
    close();
}

bool ToneSpeaker::openDevice() {
    if (sink_) return true;
    // A missing output does not set failed_, so the next tone looks for one again.
    if (failed_ || !hasAudioOutput()) return false;
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull()) return false;
    QAudioFormat format;
    format.setSampleRate(44100);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    if (!device.isFormatSupported(format)) format = device.preferredFormat();
    if (!format.isValid()) {
        failed_ = true;
        return false;
    }
    wave_ = std::make_unique<SquareWave>(format);
    sink_ = std::make_unique<QAudioSink>(device, format);
    // A short buffer, so the beeps of the alarm start and end on time.
    sink_->setBufferSize(format.bytesForDuration(40000));
    return true;
}

void ToneSpeaker::tone(double hz) {
    hz_ = hz;
    if (!openDevice()) return;
    wave_->setFrequency(hz);
    // An active sink needs no call here: the next read picks up the new frequency.
    switch (sink_->state()) {
        case QAudio::SuspendedState:
            sink_->resume();
            break;
        case QAudio::StoppedState:
        case QAudio::IdleState:
            sink_->start(wave_.get());
            break;
        default:
            break;
    }
    if (sink_->error() == QAudio::OpenError || sink_->error() == QAudio::FatalError) {
        failed_ = true;
        close();
    }
}

void ToneSpeaker::off() {
    hz_ = 0.0;
    if (!sink_) return;
    wave_->setFrequency(0.0);
    if (sink_->state() == QAudio::ActiveState) sink_->suspend();
}

void ToneSpeaker::close() {
    // The sink goes first because it reads from the wave through a plain pointer.
    if (sink_) sink_->stop();
    sink_.reset();
    wave_.reset();
}

}  // namespace zev
