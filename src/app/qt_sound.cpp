/*
 * Plays a wave file through QSoundEffect and makes tones by feeding a QAudioSink from a sample
 * generator. The sink pulls its data: tone() sets the generator's frequency and starts the sink
 * when it is not already active, and readData() then fills the buffers. Sink and generator are
 * created together on the first tone that can be played and are kept until destruction, so off()
 * leaves them ready for the next tone.
 */
#include "app/qt_sound.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QUrl>
#include <cmath>

namespace zev {

bool audioOutputAvailable() {
    return !QMediaDevices::audioOutputs().isEmpty();
}

QtWaveDevice::QtWaveDevice() = default;
QtWaveDevice::~QtWaveDevice() {
    close();
}

bool QtWaveDevice::open(const std::filesystem::path& file) {
    close();
    std::error_code ec;
    if (!audioOutputAvailable() || !std::filesystem::exists(file, ec)) return false;
    effect_ = std::make_unique<QSoundEffect>();
    effect_->setSource(QUrl::fromLocalFile(QString::fromStdString(file.string())));
    // The device is opened before playing starts: wait for the file to load, briefly.
    QElapsedTimer t;
    t.start();
    // Loading needs the event loop, but clicks and keys are held back so that they cannot re-enter
    // the program from here. A file not ready after 2 seconds counts as failed.
    while (effect_->status() == QSoundEffect::Loading && t.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
    if (effect_->status() != QSoundEffect::Ready) {
        effect_.reset();
        return false;
    }
    return true;
}

void QtWaveDevice::play() {
    if (effect_) effect_->play();
}

void QtWaveDevice::stop() {
    if (effect_) effect_->stop();
}

void QtWaveDevice::close() {
    effect_.reset();
}

// Produces the square wave on demand; the frequency can change while the sink runs.
class QtSpeaker::Generator : public QIODevice {
  public:
    explicit Generator(int sampleRate) : rate_(sampleRate) { open(QIODevice::ReadOnly); }
    void setFrequency(double hz) { hz_ = hz; }
    qint64 readData(char* data, qint64 maxlen) override {
        auto* out = reinterpret_cast<int16_t*>(data);
        // The period is counted in samples: at 22050 Hz a tone of 441 Hz has 50, the first 25 at
        // 6000 and the next 25 at -6000. A frequency of 0 gives a period of 0 and so plain
        // silence.
        const qint64 n = maxlen / 2;
        const double period = hz_ > 0 ? rate_ / hz_ : 0.0;
        for (qint64 i = 0; i < n; ++i) {
            int16_t v = 0;
            if (period > 0) {
                v = std::fmod(phase_, period) < period / 2 ? 6000 : -6000;
                phase_ += 1.0;
                if (phase_ > period * 1e6) phase_ = std::fmod(phase_, period);
            }
            out[i] = v;
        }
        return n * 2;
    }
    qint64 writeData(const char*, qint64) override { return -1; }
    // A fixed amount above zero, as the wave has no end and the sink must not take the device for
    // drained.
    qint64 bytesAvailable() const override { return 1 << 16; }
    bool isSequential() const override { return true; }

  private:
    int rate_;
    double hz_ = 0.0;
    double phase_ = 0.0;
};

QtSpeaker::QtSpeaker(QObject* parent) : QObject(parent) {}

QtSpeaker::~QtSpeaker() {
    // The sink reads from the generator, so it goes first.
    if (sink_) sink_->stop();
    sink_.reset();
    delete generator_;
}

void QtSpeaker::tone(double hz) {
    hz_ = hz;
    if (!audioOutputAvailable()) return;
    if (!sink_) {
        QAudioFormat format;
        format.setSampleRate(22050);
        format.setChannelCount(1);
        format.setSampleFormat(QAudioFormat::Int16);
        const QAudioDevice device = QMediaDevices::defaultAudioOutput();
        if (!device.isFormatSupported(format)) return;
        generator_ = new Generator(format.sampleRate());
        sink_ = std::make_unique<QAudioSink>(device, format);
    }
    generator_->setFrequency(hz);
    if (sink_->state() != QAudio::ActiveState) sink_->start(generator_);
}

void QtSpeaker::off() {
    hz_ = 0.0;
    if (generator_) generator_->setFrequency(0.0);
    if (sink_) sink_->stop();
}

}  // namespace zev
