#include "peaks/peak_engine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

#include "platform/numbers.h"
#include "spectrum/channel_copy.h"
#include "spectrum/spectrum_record.h"

namespace zev {

namespace {

const double kSqrt8Ln2 = std::sqrt(8.0 * std::log(2.0));

// Half the length of the nine-point kernel the window sizes were designed around.
constexpr int kKernelHalf = 4;
// Candidates need at least this background-free sum in their first window.
constexpr float kMinNetSum = 100.0f;
// Below the reference zone the fitted width may deviate from the model by less than this.
constexpr double kMaxWidthDeviation = 0.45;
// Peak shapes flatter than this excess kurtosis are boxes, not peaks.
constexpr double kMinKurtosis = -1.0;
constexpr float kFloor = 0.001f;

int clampInt(int v, int lo, int hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

// The slope sums' reach e of every channel depends only on the resolution model and the
// channel count; it is worked out once per model and length for the whole process (a batch runs
// thousands of engines on the same model) and shared read-only.
struct SlopeReach {
    float resolution = 0.0f;
    float referenceEnergy = 0.0f;
    int channels = 0;
    // The first channel the profile is not computed for: the profile stops where q + W(q)
    // reaches the end of the spectrum.
    int stop = 0;
    std::vector<int> reach;  // e of channels 0 ... stop - 1 (0 ... 2 unused)
    // The channels 3 ... stop - 1 in the runs the profile is summed in: a channel whose sums
    // reach past either end alone (edge), otherwise up to kRun neighbours of the same e.
    struct Run {
        int first = 0;
        int count = 0;
        int e = 0;
        bool edge = false;
    };
    std::vector<Run> runs;
};

constexpr int kRun = 64;

bool sameBits(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

std::shared_ptr<const SlopeReach> slopeReach(const ResolutionModel& model, int n) {
    static std::mutex m;
    static std::vector<std::shared_ptr<const SlopeReach>> kept;  // most recent last
    constexpr std::size_t kKept = 8;
    {
        std::lock_guard<std::mutex> lock(m);
        for (std::size_t i = kept.size(); i-- > 0;) {
            const SlopeReach& r = *kept[i];
            if (r.channels == n && sameBits(r.resolution, model.resolution) &&
                sameBits(r.referenceEnergy, model.referenceEnergy))
                return kept[i];
        }
    }
    auto r = std::make_shared<SlopeReach>();
    r->resolution = model.resolution;
    r->referenceEnergy = model.referenceEnergy;
    r->channels = n;
    r->reach.assign(static_cast<std::size_t>(std::max(n, 3)), 0);
    int q = 3;
    for (; q < n; ++q) {
        const int w = model.modelWidth(q);
        if (!(q < n - w)) break;
        const int e = truncToInt32(w / 3.0);
        r->reach[static_cast<std::size_t>(q)] = e <= 3 ? 3 : e;
    }
    r->stop = q;
    const int* const reachOf = r->reach.data();
    for (q = 3; q < r->stop;) {
        const int e = reachOf[q];
        if (!(q - e > 0 && q + e < n)) {
            r->runs.push_back({q, 1, e, true});
            ++q;
            continue;
        }
        // Channels above q with the same e lie inside the spectrum too while q + e does.
        int end = q + 1;
        while (end < r->stop && end - q < kRun && reachOf[end] == e && end + e < n)
            ++end;
        r->runs.push_back({q, end - q, e, false});
        q = end;
    }
    std::lock_guard<std::mutex> lock(m);
    if (kept.size() >= kKept) kept.erase(kept.begin());
    kept.push_back(r);
    return r;
}

}  // namespace

Pic_qel::Pic_qel(Frame_qel& spectrum, TPicList& peakList, PeakEnv& env)
    : spectrum_(spectrum), peakList_(peakList), env_(env), params_(env.params) {
    if (env_.beforePreparation) env_.beforePreparation();
    if (!spectrum_.isValid()) {
        failed = 1;
        return;
    }
    // The record promises equal lengths; trusting the shortest keeps a damaged one harmless.
    std::size_t n =
        spectrum_.channelCount > 0 ? static_cast<std::size_t>(spectrum_.channelCount) : 0;
    n = std::min({n, spectrum_.displayCounts.size(), spectrum_.energyTable.size()});
    if (n < 1) {
        failed = 1;
        return;
    }
    n_ = static_cast<int>(n);
    try {
        work_.assign(n + 1, 0.0f);
        smoothed_.assign(n + 1, 0.0f);
        slope_.assign(n + 1, 0.0f);
        if (env_.rawNet.size() < n + 1) env_.rawNet.resize(n + 1, 0.0f);
    } catch (const std::bad_alloc&) {
        work_ = {};
        smoothed_ = {};
        slope_ = {};
        failed = 1;
        return;
    }
    prepare();
}

void Pic_qel::prepare() {
    for (int i = 0; i < n_; ++i)
        work_[i] = static_cast<float>(spectrum_.displayCounts[i]);
    smoothInPlace(std::span<float>(work_.data(), static_cast<std::size_t>(n_)), kSmoothingHalfWidth,
                  env_.smoothing);
    copyChannels(smoothed_.data(), work_.data(), work_.size());

    // Slope profile: the sum of the e channels above q minus the e channels below, with e a
    // third of the model width (at least 3); channel 0 and channels beyond the ends count as 0.
    // Neighbouring channels share e, so a run of them inside the spectrum is summed side by
    // side: each channel's sums still add the same values in the same order.
    auto v = [this](int c) { return c > 0 && c < n_ ? work_[c] : 0.0f; };
    const std::shared_ptr<const SlopeReach> reach = slopeReach(params_, n_);
    const float* const c = work_.data();
    float* const out = slope_.data();
    for (const SlopeReach::Run& run : reach->runs) {
        const int q = run.first;
        const int e = run.e;
        if (run.edge) {
            float up = 0.0f, down = 0.0f;
            for (int k = 1; k <= e; ++k) {
                up += v(q + k);
                down += v(q - k);
            }
            out[q] = up - down;
            continue;
        }
        const int m = run.count;
        float up[kRun], down[kRun];
        for (int t = 0; t < m; ++t)
            up[t] = down[t] = 0.0f;
        for (int k = 1; k <= e; ++k) {
            const float* above = c + q + k;
            const float* below = c + q - k;
            for (int t = 0; t < m; ++t) {
                up[t] += above[t];
                down[t] += below[t];
            }
        }
        for (int t = 0; t < m; ++t)
            out[q + t] = up[t] - down[t];
    }
}

void Pic_qel::restoreWork() {
    if (dirtyFrom_ > dirtyTo_) return;
    std::copy(smoothed_.begin() + dirtyFrom_, smoothed_.begin() + dirtyTo_ + 1,
              work_.begin() + dirtyFrom_);
    dirtyFrom_ = n_;
    dirtyTo_ = -1;
}

double Pic_qel::energyOf(double channel) const {
    // A position outside the scale has energy 0. The searches run this per candidate, and after
    // every accumulation, so only a user's own localization says so.
    return ui ? spectrum_.channelToEnergy(channel, *ui) : spectrum_.channelToEnergy(channel);
}

bool Pic_qel::flatnessRejects(int a) const {
    const double f = params_.fwhm(a);
    const int lo = clampInt(truncToInt32(a - f), 0, n_ - 1);
    const int hi = clampInt(truncToInt32(a + f), 0, n_ - 1);
    double s = 0.0;
    for (int k = lo; k <= hi; ++k)
        s += work_[k];
    if (!(s > 0.0)) return false;
    double m2 = 0.0, m4 = 0.0;
    for (int k = lo; k < hi; ++k) {
        const double d2 = (k - a) * static_cast<double>(k - a);
        m2 += d2 * work_[k] / s;
        m4 += d2 * d2 * work_[k] / s;
    }
    // A shape without spread cannot be judged; only a measurable box shape is refused.
    if (!(m2 > 0.0)) return false;
    return m4 / (m2 * m2) - 3.0 < kMinKurtosis;
}

int Pic_qel::locate(int a) {
    peakChannel = 0;
    restoreWork();
    int w = params_.modelWidth(a);
    const double halfWin = params_.halfWindow(a);
    left = std::max(0, truncToInt32(a - kKernelHalf - halfWin));
    right = std::min(n_ - 1, truncToInt32(halfWin + a + kKernelHalf));

    peakChannel = a;
    netSum = 0.0f;
    background(left, right);
    peakChannel = 0;
    restoreWork();

    if (netSum < kMinNetSum) return -1;
    if (a > 70 && a < env_.kRepMin && flatnessRejects(a)) return -1;
    // A window cut short by the ends of the spectrum cannot hold the peak.
    if (w >= right - left - 8 && a <= env_.kRepMin) return -1;

    left = clampInt(truncToInt32(a - halfWin), 0, n_ - 1);
    right = clampInt(truncToInt32(halfWin + a), 0, n_ - 1);
    int m = left;
    for (int j = left; j <= right; ++j)
        if (work_[j] > work_[m]) m = j;
    if (work_[m] <= params_.heightThreshold && a <= env_.kRepMin) return -1;

    w = params_.modelWidth(m);
    double t = params_.halfWindow(m);
    if (m >= env_.kRepMin) t *= 2.0;
    left = clampInt(truncToInt32(m - t), 0, n_ - 1);
    right = clampInt(truncToInt32(params_.halfWindow(m) + m), 0, n_ - 1);

    // Left edge: the lowest point below the maximum, then down the rising flank while the slope
    // still rises, then the last of equal minima.
    int lb = m;
    for (int j = m; j >= left; --j) {
        if (work_[j] <= work_[lb]) lb = j;
        if (work_[j] <= 0.0f) break;
    }
    if (slope_[lb] > 0.0f) {
        for (int steps = 0; steps < 2 * w && slope_[lb] > 0.0f && lb > 0; ++steps)
            --lb;
    }
    for (int j = lb; j <= m - 1; ++j)
        if (work_[j] <= work_[lb]) lb = j;

    int rb = m;
    for (int j = m; j <= right; ++j) {
        if (work_[j] < work_[rb]) rb = j;
        if (work_[j] <= 0.0f) break;
    }
    if (slope_[rb] < 0.0f) {
        for (int steps = 0; steps < 2 * w && slope_[rb] < 0.0f && rb < n_ - 1; ++steps)
            ++rb;
    }
    for (int j = rb; j >= m + 1; --j)
        if (work_[j] < work_[rb]) rb = j;

    left = lb;
    right = rb;
    peakChannel = m;
    return m;
}

int Pic_qel::search() {
    if (failed || spectrum_.integral == 0) return 0;
    // The scan starts a model width above channel 20, or at the channel the user set, and stops
    // before the last four channels.
    int i = std::min(params_.searchStart(), n_);
    int prev = 0;  // channel of the last candidate examined
    float sPrev = 0.0f;
    // The three slopes around i, moved up one channel a step (nothing in the loop changes the
    // profile).
    float below = slopeAt(i - 1), at = slopeAt(i), above = slopeAt(i + 1);
    do {
        const float s = below + at + above;
        if (sPrev >= 0.0f && s < 0.0f) {
            // A maximum between i-1 and i+1; one more than half a width above the last one.
            if (locate(i) >= 0 && peakChannel != 0 &&
                peakChannel > params_.modelWidth(prev) / 2.0 + prev) {
                prev = peakChannel;
                process(left, right, peakChannel);
                bool accept;
                if (peakChannel != 0 && peakChannel < env_.kRepMin) {
                    // A zero model width cannot vouch for any fitted width.
                    const double f = params_.fwhm(peakChannel);
                    accept =
                        f > 0.0 && std::fabs(f - current.fwhmChannels) / f < kMaxWidthDeviation;
                } else {
                    // Widths are not tested in the reference zone; its lower edge itself is
                    // never accepted.
                    accept = peakChannel > env_.kRepMin;
                }
                if (accept && peakList_.indexContaining(peakChannel) < 0) insertWithTrimming();
            }
        }
        sPrev = s;
        below = at;
        at = above;
        above = slopeAt(i + 2);
        ++i;
    } while (i < n_ - 4);
    return peakList_.count();
}

int Pic_qel::background(int start, int end) {
    if (end < start) std::swap(start, end);
    if (start < 0) start = 0;
    // One channel of margin below the end, as 1022 gives for 1024 channels.
    if (end > n_ - 2) end = n_ - 2;
    if (failed || peakChannel <= 0) return 0;
    bgStart_ = 0;
    bgEnd_ = -1;
    if (end <= start) {
        // Nothing left after clipping (e.g. a window at the very end): no line to draw.
        netSum = 0.0f;
        peakChannel = 0;
        return 0;
    }
    bgStart_ = start;
    bgEnd_ = end;

    dirtyFrom_ = std::min(dirtyFrom_, start);
    dirtyTo_ = std::max(dirtyTo_, end);
    const float s = (work_[end] - work_[start]) / static_cast<float>(end - start);
    const float b = work_[start];
    // Every candidate of a search passes here. The channels are independent of each other and
    // go through plain pointers; only the sum is a chain, added afterwards in the same order.
    float* const work = work_.data();
    float* const rawNet = env_.rawNet.data();
    const int32_t* const counts = spectrum_.displayCounts.data();
    for (int j = start; j <= end; ++j) {
        const float line = static_cast<float>(j - start) * s + b;
        float net = work[j] - line;
        if (net <= 0.0f) net = kFloor;
        work[j] = net;
        float raw = static_cast<float>(counts[j]) - line;
        if (raw < 0.0f) raw = kFloor;
        rawNet[j] = raw;
    }
    float sum = 0.0f;
    for (int j = start; j <= end; ++j)
        sum += work[j];
    netSum = sum;

    const int pc = peakChannel;
    if (pc < start || pc > end) {
        // The peak channel is not in what is left of the window (a window cut at the end of the
        // spectrum, or a neighbour shortened past its own peak): there is nothing to measure.
        netSum = 0.0f;
        peakChannel = 0;
        return 0;
    }

    const double half = work_[pc] / 2.0;
    halfLeft = pc;
    for (int j = pc; j >= start; --j) {
        if (work_[j] <= work_[halfLeft]) halfLeft = j;
        if (work_[j] < half) break;
    }
    halfRight = pc;
    for (int j = pc; j <= end; ++j) {
        if (work_[j] <= work_[halfRight]) halfRight = j;
        if (work_[j] < half) break;
    }

    if (!forced) {
        if (halfRight - halfLeft < params_.modelWidth(pc) / 2.0 || work_[pc] <= work_[halfLeft] ||
            work_[pc] <= work_[halfRight]) {
            peakChannel = 0;
            return 0;
        }
    }

    auto in = [&](int j) { return work_[clampInt(j, start, end)]; };
    width = static_cast<float>(
        (halfRight - halfLeft) -
        ((work_[halfRight] - in(halfRight - 1)) - (in(halfLeft + 1) - work_[halfLeft])) /
            work_[pc] / 2.0 -
        1.0);
    return pc;
}

int Pic_qel::parameters(int l, int r, int p) {
    if (failed || p <= 0 || !(netSum > 0.0f)) return 0;
    if (bgEnd_ < bgStart_) return 0;
    const int hl = halfLeft, hr = halfRight;
    if (!forced && (hr - hl <= params_.modelWidth(p) / 2.0 || hr - hl <= 2)) return 0;

    const bool byMoment = p > env_.kRepMin;
    double mc = 0.0;
    if (byMoment) {
        double sw = 0.0, sjw = 0.0;
        for (int j = hl; j <= hr; ++j) {
            sw += work_[j];
            sjw += static_cast<double>(j) * work_[j];
        }
        if (!(sw > 0.0)) return 0;
        mc = sjw / sw;
    }

    // Gaussian fit by logarithmic ratios: for a Gaussian, ln y(j-1) - ln y(j+1) is the straight
    // line 2 (j - x0) / sigma^2. Each ratio needs both neighbours inside this window; a
    // neighbour outside would be a value left over from an earlier window.
    const int from = std::max(hl, bgStart_ + 1);
    const int to = std::min(hr, bgEnd_ - 1);
    double sx = 0.0, sy = 0.0, sxx = 0.0, sxy = 0.0;
    int n = 0;
    for (int j = from; j <= to; ++j) {
        const float t = static_cast<float>(std::log(env_.rawNet[j - 1] + 1e-5) -
                                           std::log(env_.rawNet[j + 1] + 1e-5));
        sx += j;
        sy += t;
        sxx += static_cast<double>(j) * j;
        sxy += j * static_cast<double>(t);
        ++n;
    }
    const double denom = sx * sx - n * sxx;
    if (n == 0 || denom == 0.0) return 0;
    const double beta = (sx * sy - n * sxy) / denom;
    const double gamma = (sy - beta * sx) / n;
    const double sigma =
        static_cast<float>(std::fabs(beta)) == 0.0f ? 0.0 : std::sqrt(2.0 / std::fabs(beta));
    const double fwhm = kSqrt8Ln2 * sigma;
    width = static_cast<float>(fwhm);

    double x0;
    if (byMoment) {
        x0 = mc;
    } else {
        if (beta == 0.0) return 0;
        x0 = -gamma / beta;
    }
    // A position that a float cannot hold is no position at all.
    if (!std::isfinite(x0) || std::fabs(x0) > 1.0e30) return 0;
    centroid = static_cast<float>(x0);

    const double e0 = energyOf(x0);
    const double el = energyOf(x0 - fwhm / 2.0);
    const double er = energyOf(x0 + fwhm / 2.0);
    fitEnergy = static_cast<float>(e0);
    // A position outside the energy scale has energy 0 and so no relative resolution.
    fitResolution =
        e0 > 0.0 && std::isfinite(e0) ? static_cast<float>((er - el) / e0 * 100.0) : 0.0f;

    const int lo = clampInt(l, 0, n_ - 1);
    const int hi = clampInt(r, 0, n_ - 1);
    current.leftChannel = truncToInt16(l);
    current.rightChannel = truncToInt16(r);
    current.channel = static_cast<float>(x0);
    current.leftEnergy = spectrum_.energyTable[lo];
    current.rightEnergy = spectrum_.energyTable[hi];
    // A poor fit may put the position anywhere; the height is read inside the spectrum.
    const int c = clampInt(truncToInt32(x0 + 0.5), 1, std::max(1, n_ - 1));
    current.height = static_cast<float>((workAt(c - 1) + workAt(c) + workAt(c + 1)) / 3.0);
    current.energy = static_cast<float>(e0);
    current.netArea = netSum;
    float windowArea = 0.0f;
    for (int j = lo; j <= hi; ++j)
        windowArea += static_cast<float>(spectrum_.displayCounts[j]);
    current.windowArea = windowArea;
    current.backgroundArea = windowArea - netSum;
    current.sigma = netSum > 0.0f ? std::sqrt(netSum) : 0.0f;
    current.countRate =
        spectrum_.liveTime != 0 ? netSum / static_cast<float>(spectrum_.liveTime) : 0.0f;
    current.fwhmChannels = static_cast<float>(fwhm);
    current.fwhmEnergy = static_cast<float>(er - el);
    current.resolution = fitResolution;
    return truncToInt32(x0);
}

void Pic_qel::process(int l, int r, int p) {
    if (failed) return;
    current.channel = 0.0f;
    current.spare2 = 0.0f;
    current.spare3 = 0.0f;
    peakChannel = p;
    left = l;
    right = r;
    // Nothing of an earlier window may be taken for this one.
    halfLeft = halfRight = 0;
    bgStart_ = 0;
    bgEnd_ = -1;
    if (p <= 0 || r <= l) {
        peakChannel = 0;
        return;
    }
    background(l, r);
    peakChannel = parameters(l, r, peakChannel);
    forced = 0;

    // Windows reaching into the stabilization zone: a rejected peak gets a second, forced try,
    // and the position is the first moment of the half-height channels.
    if (r > spectrum_.points.upperChannel && r - l > 3) {
        if (peakChannel <= 0) {
            forced = 1;
            peakChannel = p;
            peakChannel = parameters(l, r, p);
            forced = 0;
        }
        double sy = 0.0, sky = 0.0;
        for (int j = std::max(halfLeft, bgStart_); j <= std::min(halfRight - 1, bgEnd_); ++j) {
            sy += work_[j];
            sky += static_cast<double>(j - halfLeft) * work_[j];
        }
        const double c = sy == 0.0 ? -1.0 : sky / sy;
        centroid = c > 0.0 ? static_cast<float>(c + halfLeft) : 0.0f;
        current.channel = centroid;
        current.height = static_cast<float>((workAt(p - 1) + workAt(p) + workAt(p + 1)) / 3.0);
        current.energy = static_cast<float>(energyOf(centroid));
    }
}

bool Pic_qel::insertWithTrimming() {
    return insertWithTrimming(nullptr);
}

bool Pic_qel::insertWithTrimming(int* indexAfterInsert) {
    if (!peakList_.insert(current)) return false;
    const int k = peakList_.indexContaining(peakChannel);
    if (indexAfterInsert) *indexAfterInsert = k;
    if (k > 0 && peakList_.at(k - 1).rightChannel >= peakList_.at(k).leftChannel) {
        TPic& prev = peakList_.at(k - 1);
        prev.rightChannel = static_cast<int16_t>(peakList_.at(k).leftChannel - 1);
        process(prev.leftChannel, prev.rightChannel, truncToInt32(prev.channel));
        if (peakChannel != 0) {
            peakList_.removeAt(k - 1);
            peakList_.insert(current);
        }
    }
    return true;
}

int Pic_qel::markedWindow(int l, int r) {
    peakChannel = 0;
    if (failed) return -1;
    restoreWork();
    int m = clampInt(l, 0, n_ - 1);
    const int hi = std::min(r, n_ - 1);
    for (int j = m; j <= hi; ++j)
        if (work_[j] > work_[m]) m = j;
    left = l;
    right = r;
    peakChannel = m;
    centroid = static_cast<float>(m);
    return m;
}

int Pic_qel::localize(int a, int l, int r) {
    if (failed || spectrum_.integral == 0) return 0;
    peakChannel = 0;
    const bool marked = l != 0 && r != 0;
    if (marked) {
        markedWindow(l, r);
    } else if (!(locate(a) > 0)) {
        forced = 0;
        return 0;
    }
    process(left, right, peakChannel);

    int entered = 0;
    if (peakChannel != 0) {
        const int pc = peakChannel;
        // A listed peak at the same place is replaced by the fresh, unidentified one.
        const int old = peakList_.indexContaining(pc);
        if (old >= 0) peakList_.removeAt(old);
        int k = -1;
        // The result is the new peak's channel even when a neighbour is recomputed afterwards.
        if (insertWithTrimming(&k)) entered = pc;
        if (entered && marked && k >= 0 && k < peakList_.count() - 1 &&
            peakList_.at(k + 1).leftChannel <= peakList_.at(k).rightChannel) {
            TPic& next = peakList_.at(k + 1);
            next.leftChannel = static_cast<int16_t>(peakList_.at(k).rightChannel + 1);
            process(next.leftChannel, next.rightChannel, truncToInt32(next.channel));
            if (peakChannel != 0) {
                peakList_.removeAt(k + 1);
                peakList_.insert(current);
            } else if (k + 2 < peakList_.count() && peakList_.at(k + 2) < peakList_.at(k + 1)) {
                // The shortened neighbour keeps its old values, but the list stays sorted.
                const TPic moved = peakList_.at(k + 1);
                peakList_.removeAt(k + 1);
                peakList_.insert(moved);
            }
        }
    }
    forced = 0;
    return entered;
}

}  // namespace zev
