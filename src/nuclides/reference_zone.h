#pragma once
// Where the stabilization reference peak is expected: a channel window and a count-rate window
// (counts per second), from section "main" of the main settings file. The defaults suit a
// 1024-channel spectrum; a device with another channel count needs its own values.
#include <cstdint>

namespace zev {

class Profile;

struct ReferenceZone {
    int32_t kRepMin = 250;  // "KRepMin"
    int32_t kRepMax = 730;  // "KRepMax"
    double sRepMin = 30.0;  // "SRepMin"
    double sRepMax = 65.0;  // "SRepMax"
    bool noReper = false;   // "NoReperFlag": work without a reference peak

    static ReferenceZone read(const Profile& mainSettings);
};

}  // namespace zev
