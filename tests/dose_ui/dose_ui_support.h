#pragma once
// What the dose window's GUI tests share besides the dose meter's test doubles.
#include "support/dose_fakes.h"
#include "support/qt_test_support.h"
#include "support/temp_dir.h"

namespace zev::test {

// The raw channel I value that the default coefficient turns into `uSvPerHour`.
inline double rawChannelI(double uSvPerHour) {
    return uSvPerHour / 67.068;
}

}  // namespace zev::test
