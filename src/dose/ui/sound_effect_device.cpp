#include "dose/ui/sound_effect_device.h"

#include <QEventLoop>
#include <QFile>
#include <QSoundEffect>
#include <QTimer>
#include <QUrl>

#include "dose/ui/audio_output.h"

namespace zev {

namespace {
constexpr int kOpenTimeoutMs = 3000;
}

SoundEffectDevice::SoundEffectDevice() {
    installAudioWarningFilter();
}

SoundEffectDevice::~SoundEffectDevice() {
    close();
}

bool SoundEffectDevice::open(const std::filesystem::path& file) {
    close();
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return false;
    // Without an output QSoundEffect "plays" forever without a sound; do not start it at all.
    if (!hasAudioOutput()) return false;

    auto effect = std::make_unique<QSoundEffect>();
    effect->setSource(QUrl::fromLocalFile(QFile::decodeName(file.c_str())));
    if (effect->status() == QSoundEffect::Loading || effect->status() == QSoundEffect::Null) {
        QEventLoop wait;
        QObject::connect(effect.get(), &QSoundEffect::statusChanged, &wait, [&] {
            if (effect->status() != QSoundEffect::Loading) wait.quit();
        });
        QTimer::singleShot(kOpenTimeoutMs, &wait, &QEventLoop::quit);
        wait.exec(QEventLoop::ExcludeUserInputEvents);
    }
    if (effect->status() != QSoundEffect::Ready) return false;
    effect_ = std::move(effect);
    return true;
}

bool SoundEffectDevice::setTimeFormatSamples() {
    // QSoundEffect has no position unit to set; a decoded effect is what that step checks.
    return effect_ && effect_->status() == QSoundEffect::Ready;
}

void SoundEffectDevice::play() {
    if (effect_) effect_->play();
}

void SoundEffectDevice::stop() {
    if (effect_) effect_->stop();
}

void SoundEffectDevice::close() {
    effect_.reset();
}

}  // namespace zev
