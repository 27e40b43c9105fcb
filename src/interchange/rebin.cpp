// The channel count and the energy scale of a record changed on request.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "interchange/import_support.h"
#include "interchange/spectrum_io.h"
#include "platform/codepage.h"
#include "platform/numbers.h"

namespace zev {

using namespace interchange;

// Rebins by cumulative sums: each new channel gets the difference between the counts below its
// upper and its lower edge, so a count lying across an edge is shared out in proportion. Counts
// 10, 5, 20 put into 2 channels have the middle edge at 1.5, where 10 + round(2.5) = 13 counts lie
// below, giving 13 and 22. The sum stays 35 because neighbours share the same rounded edge.
Result<Frame_qel> rebinRecord(const Frame_qel& src, int channels) {
    if (!channelCountFits(channels))
        return Result<Frame_qel>::failure(LoadStatus::BadFormat, channelCountError(channels));
    const int n = src.channelCount;
    const std::vector<int32_t>& c = src.measuredCounts;
    // The sums are 64-bit because a total may pass 32 bits even when each channel fits; the extra
    // last entry holds the total.
    std::vector<int64_t> prefix(static_cast<std::size_t>(n) + 1, 0);
    for (int i = 0; i < n; ++i)
        prefix[static_cast<std::size_t>(i) + 1] =
            prefix[static_cast<std::size_t>(i)] + c[static_cast<std::size_t>(i)];
    // Counts below position x (channel i covers [i, i + 1)), rounded to whole counts.
    auto below = [&](int64_t num) {  // x = num / channels
        const int64_t whole = num / channels;
        // The last edge falls exactly on n, where c has no channel to take a fraction of.
        if (whole >= n) return prefix[static_cast<std::size_t>(n)];
        const double frac = double(num % channels) / channels;
        return prefix[static_cast<std::size_t>(whole)] +
               static_cast<int64_t>(std::llround(frac * c[static_cast<std::size_t>(whole)]));
    };
    std::vector<int32_t> out(static_cast<std::size_t>(channels));
    for (int j = 0; j < channels; ++j) {
        // Widening before the multiplication keeps the edge product in 64 bits.
        const int64_t v = below(int64_t(j + 1) * n) - below(int64_t(j) * n);
        if (v > std::numeric_limits<int32_t>::max() || v < std::numeric_limits<int32_t>::min())
            return Result<Frame_qel>::failure(
                LoadStatus::BadFormat, "a channel of the new spectrum would overflow 32 bits");
        out[static_cast<std::size_t>(j)] = static_cast<int32_t>(v);
    }
    Frame_qel r(channels, src.points, src.scaleMode, src.env());
    if (r.invalid)
        return Result<Frame_qel>::failure(LoadStatus::OutOfMemory,
                                          "the spectrum record cannot be made");
    setCounts(r, out);
    r.paramVectors = src.paramVectors;
    r.stamp.time = src.stamp.time;
    r.stamp.text = src.stamp.text;
    r.description = src.description;
    r.liveTime = src.liveTime;
    r.auxA = src.auxA;
    r.auxB = src.auxB;
    r.upperEnergy = src.upperEnergy;
    return r;
}

// Sorts and checks its own copy of the points, stretches two or more of them to the ends of the
// spectrum and then rebuilds r with them. The checks before the rebuild return without calling it.
bool setScalePoints(Frame_qel& r, std::vector<std::pair<double, double>> pts, std::string* error) {
    auto fail = [&](const char* why) {
        if (error) *error = why;
        return false;
    };
    const int n = r.channelCount;
    if (pts.empty()) return fail("no scale points");
    std::sort(pts.begin(), pts.end());
    for (std::size_t i = 0; i < pts.size(); ++i) {
        if (!(pts[i].first >= 0 && pts[i].first <= n - 1))
            return fail("a scale point lies outside the spectrum's channels");
        // After sorting, two points on one channel are neighbours, so the strict comparison
        // refuses duplicates and also keeps line() from dividing by zero.
        if (i > 0 && !(pts[i].first > pts[i - 1].first && pts[i].second > pts[i - 1].second))
            return fail("the scale points must rise in channel and energy");
    }
    if (pts.size() == 1) {
        if (!(pts[0].first > 0 && pts[0].second > 0))
            return fail("a single scale point needs a channel and an energy above 0");
    } else {
        auto line = [](const std::pair<double, double>& a, const std::pair<double, double>& b,
                       double x) {
            return a.second + (x - a.first) * (b.second - a.second) / (b.first - a.first);
        };
        // The end points continue the outermost segment. With 31 channels and the points (10, 120)
        // and (20, 220), channel 0 gets 20 and channel 30 gets 320.
        if (pts.front().first > 0) pts.insert(pts.begin(), {0.0, line(pts[0], pts[1], 0.0)});
        const std::size_t k = pts.size();
        if (pts.back().first < n - 1)
            pts.push_back({n - 1.0, line(pts[k - 2], pts[k - 1], n - 1.0)});
    }
    // Counted after the ends are added, so a list that was within the limit as given can still be
    // refused.
    if (pts.size() > static_cast<std::size_t>(Repers::kMaxPoints))
        return fail("a scale holds at most 20 points, the ends included");
    Repers list = pointList(r, n, pts);
    list.upperChannel = r.points.upperChannel;
    list.reserveValue = r.points.reserveValue;
    r.rebuild(list, 0);
    if (!scaleHolds(r, list)) return fail("the scale points are unusable");
    return true;
}

}  // namespace zev
