#include "spectrum/spectrum_env.h"

#include "platform/clock.h"

namespace zev {

std::time_t SpectrumEnv::now() const {
    return clock ? clock->wallTime() : std::time(nullptr);
}

}  // namespace zev
