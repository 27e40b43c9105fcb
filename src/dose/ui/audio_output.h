#pragma once
// Whether the machine has a sound output, and quiet handling of the machines that have none:
// the sound classes check for an output before they touch Qt Multimedia, and Qt's own
// "no audio device" complaints are dropped from the log.

namespace zev {

// True when at least one audio output device is present.
bool hasAudioOutput();

// Installs (once) a message filter that drops Qt Multimedia's warnings about a missing audio
// device; every other message goes on to the handler that was installed before.
void installAudioWarningFilter();

}  // namespace zev
