#pragma once
// The program-wide settings a spectrum view reads (the application keeps them; the view holds a
// reference so it always sees the current values).
#include <cstdint>

namespace zev {

struct ViewSettings {
    int32_t allSpChNumber = 1023;  // "main"/"AllSpChNumber": last channel of "whole spectrum"
    int32_t kRepMin = 250;         // reference naming: channel above this
    double sRepMin = 30.0;         // ... and count rate in [sRepMin, sRepMax)
    double sRepMax = 65.0;
    int32_t noReperFlag = 0;  // nonzero: identification names no reference peak
};

}  // namespace zev
