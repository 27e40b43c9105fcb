#pragma once
// The common root of the program's data and drawing objects: two 16-bit words. `invalid` is
// sticky: once set, every operation on the object does nothing. `status` is the second word; the
// spectrum record uses it as its load status (0 success, 1 bad format, 2 out of memory).
#include <cstdint>

namespace zev {

// Obj (объект): the common root of the data and drawing objects.
struct Obj {
    int16_t invalid = 0;
    int16_t status = 0;

    bool isValid() const { return invalid == 0; }
};

}  // namespace zev
