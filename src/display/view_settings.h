#pragma once
// The program-wide settings a spectrum view reads. They refer to the values start-up read, so a
// view always sees the current ones; left out, they are the defaults.
#include <cstdint>

#include "nuclides/reference_zone.h"
#include "spectrum/scale_transfer.h"

namespace zev {

struct ViewSettings {
    // "main"/"AllSpChNumber": last channel of "whole spectrum".
    const int32_t& allSpChNumber = kDefaultAllSpChNumber;
    // Where identification names the reference peak.
    const ReferenceZone& zone = kDefaultReferenceZone;
};

}  // namespace zev
