#pragma once
// Where the stabilization reference peak is expected: a channel window and a count-rate window
// (counts per second), from section "main" of the main settings file. The defaults suit a
// 1024-channel spectrum; a device with another channel count needs its own values.
#include <cstdint>

#include "peaks/search_parameters.h"

namespace zev {

class Profile;

// The zone when the settings give none (kDefaultKRepMin, the lowest channel, is the peak
// engine's).
inline constexpr int32_t kDefaultKRepMax = 730;
inline constexpr int32_t kDefaultSRepMin = 30;
inline constexpr int32_t kDefaultSRepMax = 65;

struct ReferenceZone {
    int32_t kRepMin = kDefaultKRepMin;  // "KRepMin"
    int32_t kRepMax = kDefaultKRepMax;  // "KRepMax"
    double sRepMin = kDefaultSRepMin;   // "SRepMin", integers in the file
    double sRepMax = kDefaultSRepMax;   // "SRepMax"
    bool noReper = false;               // "NoReperFlag": work without a reference peak

    static ReferenceZone read(const Profile& mainSettings);
};

inline constexpr ReferenceZone kDefaultReferenceZone{};

}  // namespace zev
