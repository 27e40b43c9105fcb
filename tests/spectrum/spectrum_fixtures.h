#pragma once
// Small builders shared by the spectrum tests.
#include "spectrum/spectrum_record.h"
#include "support/temp_dir.h"

namespace zev::test {

// A list of points over `channels` channels.
inline Repers makePoints(int channels, std::initializer_list<std::pair<float, float>> pts) {
    Repers r;
    r.pointChannels = static_cast<int16_t>(channels);
    for (auto [c, e] : pts)
        r.insert(c, e);
    return r;
}

}  // namespace zev::test
