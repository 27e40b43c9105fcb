#include "dose/wave_playback.h"

#include "platform/interaction.h"

namespace zev {

bool wavePlaybackEnabled(std::string_view driverEntry) {
    return driverEntry.find("qel") != std::string_view::npos;
}

void WavePlayback::play(const std::filesystem::path& file) {
    if (!enabled_) return;
    // A second start replaces the sound that is playing, so a device is never left open.
    stop();
    if (!device_.open(file)) {
        openFailed_ = true;
        return;
    }
    open_ = true;
    if (!device_.setTimeFormatSamples()) {
        ui_.message("Ошибка T", "Звуковое сопровождение", Buttons::Ok, Icon::Exclamation);
        return;
    }
    device_.play();
}

void WavePlayback::stop() {
    if (!open_) return;
    device_.stop();
    device_.close();
    open_ = false;
}

}  // namespace zev
