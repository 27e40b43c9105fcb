#pragma once
// The program-wide settings a spectrum view reads (the application keeps them; the view holds a
// reference so it always sees the current values).
#include <cstdint>

#include "nuclides/reference_zone.h"
#include "spectrum/to_frame.h"

namespace zev {

struct ViewSettings {
    // "main"/"AllSpChNumber": last channel of "whole spectrum"
    int32_t allSpChNumber = kDefaultAllSpChNumber;
    int32_t kRepMin = kDefaultKRepMin;  // reference naming: channel above this
    double sRepMin = kDefaultSRepMin;   // ... and count rate in [sRepMin, sRepMax)
    double sRepMax = kDefaultSRepMax;
    int32_t noReperFlag = 0;  // nonzero: identification names no reference peak
};

}  // namespace zev
