#include "spectrum/spectrum_env.h"

#include "platform/clock.h"

namespace zev {

std::time_t SpectrumEnv::now() const {
    // Without the program's clock there is no "now" to stamp: the epoch keeps such records
    // reproducible instead of taking the machine's date behind the caller's back.
    return clock ? clock->wallTime() : std::time_t{0};
}

}  // namespace zev
