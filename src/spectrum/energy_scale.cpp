#include "spectrum/energy_scale.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <new>

#include "platform/interaction.h"
#include "spectrum/channel_copy.h"

namespace zev {

namespace {

constexpr const char* kBadChannelText = " Неправильный номер канала\nили калибровочная информация";
constexpr const char* kBadChannelCaption = "Ошибка";

bool finite(float v) {
    return std::isfinite(v);
}

// The energy at x on the straight segment between two points.
double interpolate(const Reper& prev, const Reper& cur, double x) {
    return prev.energy + (x - prev.channel) * (static_cast<double>(cur.energy) - prev.energy) /
                             (static_cast<double>(cur.channel) - prev.channel);
}

// The last few tables each thread computed, by channel count and the exact bits of the points'
// channels and energies (so that 0 and -0 stay apart).
struct RememberedTable {
    int channels = 0;
    int count = 0;
    std::array<uint32_t, 2 * Repers::kMaxPoints> bits{};
    std::vector<float> table;
};
constexpr std::size_t kRememberedTables = 4;
constexpr int kLongestRememberedTable = 16384;
thread_local std::array<RememberedTable, kRememberedTables> tRemembered;
thread_local std::size_t tNextRemembered = 0;

RememberedTable keyOf(const E_qel& s) {
    RememberedTable k;
    k.channels = s.channelCount;
    k.count = s.points.count;
    for (int p = 0; p < s.points.count; ++p) {
        k.bits[2 * static_cast<std::size_t>(p)] = std::bit_cast<uint32_t>(s.points.at(p).channel);
        k.bits[2 * static_cast<std::size_t>(p) + 1] =
            std::bit_cast<uint32_t>(s.points.at(p).energy);
    }
    return k;
}

bool sameKey(const RememberedTable& a, const RememberedTable& b) {
    return a.channels == b.channels && a.count == b.count && a.bits == b.bits;
}

bool recallTable(E_qel& s) {
    if (s.channelCount > kLongestRememberedTable) return false;
    const RememberedTable k = keyOf(s);
    for (const RememberedTable& r : tRemembered) {
        if (!r.table.empty() && sameKey(r, k) && r.table.size() == s.energyTable.size()) {
            copyChannels(s.energyTable.data(), r.table.data(), r.table.size());
            return true;
        }
    }
    return false;
}

void rememberTable(const E_qel& s) {
    if (s.channelCount > kLongestRememberedTable) return;
    RememberedTable& r = tRemembered[tNextRemembered];
    tNextRemembered = (tNextRemembered + 1) % kRememberedTables;
    std::vector<float> table = std::move(r.table);
    r = keyOf(s);
    assignChannels(table, s.energyTable);
    r.table = std::move(table);
}

}  // namespace

bool Repers::insert(const Reper& p) {
    if (count < 0) count = 0;
    if (count >= kMaxPoints) return false;
    int pos = 0;
    while (pos < count && points[static_cast<std::size_t>(pos)].channel < p.channel)
        ++pos;
    for (int i = count; i > pos; --i)
        points[static_cast<std::size_t>(i)] = points[static_cast<std::size_t>(i - 1)];
    points[static_cast<std::size_t>(pos)] = p;
    ++count;
    return true;
}

bool Repers::insertAfterEqual(const Reper& p) {
    if (count < 0) count = 0;
    if (count >= kMaxPoints) return false;
    int pos = count;
    while (pos > 0 && points[static_cast<std::size_t>(pos - 1)].channel > p.channel) {
        points[static_cast<std::size_t>(pos)] = points[static_cast<std::size_t>(pos - 1)];
        --pos;
    }
    points[static_cast<std::size_t>(pos)] = p;
    ++count;
    return true;
}

void Repers::copyRescaled(const Repers& from, int channels) {
    const Repers src = from;  // `from` may be this list
    const double r =
        src.pointChannels > 0 ? static_cast<double>(channels) / src.pointChannels : 1.0;
    reserveValue = src.reserveValue;
    upperChannel = static_cast<float>(src.upperChannel * r);
    clear();
    const int n = std::clamp<int>(src.count, 0, kMaxPoints);
    for (int i = 0; i < n; ++i) {
        const Reper& p = src.at(i);
        insertAfterEqual(Reper{static_cast<float>(p.channel * r), p.energy, p.reserve});
    }
    pointChannels = static_cast<int16_t>(channels);
}

E_qel::E_qel(int channels, const Repers& pointList, int mode, int defaultChannelCount) {
    const Repers given = pointList;
    points = Repers{};
    points.pointChannels = static_cast<int16_t>(channels);
    points.upperChannel = static_cast<float>(defaultChannelCount * 0.8);
    points.reserveValue = 20.0f;
    if (!allocateTable(channels)) return;
    if (given.count <= 0) {
        points.insert(0.0f, kDefaultEnergyMin);
        points.insert(static_cast<float>(channels - 1), kDefaultEnergyRange);
        points.upperChannel = static_cast<float>(channels * kDefaultUpperEnergy /
                                                 static_cast<double>(kDefaultEnergyRange));
        rebuild(points, 0);
    } else {
        rebuild(given, mode);
    }
}

bool E_qel::allocateTable(int channels) {
    if (channels < 1 || channels > 32767) {
        invalid |= 1;
        return false;
    }
    try {
        energyTable.assign(static_cast<std::size_t>(channels), 0.0f);
    } catch (const std::bad_alloc&) {
        invalid |= 1;
        return false;
    }
    channelCount = static_cast<int16_t>(channels);
    return true;
}

void E_qel::rebuild(const Repers& pointList, int mode) {
    if (invalid) return;
    const int n = channelCount;
    scaleMode = static_cast<int16_t>(mode);
    points.pointChannels = static_cast<int16_t>(n);

    bool good = pointList.count > 0 && pointList.count <= Repers::kMaxPoints;
    if (good) {
        points.copyRescaled(pointList, n);
        // A list whose last point is not above channel 0 cannot be extended through the
        // origin, and values that are not finite cannot be interpolated: such a list is as
        // unusable as an empty one.
        good = points.count > 0 && points.at(points.count - 1).channel > 0.0f &&
               finite(points.upperChannel);
        for (int i = 0; good && i < points.count; ++i)
            good = finite(points.at(i).channel) && finite(points.at(i).energy);
        if (good) {
            // Extreme but finite points can still overflow the table (the extension to N-1
            // divides by the last channel); a table with infinities is no scale either.
            computeTable();
            good = std::all_of(energyTable.begin(), energyTable.end(),
                               [](float e) { return std::isfinite(e); });
            if (good) return;
        }
    }
    points.clear();
    points.insert(0.0f, kDefaultEnergyMin);
    points.insert(static_cast<float>(n - 1), kDefaultEnergyRange);
    points.upperChannel =
        static_cast<float>(n * kDefaultUpperEnergy / static_cast<double>(kDefaultEnergyRange));
    points.reserveValue = 20.0f;
    points.storedCount = 2;
    points.pointChannels = static_cast<int16_t>(n);
    computeTable();
}

void E_qel::computeTable() {
    if (invalid) return;
    const int n = channelCount;
    if (static_cast<int>(energyTable.size()) != n && !allocateTable(n)) return;
    // Every mode gets a table from the points: other modes only come from files and are kept
    // as they are, but an unfilled table would leave stale or meaningless energies.
    if (points.count > 0) {
        if (points.at(0).channel > 0.0f) points.insert(0.0f, 0.0f);
        const Reper last = points.at(points.count - 1);
        if (n - 1 > last.channel && last.channel > 0.0f)
            points.insert(
                static_cast<float>(n - 1),
                static_cast<float>(last.energy * static_cast<double>(n - 1) / last.channel));
    }
    // Channels rise, so the segment of channel i+1 is never below that of channel i: one walk
    // along the points gives every channel the value channelToEnergy gives it. A list that is
    // not sorted (or holds a NaN, which the comparisons skip) takes the general lookup.
    bool ordered = true;
    for (int p = 0; ordered && p < points.count; ++p)
        ordered = !std::isnan(points.at(p).channel) &&
                  (p == 0 || points.at(p - 1).channel <= points.at(p).channel);
    if (ordered && recallTable(*this)) {
        // The same points on the same channel count were tabulated a moment ago (a default
        // record, a copy of the background, every file of a series on one calibration).
    } else if (ordered) {
        int p = 0;
        for (int i = 0; i < n; ++i) {
            const double x = i;
            while (p < points.count && x > points.at(p).channel)
                ++p;
            double e;
            if (p < points.count)
                e = x == points.at(p).channel ? points.at(p).energy
                    : p == 0                  ? 0.0
                                              : interpolate(points.at(p - 1), points.at(p), x);
            else
                e = beyondLastPoint(x, nullptr);
            energyTable[static_cast<std::size_t>(i)] = static_cast<float>(e);
        }
        rememberTable(*this);
    } else {
        for (int i = 0; i < n; ++i)
            energyTable[static_cast<std::size_t>(i)] = static_cast<float>(channelToEnergy(i));
    }
    energyMin = energyTable.front();
    energyMax = energyTable.back();
    energySpan = energyMax - energyMin;
    energyStep = n > 1 ? energySpan / static_cast<float>(n - 1) : 0.0f;
    tableSorted_ = std::is_sorted(energyTable.begin(), energyTable.end());
}

double E_qel::channelToEnergy(double x, bool* outOfRange) const {
    if (outOfRange) *outOfRange = false;
    const int n = channelCount;
    for (int p = 0; p < points.count; ++p) {
        if (x >= n) break;
        const Reper& cur = points.at(p);
        if (x == cur.channel) return cur.energy;
        if (x < cur.channel) {
            if (p == 0) return 0.0;
            return interpolate(points.at(p - 1), cur, x);
        }
    }
    return beyondLastPoint(x, outOfRange);
}

double E_qel::beyondLastPoint(double x, bool* outOfRange) const {
    // A full list could not take its end point at N-1: the channels above its last point follow
    // the same extension through the origin that the end point would have given.
    if (points.full() && x <= channelCount - 1) {
        const Reper& last = points.at(points.count - 1);
        if (last.channel > 0.0f && x > last.channel) return last.energy * x / last.channel;
    }
    if (outOfRange) *outOfRange = true;
    return 0.0;
}

double E_qel::channelToEnergy(double x, Interaction& ui) const {
    bool bad = false;
    const double e = channelToEnergy(x, &bad);
    if (bad) ui.messageOnce("spectrum.badChannel", kBadChannelText, kBadChannelCaption);
    return e;
}

namespace {

// The last few channels each thread's bisections gave, by the energy's bits and the scale the
// answer depends on alone: the channel count and the exact bits of the points.
struct RememberedChannel {
    int channels = -1;
    int count = -1;
    std::array<uint32_t, 2 * Repers::kMaxPoints> bits{};
    uint64_t energy = 0;
    double channel = 0.0;
};
constexpr std::size_t kRememberedChannels = 8;
thread_local std::array<RememberedChannel, kRememberedChannels> tChannels;
thread_local std::size_t tNextChannel = 0;

bool samePoints(const RememberedChannel& r, const Repers& points) {
    for (int p = 0; p < points.count; ++p)
        if (r.bits[2 * static_cast<std::size_t>(p)] !=
                std::bit_cast<uint32_t>(points.at(p).channel) ||
            r.bits[2 * static_cast<std::size_t>(p) + 1] !=
                std::bit_cast<uint32_t>(points.at(p).energy))
            return false;
    return true;
}

}  // namespace

double E_qel::energyToChannel(double e) const {
    const uint64_t energy = std::bit_cast<uint64_t>(e);
    const bool listed = points.count >= 0 && points.count <= Repers::kMaxPoints;
    if (listed)
        for (const RememberedChannel& r : tChannels)
            if (r.channels == channelCount && r.count == points.count && r.energy == energy &&
                samePoints(r, points))
                return r.channel;
    const double c = bisectEnergy(e);
    if (listed) {
        RememberedChannel& r = tChannels[tNextChannel];
        tNextChannel = (tNextChannel + 1) % kRememberedChannels;
        r.channels = channelCount;
        r.count = points.count;
        for (int p = 0; p < points.count; ++p) {
            r.bits[2 * static_cast<std::size_t>(p)] = std::bit_cast<uint32_t>(points.at(p).channel);
            r.bits[2 * static_cast<std::size_t>(p) + 1] =
                std::bit_cast<uint32_t>(points.at(p).energy);
        }
        r.energy = energy;
        r.channel = c;
    }
    return c;
}

double E_qel::bisectEnergy(double e) const {
    double lo = 0.0;
    double hi = channelCount - 1;
    double elo = channelToEnergy(lo);
    double ehi = channelToEnergy(hi);
    while (hi - lo > 2.0) {
        const double mid = (lo + hi) / 2.0;
        const double emid = channelToEnergy(mid);
        if (emid == e) return mid;
        if (emid < e) {
            lo = mid;
            elo = emid;
        } else {
            hi = mid;
            ehi = emid;
        }
    }
    if (ehi - elo <= 0.0) return (lo + hi) / 2.0;
    return lo + (e - elo) * (hi - lo) / (ehi - elo);
}

double E_qel::tableEnergyToChannel(float e, int startChannel) const {
    const int n = static_cast<int>(energyTable.size());
    if (n == 0) return 0.0;
    int k = std::clamp(startChannel, 0, n);
    if (tableSorted_) {
        // The first channel at or above e, as the walk below finds it in a sorted table.
        k = static_cast<int>(std::lower_bound(energyTable.begin() + k, energyTable.end(), e) -
                             energyTable.begin());
    } else {
        while (k < n && energyTable[static_cast<std::size_t>(k)] < e)
            ++k;
    }
    if (k <= 0) return 0.0;
    if (k >= n) return n - 1;
    const double below = energyTable[static_cast<std::size_t>(k - 1)];
    const double above = energyTable[static_cast<std::size_t>(k)];
    double c = k;
    // Between channels k-1 and k. When the search started at k the energy of k-1 may not be
    // below e; the channel found is then the answer.
    if (above > below && e > below) c = (k - 1) + (e - below) / (above - below);
    return std::min(c, static_cast<double>(n - 1));
}

void E_qel::copyScale(const E_qel& other) {
    if (invalid || &other == this) return;
    if (channelCount != other.channelCount && !allocateTable(other.channelCount)) return;
    scaleMode = other.scaleMode;
    points.copyRescaled(other.points, channelCount);
    assignChannels(energyTable, other.energyTable);
    energyMin = other.energyMin;
    energyMax = other.energyMax;
    energySpan = other.energySpan;
    energyStep = other.energyStep;
    tableSorted_ = other.tableSorted_;
}

void E_qel::setLinear(int channels, float eMax, float eMin, float eUpper) {
    if (invalid) return;
    if (channels != channelCount && !allocateTable(channels)) return;
    points.clear();
    points.pointChannels = static_cast<int16_t>(channels);
    points.reserveValue = 20.0f;
    if (finite(eMax) && finite(eMin) && eMax > eMin) {
        points.upperChannel = static_cast<float>(channels * (static_cast<double>(eUpper) - eMin) /
                                                 (static_cast<double>(eMax) - eMin));
        points.insert(0.0f, eMin);
        points.insert(static_cast<float>(channels - 1), eMax);
    } else {
        // Equal end energies give no scale at all; the default one is the sound stand-in.
        points.upperChannel = static_cast<float>(channels * kDefaultUpperEnergy /
                                                 static_cast<double>(kDefaultEnergyRange));
        points.insert(0.0f, kDefaultEnergyMin);
        points.insert(static_cast<float>(channels - 1), kDefaultEnergyRange);
    }
    points.storedCount = 2;
    rebuild(points, 0);
}

bool E_qel::sameScale(const E_qel& other) const {
    if (channelCount != other.channelCount || points.count != other.points.count ||
        scaleMode != other.scaleMode)
        return false;
    for (int i = 0; i < points.count; ++i) {
        if (points.at(i).channel != other.points.at(i).channel ||
            points.at(i).energy != other.points.at(i).energy)
            return false;
    }
    return true;
}

}  // namespace zev
