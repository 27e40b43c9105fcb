#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "peaks/peak_engine.h"
#include "platform/atomic_file.h"
#include "spectrum/spectrum_record.h"

namespace zev {
namespace {

// Just enough of the IAEA SPE text format for a test: the live time ("$MEAS_TIM:", live then
// real seconds) and the counts ("$DATA:", first and last channel, then one count per line).
struct Spe {
    std::vector<int32_t> counts;
    uint32_t liveTime = 0;
};

Spe readSpe(const std::string& text) {
    Spe spe;
    std::istringstream in(text);
    std::string line;
    auto next = [&] {
        if (!std::getline(in, line)) return false;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return true;
    };
    while (next()) {
        if (line == "$MEAS_TIM:" && next()) {
            spe.liveTime = static_cast<uint32_t>(std::stoul(line));
        } else if (line == "$DATA:" && next()) {
            std::istringstream range(line);
            int first = 0, last = -1;
            range >> first >> last;
            for (int c = first; c <= last && next(); ++c)
                spe.counts.push_back(std::stoi(line));
        }
    }
    return spe;
}

Frame_qel frameOf(const std::vector<int32_t>& counts, uint32_t liveTime) {
    Frame_qel f(static_cast<int>(counts.size()), Repers{}, 0);
    f.displayCounts = counts;
    f.integral = f.sumDisplayCounts();
    f.liveTime = liveTime;
    return f;
}

const TPic* strongest(const TPicList& list) {
    const TPic* best = nullptr;
    for (const TPic& p : list.records())
        if (!best || p.netArea > best->netArea) best = &p;
    return best;
}

TEST(RealSpectrum, TheCs137LineIsTheStrongestPeakAtAnyChannelCount) {
    const auto text = readFileBytes(ZEV_TEST_DATA "/peaks/Cs137LowResNoCalib.spe");
    ASSERT_TRUE(text.has_value());
    const Spe spe = readSpe(*text);
    ASSERT_EQ(spe.counts.size(), 2048u);
    ASSERT_EQ(spe.liveTime, 28u);

    // As measured (2048 channels), and summed in pairs to the usual 1024 channels.
    std::vector<int32_t> half(1024);
    for (std::size_t i = 0; i < half.size(); ++i)
        half[i] = spe.counts[2 * i] + spe.counts[2 * i + 1];
    struct Case {
        const std::vector<int32_t>* counts;
        double expectedChannel;  // 661.7 keV, from the line's position in the raw counts
    } cases[] = {{&spe.counts, 285.0}, {&half, 142.25}};
    for (const Case& c : cases) {
        Frame_qel f = frameOf(*c.counts, spe.liveTime);
        TPicList list;
        PeakEnv env;
        const int n = Pic_qel(f, list, env).search();
        ASSERT_GE(n, 1) << c.counts->size() << " channels";
        const TPic* p = strongest(list);
        EXPECT_NEAR(p->channel, c.expectedChannel, c.expectedChannel * 0.01)
            << c.counts->size() << " channels";
        // About 8800 counts in the photopeak of a 28 s measurement.
        EXPECT_NEAR(p->netArea, 8800.0, 600.0);
        EXPECT_NEAR(p->countRate, p->netArea / 28.0f, 1e-2f);
        EXPECT_LE(p->leftChannel, p->channel);
        EXPECT_GE(p->rightChannel, p->channel);
    }
}

}  // namespace
}  // namespace zev
