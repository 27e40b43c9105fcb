#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "peaks/peak_engine.h"
#include "spectrum/spectrum_record.h"
#include "support/peak_spectra.h"
#include "support/scripted_interaction.h"

namespace zev {
namespace {

using test::SynthPeak;
using test::SynthSpectrum;

// The standard deviation of a net area whose background is the line through the window's two
// end channels: the gross counts plus the line's uncertainty, n * B / 2 for n channels.
double netAreaSigma(const TPic& p) {
    const double n = p.rightChannel - p.leftChannel + 1;
    return std::sqrt(std::max(0.0, double(p.windowArea) + n * p.backgroundArea / 2.0));
}

int search(Frame_qel& f, TPicList& list, PeakEnv& env) {
    return Pic_qel(f, list, env).search();
}

// Index of the true peak within a tenth of its FWHM of a found position, or -1.
int matchOf(const SynthSpectrum& s, const TPic& found) {
    for (std::size_t k = 0; k < s.peaks.size(); ++k)
        if (std::fabs(found.channel - s.peaks[k].channel) < s.fwhmOf(s.peaks[k]) / 10.0)
            return static_cast<int>(k);
    return -1;
}

SynthSpectrum eightPeaks() {
    SynthSpectrum s;
    s.continuum = 2000;
    s.decay = 300;
    s.flat = 20;
    // Below the reference zone, inside it, and beyond the upper channel (860 for 1024).
    s.peaks = {{60, 8000},   {130, 10000}, {220, 12000}, {330, 15000},
               {460, 15000}, {610, 20000}, {790, 20000}, {920, 20000}};
    return s;
}

TEST(PeakSearch, FindsEveryStrongPeakOnceAtItsPositionWithItsArea) {
    for (uint64_t seed = 1; seed <= 8; ++seed) {
        SynthSpectrum s = eightPeaks();
        s.seed = seed;
        Frame_qel f = s.frame();
        TPicList list;
        PeakEnv env;
        const int n = search(f, list, env);
        ASSERT_EQ(n, list.count());
        std::vector<int> hits(s.peaks.size(), 0);
        for (const TPic& p : list.records()) {
            const int k = matchOf(s, p);
            if (k < 0) {
                // Noise may pass as a weak candidate; a real peak found twice would not be weak.
                EXPECT_LT(p.netArea, 1000.0f) << "seed " << seed << " stray peak at " << p.channel;
                continue;
            }
            ++hits[k];
            const double truth = s.peakCountsIn(s.peaks[k], p.leftChannel, p.rightChannel);
            EXPECT_NEAR(p.netArea, truth, 3.0 * netAreaSigma(p))
                << "seed " << seed << " peak " << s.peaks[k].channel;
            EXPECT_LE(p.leftChannel, p.channel);
            EXPECT_GE(p.rightChannel, p.channel);
            EXPECT_NEAR(p.energy, 4.0 * p.channel / 1023.0, 1e-4);
            EXPECT_NEAR(p.countRate, p.netArea / 100.0f, 1e-3f);
            EXPECT_FLOAT_EQ(p.backgroundArea, p.windowArea - p.netArea);
            EXPECT_FLOAT_EQ(p.sigma, std::sqrt(p.netArea));
            EXPECT_STREQ(p.nuclide.data(), "_____");
            EXPECT_EQ(p.lineEnergy, 0.0f);
        }
        for (std::size_t k = 0; k < hits.size(); ++k)
            EXPECT_EQ(hits[k], 1) << "seed " << seed << " peak " << s.peaks[k].channel;
        // Fitted widths below the reference zone are near the model.
        for (const TPic& p : list.records()) {
            if (matchOf(s, p) >= 0 && p.channel < 250) {
                EXPECT_NEAR(p.fwhmChannels, SynthSpectrum::modelFwhm(p.channel),
                            0.45 * SynthSpectrum::modelFwhm(p.channel));
            }
        }
    }
}

TEST(PeakSearch, FindsNothingOnFlatOrEmptySpectra) {
    struct Case {
        const char* name;
        double flat;
        bool noise;
    } cases[] = {{"empty", 0, false}, {"constant", 1000, false}, {"sparse noise", 5, true}};
    for (const Case& c : cases) {
        SynthSpectrum s;
        s.flat = c.flat;
        s.noise = c.noise;
        Frame_qel f = s.frame();
        TPicList list;
        PeakEnv env;
        EXPECT_EQ(search(f, list, env), 0) << c.name;
    }
    // A spectrum whose integral is 0 is not searched even when it holds counts.
    SynthSpectrum s = eightPeaks();
    Frame_qel f = s.frame();
    f.integral = 0;
    TPicList list;
    PeakEnv env;
    EXPECT_EQ(search(f, list, env), 0);
}

TEST(PeakSearch, ASecondSearchAddsNothing) {
    SynthSpectrum s = eightPeaks();
    Frame_qel f = s.frame();
    TPicList list;
    PeakEnv env;
    const int first = search(f, list, env);
    ASSERT_GE(first, 8);
    const std::vector<TPic> before = list.records();
    EXPECT_EQ(search(f, list, env), first);
    ASSERT_EQ(list.count(), first);
    for (int i = 0; i < first; ++i)
        EXPECT_EQ(std::memcmp(&before[i], &list.at(i), sizeof(TPic)), 0) << "record " << i;
}

TEST(PeakSearch, StartsAModelWidthAboveChannel20) {
    // Isolated peaks on an empty spectrum: the scan starts at W(20) + 20 = 24 with the defaults,
    // so a peak whose slope has died out before that is never looked at.
    struct Case {
        double channel;
        bool found;
    } cases[] = {{10, false}, {40, true}, {500, true}};
    for (const Case& c : cases) {
        SynthSpectrum s;
        s.noise = false;
        s.peaks = {{c.channel, 20000}};
        Frame_qel f = s.frame();
        TPicList list;
        PeakEnv env;
        EXPECT_EQ(search(f, list, env), c.found ? 1 : 0) << "peak at " << c.channel;
    }
}

TEST(PeakSearch, LocateRefusesBoxShapesBelowTheReferenceZone) {
    // A flat-topped bump 26 channels wide has an excess kurtosis near -1.2; a Gaussian of the
    // same counts has 0.
    struct Case {
        const char* name;
        bool box;
        int kRepMin;
        bool located;
    } cases[] = {{"gaussian", false, 250, true},
                 {"box", true, 250, false},
                 {"box inside the zone", true, 100, true}};
    for (const Case& c : cases) {
        SynthSpectrum s;
        s.noise = false;
        s.flat = 20;
        if (!c.box) s.peaks = {{162.5, 26 * 400}};
        Frame_qel f = s.frame();
        if (c.box)
            for (int ch = 150; ch < 176; ++ch)
                f.displayCounts[ch] += 400;
        f.integral = f.sumDisplayCounts();
        TPicList list;
        PeakEnv env;
        env.kRepMin = c.kRepMin;
        Pic_qel e(f, list, env);
        EXPECT_EQ(e.locate(163) >= 0, c.located) << c.name;
    }
}

TEST(PeakSearch, SearchesSpectraOfAnyLength) {
    for (int n : {512, 1024, 2048, 4096}) {
        SynthSpectrum s;
        s.channels = n;
        s.flat = 10;
        s.peaks = {{n * 0.1, 15000}, {n * 0.45, 20000}, {n * 0.8, 20000}};
        Frame_qel f = s.frame();
        TPicList list;
        PeakEnv env;
        search(f, list, env);
        EXPECT_GE(env.rawNet.size(), static_cast<std::size_t>(n));
        std::vector<int> hits(s.peaks.size(), 0);
        for (const TPic& p : list.records())
            if (int k = matchOf(s, p); k >= 0) ++hits[k];
        for (std::size_t k = 0; k < hits.size(); ++k)
            EXPECT_EQ(hits[k], 1) << n << " channels, peak " << s.peaks[k].channel;
    }
}

// The slope profile written out channel by channel: the e smoothed channels above q minus the
// e below, summed upwards from the nearest, channels outside 1 ... N-1 as 0.
std::vector<float> referenceSlope(std::span<const float> y, const PicPar& p) {
    const int n = static_cast<int>(y.size());
    std::vector<float> out(y.size() + 1, 0.0f);
    auto at = [&](int c) { return c > 0 && c < n ? y[c] : 0.0f; };
    for (int q = 3; q < n; ++q) {
        const int w = p.modelWidth(q);
        if (!(q < n - w)) break;
        const int e = std::max(3, static_cast<int>(w / 3.0));
        float up = 0.0f, down = 0.0f;
        for (int k = 1; k <= e; ++k) {
            up += at(q + k);
            down += at(q - k);
        }
        out[q] = up - down;
    }
    return out;
}

TEST(Preparation, TheSlopeProfileIsExactlyTheSumsOfEveryChannel) {
    struct Case {
        int channels;
        float resolution;
    } cases[] = {{1024, 8.0f}, {16383, 8.0f}, {4096, 3.0f}, {512, 19.0f},
                 {70, 8.0f},   {40, 8.0f},    {9, 8.0f},    {1024, 0.0f}};
    for (const Case& c : cases) {
        SynthSpectrum s;
        s.channels = c.channels;
        s.continuum = 3000;
        s.flat = 15;
        s.peaks = {{c.channels * 0.3, 9000}, {c.channels * 0.7, 12000}};
        Frame_qel f = s.frame();
        TPicList list;
        PeakEnv env;
        env.params.resolution = c.resolution;
        const Pic_qel e(f, list, env);
        ASSERT_EQ(e.channelCount(), c.channels);
        const std::vector<float> expected =
            referenceSlope(e.smoothed().first(c.channels), env.params);
        const std::span<const float> got = e.slope();
        ASSERT_EQ(got.size(), expected.size());
        for (std::size_t q = 0; q < got.size(); ++q)
            ASSERT_EQ(got[q], expected[q])
                << c.channels << " channels, resolution " << c.resolution << ", channel " << q;
    }
}

TEST(PeakSearch, UnusableParametersFindNothing) {
    struct Case {
        float resolution, energy;
    } cases[] = {{0.0f, 0.662f}, {-8.0f, 0.662f}, {8.0f, 0.0f}, {8.0f, -0.5f}};
    for (const Case& c : cases) {
        SynthSpectrum s = eightPeaks();
        Frame_qel f = s.frame();
        TPicList list;
        PeakEnv env;
        env.params.resolution = c.resolution;
        env.params.referenceEnergy = c.energy;
        EXPECT_EQ(search(f, list, env), 0) << c.resolution << " % at " << c.energy << " MeV";
    }
}

// One peak of the given width factor at 180 (below the default zone), searched with a chosen
// KRepMin.
struct ZoneCase {
    const char* name;
    double widthFactor;
    int kRepMinOffset;  // KRepMin relative to the channel the peak gets with the defaults
    bool found;
};

TEST(PeakSearch, TheReferenceZoneRules) {
    // The channel the peak gets when it is judged by the fit (below the zone).
    SynthSpectrum s;
    s.noise = false;
    s.flat = 20;
    s.peaks = {{180.3, 20000}};
    Frame_qel f = s.frame();
    TPicList probe;
    PeakEnv probeEnv;
    ASSERT_EQ(search(f, probe, probeEnv), 1);
    const int p = static_cast<int>(probe.at(0).channel);

    const ZoneCase cases[] = {
        {"model width, zone above", 1.0, +1, true},
        {"model width, exactly at the zone's edge", 1.0, 0, false},
        {"model width, inside the zone", 1.0, -20, true},
        {"twice the model width, zone above: width test", 2.0, +100, false},
        {"twice the model width, inside the zone: no width test", 2.0, -60, true},
    };
    for (const ZoneCase& c : cases) {
        SynthSpectrum t = s;
        t.peaks[0].widthFactor = c.widthFactor;
        Frame_qel g = t.frame();
        TPicList list;
        PeakEnv env;
        env.kRepMin = p + c.kRepMinOffset;
        EXPECT_EQ(search(g, list, env), c.found ? 1 : 0) << c.name;
    }
}

TEST(PeakSearch, PositionsAboveTheZoneComeFromTheFirstMoment) {
    // A skewed peak: the fit of the logarithmic ratios and the moment disagree.
    SynthSpectrum s;
    s.noise = false;
    s.flat = 20;
    s.peaks = {{400, 20000}, {412, 6000, 1.3}};
    Frame_qel f = s.frame();
    PeakEnv env;
    TPicList scratch;
    Pic_qel e(f, scratch, env);
    ASSERT_GT(e.locate(400), 0);
    const int l = e.left, r = e.right, m = e.peakChannel;
    e.process(l, r, m);
    ASSERT_NE(e.peakChannel, 0);
    double sw = 0, sjw = 0;
    for (int j = e.halfLeft; j <= e.halfRight; ++j) {
        sw += e.work()[j];
        sjw += j * e.work()[j];
    }
    EXPECT_NEAR(e.current.channel, sjw / sw, 1e-3);

    env.kRepMin = 1000;  // the same window judged by the fit
    Pic_qel byFit(f, scratch, env);
    ASSERT_GT(byFit.locate(400), 0);
    byFit.process(l, r, m);
    ASSERT_NE(byFit.peakChannel, 0);
    EXPECT_GT(std::fabs(byFit.current.channel - e.current.channel), 0.2);
}

TEST(PeakSearch, WindowsBeyondTheUpperChannelGetAForcedRetryAndTheMomentCentroid) {
    // A peak much narrower than the model fails the width tests; beyond the upper channel
    // (860.16 on the default scale) it is retried without them.
    struct Case {
        double channel;
        bool found;
    } cases[] = {{700, false}, {920, true}};
    for (const Case& c : cases) {
        SynthSpectrum s;
        s.noise = false;
        s.flat = 20;
        s.peaks = {{c.channel, 20000, 0.25}};
        Frame_qel f = s.frame();
        TPicList list;
        PeakEnv env;
        ASSERT_EQ(search(f, list, env), c.found ? 1 : 0) << c.channel;
        if (!c.found) continue;
        const TPic& p = list.at(0);
        EXPECT_NEAR(p.channel, c.channel, 1.0);
        EXPECT_NEAR(p.energy, 4.0 * p.channel / 1023.0, 1e-4);

        // The centroid: first moment of the half-height channels, the upper one excluded.
        TPicList scratch;
        Pic_qel e(f, scratch, env);
        e.process(p.leftChannel, p.rightChannel, static_cast<int>(p.channel));
        ASSERT_NE(e.peakChannel, 0);
        double sy = 0, sky = 0;
        for (int j = e.halfLeft; j < e.halfRight; ++j) {
            sy += e.work()[j];
            sky += (j - e.halfLeft) * e.work()[j];
        }
        EXPECT_NEAR(e.current.channel, sky / sy + e.halfLeft, 1e-3);
        EXPECT_EQ(e.current.channel, p.channel);
    }
}

TEST(Processing, StaysInsideTheWindowAndTheSpectrum) {
    SynthSpectrum s;
    s.noise = false;
    s.flat = 20;
    s.peaks = {{300, 20000}};
    Frame_qel f = s.frame();

    // Windows that end at the top of the peak: the half-height scans stop at the window's edge,
    // and the fit must not reach beyond it, so whatever an earlier window left in rawNet cannot
    // change the result.
    auto processForced = [&](int l, int r, int p, float stale) {
        PeakEnv env;
        env.rawNet.assign(1025, stale);
        TPicList scratch;
        Pic_qel e(f, scratch, env);
        e.forced = 1;
        e.process(l, r, p);
        return e.current;
    };
    struct Window {
        int l, r, p;
    } windows[] = {{300, 330, 301}, {270, 300, 299}};
    for (const Window& w : windows) {
        const TPic a = processForced(w.l, w.r, w.p, 0.0f);
        const TPic b = processForced(w.l, w.r, w.p, 1.0e6f);
        EXPECT_NE(a.channel, 0.0f);
        EXPECT_EQ(a.fwhmChannels, b.fwhmChannels) << w.l << ".." << w.r;
        EXPECT_EQ(a.channel, b.channel) << w.l << ".." << w.r;
    }

    // Windows at the very ends and reversed windows give no peak and touch nothing outside.
    struct Case {
        int left, right, p;
    } cases[] = {{1022, 1023, 1022}, {1020, 1030, 1023}, {305, 295, 300},
                 {300, 300, 300},    {0, 3, 1},          {-50, 2000, 300}};
    for (const Case& c : cases) {
        PeakEnv env;
        TPicList scratch;
        Pic_qel e(f, scratch, env);
        e.process(c.left, c.right, c.p);
        if (c.left < 300 && c.right > 300) continue;  // a real peak inside: any outcome is fine
        EXPECT_EQ(e.peakChannel, 0) << c.left << ".." << c.right;
    }
}

TEST(Processing, ResolutionIsZeroWhereTheScaleGivesNoEnergy) {
    SynthSpectrum s;
    s.noise = false;
    s.flat = 20;
    s.peaks = {{300, 20000}};
    Frame_qel f = s.frame();
    Repers zero;
    zero.pointChannels = 1024;
    zero.insert(0.0f, 0.0f);
    zero.insert(1023.0f, 0.0f);
    f.rebuild(zero, 0);
    ASSERT_EQ(f.channelToEnergy(300.0), 0.0);
    TPicList list;
    PeakEnv env;
    ASSERT_EQ(search(f, list, env), 1);
    EXPECT_EQ(list.at(0).energy, 0.0f);
    EXPECT_EQ(list.at(0).resolution, 0.0f);
    EXPECT_TRUE(std::isfinite(list.at(0).fwhmChannels));
}

class Localization : public ::testing::Test {
  protected:
    void SetUp() override {
        shape.flat = 30;
        shape.noise = false;
        shape.peaks = {{300, 20000}, {365, 15000}, {430, 20000}};
        frame = std::make_unique<Frame_qel>(shape.frame());
    }
    int localize(int a, int l = 0, int r = 0, bool forced = false) {
        Pic_qel e(*frame, list, env);
        e.forced = forced ? 1 : 0;
        return e.localize(a, l, r);
    }
    SynthSpectrum shape;
    std::unique_ptr<Frame_qel> frame;
    TPicList list;
    PeakEnv env;
};

TEST_F(Localization, AutomaticWindowFindsThePeakNearTheMarker) {
    const int c = localize(295);
    EXPECT_NEAR(c, 300, 1);
    ASSERT_EQ(list.count(), 1);
    EXPECT_NEAR(list.at(0).channel, 300.0f, 0.5f);
    EXPECT_EQ(localize(5), 0);  // nothing there
    EXPECT_EQ(list.count(), 1);
}

// A peak at the top of the spectrum, whose half width reaches past the last channel: the user's
// localization says so once for the command, however many of its conversions fall outside; the
// engine alone is silent.
TEST_F(Localization, APositionOutsideTheScaleIsReportedOncePerInteractiveCommand) {
    shape.peaks = {{1022, 20000}};
    frame = std::make_unique<Frame_qel>(shape.frame());
    ASSERT_GE(1022 + SynthSpectrum::modelFwhm(1022) / 2, frame->channelCount);
    test::ScriptedInteraction ui;
    for (int command = 0; command < 2; ++command) {
        ui.beginCommand();
        ui.expectMessage();
        Pic_qel e(*frame, list, env);
        e.ui = &ui;
        ASSERT_GT(e.localize(1020, 0, 0), 990);  // the cut-off peak is found all the same
        ASSERT_EQ(ui.messageCount(), command + 1);
        EXPECT_EQ(ui.messages().back().text,
                  " Неправильный номер канала\nили калибровочная информация");
        EXPECT_EQ(ui.messages().back().caption, "Ошибка");
    }
    EXPECT_GT(localize(1020), 990);  // without the user's command: silent
    EXPECT_EQ(ui.messageCount(), 2);
}

TEST_F(Localization, ReplacesAListedPeakByAFreshUnidentifiedOne) {
    ASSERT_NEAR(localize(300), 300, 1);
    list.at(0).setNuclide("Cs-137");
    list.at(0).lineEnergy = 0.662f;
    list.at(0).netArea = -1.0f;
    ASSERT_NEAR(localize(302), 300, 1);
    ASSERT_EQ(list.count(), 1);
    EXPECT_STREQ(list.at(0).nuclide.data(), "_____");
    EXPECT_EQ(list.at(0).lineEnergy, 0.0f);
    EXPECT_GT(list.at(0).netArea, 10000.0f);
}

TEST_F(Localization, AMarkedWindowTrimsBothNeighboursAndRecomputesThem) {
    ASSERT_NEAR(localize(300), 300, 1);
    ASSERT_NEAR(localize(430), 430, 1);
    ASSERT_EQ(list.count(), 2);
    const TPic before0 = list.at(0), before1 = list.at(1);
    const int l = before0.rightChannel - 6, r = before1.leftChannel + 6;
    ASSERT_LT(l, 350);
    ASSERT_GT(r, 380);

    const int c = localize((r - l) / 2 + l, l, r);
    EXPECT_NEAR(c, 365, 1);
    ASSERT_EQ(list.count(), 3);
    const TPic &lo = list.at(0), &mid = list.at(1), &hi = list.at(2);
    EXPECT_EQ(mid.leftChannel, l);
    EXPECT_EQ(mid.rightChannel, r);
    EXPECT_EQ(lo.leftChannel, before0.leftChannel);
    EXPECT_EQ(lo.rightChannel, l - 1);
    EXPECT_EQ(hi.leftChannel, r + 1);
    EXPECT_EQ(hi.rightChannel, before1.rightChannel);
    // Recomputed over their shorter windows, not merely relabelled.
    EXPECT_LT(lo.windowArea, before0.windowArea);
    EXPECT_LT(hi.windowArea, before1.windowArea);
    EXPECT_NEAR(lo.channel, 300.0f, 1.0f);
    EXPECT_NEAR(hi.channel, 430.0f, 1.0f);
}

TEST_F(Localization, ForcedLocalizationSkipsTheWidthTestsOnce) {
    shape.peaks = {{200, 20000, 0.3}};
    frame = std::make_unique<Frame_qel>(shape.frame());
    EXPECT_EQ(localize(200), 0);
    EXPECT_EQ(list.count(), 0);
    EXPECT_NEAR(localize(200, 0, 0, true), 200, 1);
    ASSERT_EQ(list.count(), 1);
    EXPECT_NEAR(list.at(0).channel, 200.0f, 0.5f);
}

TEST_F(Localization, RejectedMarkedWindowsLeaveTheListAlone) {
    ASSERT_NEAR(localize(300), 300, 1);
    const std::vector<TPic> before = list.records();
    struct Case {
        int l, r;
    } cases[] = {{400, 400}, {410, 390}, {1022, 1023}, {1023, 1023}};
    for (const Case& c : cases) {
        EXPECT_EQ(localize((c.r - c.l) / 2 + c.l, c.l, c.r), 0) << c.l << ".." << c.r;
        ASSERT_EQ(list.count(), 1);
        EXPECT_EQ(std::memcmp(&before[0], &list.at(0), sizeof(TPic)), 0);
    }
}

TEST_F(Localization, CountRateNeedsALiveTime) {
    frame->liveTime = 0;
    ASSERT_NEAR(localize(300), 300, 1);
    EXPECT_EQ(list.at(0).countRate, 0.0f);
    EXPECT_GT(list.at(0).netArea, 0.0f);
    frame->liveTime = 40;
    ASSERT_NEAR(localize(300), 300, 1);
    EXPECT_FLOAT_EQ(list.at(0).countRate, list.at(0).netArea / 40.0f);
}

TEST_F(Localization, AnEmptySpectrumOrAnInvalidOneGivesNothing) {
    frame->integral = 0;
    EXPECT_EQ(localize(300), 0);
    frame->integral = 1;
    frame->invalid = 1;
    Pic_qel e(*frame, list, env);
    EXPECT_NE(e.failed, 0);
    EXPECT_EQ(e.localize(300, 0, 0), 0);
    EXPECT_EQ(e.search(), 0);
    EXPECT_EQ(e.markedWindow(290, 310), -1);
    EXPECT_EQ(list.count(), 0);
}

TEST(PeakEnvHook, RunsBeforeEveryPreparation) {
    SynthSpectrum s;
    s.noise = false;
    s.peaks = {{300, 20000}};
    Frame_qel f = s.frame();
    Frame_qel fresh = f;
    std::fill(f.displayCounts.begin(), f.displayCounts.end(), 0);
    PeakEnv env;
    int calls = 0;
    // Stands in for the recomputation of the signal-minus-background buffer.
    env.beforePreparation = [&] {
        ++calls;
        f.displayCounts = fresh.displayCounts;
    };
    TPicList list;
    EXPECT_EQ(search(f, list, env), 1);
    EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace zev
