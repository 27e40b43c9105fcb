#pragma once
// What the sound module (libzev_sound.so, the only part of the program that links Qt
// Multimedia) hands the program: makers of the Qt Multimedia speaker and wave device. The
// module is built from this tree with the same compiler, so the objects cross the boundary as
// the program's own classes and are deleted through their virtual destructors.
#include "dose/speaker.h"
#include "dose/wave_playback.h"

namespace zev {

struct SoundModuleApi {
    int version;  // kSoundModuleVersion of the tree the module was built from
    Speaker* (*newSpeaker)();
    // Releases the speaker's audio stream; a later tone opens it again.
    void (*closeSpeaker)(Speaker*);
    WaveDevice* (*newWaveDevice)();
};

inline constexpr int kSoundModuleVersion = 1;
inline constexpr const char* kSoundModuleEntry = "zev_sound_module";

}  // namespace zev

// The module's one exported symbol.
extern "C" const zev::SoundModuleApi* zev_sound_module();
