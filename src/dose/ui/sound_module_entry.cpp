// The entry of the sound module: the Qt Multimedia classes behind the program's interfaces.
#include "dose/ui/sound_effect_device.h"
#include "dose/ui/sound_module_api.h"
#include "dose/ui/tone_speaker.h"

namespace {

zev::Speaker* newSpeaker() {
    return new zev::ToneSpeaker;
}

void closeSpeaker(zev::Speaker* speaker) {
    static_cast<zev::ToneSpeaker*>(speaker)->close();
}

zev::WaveDevice* newWaveDevice() {
    return new zev::SoundEffectDevice;
}

const zev::SoundModuleApi kApi{zev::kSoundModuleVersion, newSpeaker, closeSpeaker, newWaveDevice};

}  // namespace

extern "C" __attribute__((visibility("default"))) const zev::SoundModuleApi* zev_sound_module() {
    return &kApi;
}
