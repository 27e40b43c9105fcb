// Synthetic spectra of known contents (lines of known energy and area on a falling continuum,
// seeded Poisson noise) at 512, 1024 and 2048 channels: the chain must find every line once, near
// its energy, with its area and activity within their uncertainty, and a background spectrum
// subtracted by the program must not leave negative channels or move the lines.
#include <gtest/gtest.h>

#include <cmath>

#include "acceptance/acceptance_support.h"
#include "nuclides/identification.h"
#include "spectrum/qel_file.h"
#include "spectrum/scale_transfer.h"

namespace zev::acceptance {
namespace {

struct Source {
    const char* nuclide;
    double energy;    // MeV
    double yield;     // %
    double activity;  // Bq
};

// One line each, well apart, with peaks of about 15000 counts in 2000 s (count rates below the
// reference-peak zone's 30 /s, so none is taken for the reference peak).
const Source kSources[] = {
    {"Ba133", 0.356013, 62.05, 370},  {"Cs137", 0.661657, 85.1, 440},
    {"Co60", 1.17323, 99.85, 600},    {"K40", 1.46082, 10.66, 6600},
    {"Tl208", 2.61451, 99.754, 1100},
};

double expectedArea(const Source& s, double live) {
    return s.activity * s.yield / 100.0 * testEfficiency(s.energy) * live;
}

class SyntheticChannels : public ::testing::TestWithParam<int> {};

// The window the engine measures reaches about 1.8 standard deviations from the line (a little
// more where its edges reach the minima), so the net area holds most but not all of the line:
// a percent or two, well inside three standard deviations of the counts in the window.
TEST_P(SyntheticChannels, EveryLineIsFoundOnceWithItsEnergyAreaAndActivity) {
    const int n = GetParam();
    Workspace ws;
    const double live = 2000;
    SyntheticSpectrum shape;
    shape.channels = n;
    shape.liveTime = live;
    shape.flat = 4;
    shape.falling = 60;
    shape.seed = 100 + static_cast<uint32_t>(n);
    for (const Source& s : kSources)
        shape.peaks.push_back({s.energy, expectedArea(s, live)});
    Frame_qel signal = makeSynthetic(shape, &ws.env);
    // Through the file, as the operator would get it.
    const auto path = ws.dir() / "synthetic.qel";
    ASSERT_TRUE(saveQelFile(signal, path));
    const Result<Frame_qel> loadedRead = loadQelFile(path, Frame_qel(n, Repers{}, 0, &ws.env));
    ASSERT_TRUE(loadedRead.ok());
    const Frame_qel& loaded = *loadedRead;
    ASSERT_EQ(loaded.channelCount, n);

    const Frame_qel noBackground(n, Repers{}, 0, &ws.env);
    const ChainResult r = runChain(ws, loaded, noBackground, defaultLibrary());
    ASSERT_TRUE(r.activityDone);

    const double mevPerChannel = 4.0 / (n - 1);
    for (const Source& s : kSources) {
        SCOPED_TRACE(s.nuclide);
        int near = 0;
        const TPic* found = nullptr;
        for (const TPic& p : r.peaks.records()) {
            if (std::fabs(p.energy - s.energy) < 0.05 * s.energy) {
                ++near;
                found = &p;
            }
        }
        ASSERT_EQ(near, 1);
        const double fwhmChannels =
            shape.resolution / 100.0 * 0.662 * std::sqrt(s.energy / 0.662) / mevPerChannel;
        EXPECT_NEAR(found->channel, s.energy / mevPerChannel, 0.15 * fwhmChannels);
        EXPECT_EQ(std::string(found->nuclideName()), s.nuclide);
        const double area = expectedArea(s, live);
        const double sigma = std::sqrt(found->windowArea) / found->netArea;  // relative
        EXPECT_NEAR(found->netArea, area, 3 * sigma * area)
            << "net " << found->netArea << " window " << found->windowArea;
        // The efficiency is exact here, so the activity carries the area's uncertainty; the
        // program states about two standard deviations of the net counts alone.
        const TNuklid* a = r.results.find(s.nuclide);
        ASSERT_NE(a, nullptr);
        EXPECT_GT(a->error, 0);
        EXPECT_LT(a->error, 206.6 * sigma);
        EXPECT_NEAR(a->activity, s.activity, 3 * sigma * s.activity)
            << "activity " << a->activity << " +- " << a->error << " %";
    }
    expectCleanChain(r);
}

TEST_P(SyntheticChannels, FlatOrEmptySpectraGiveNoPeaks) {
    const int n = GetParam();
    Workspace ws;
    SyntheticSpectrum flat;
    flat.channels = n;
    flat.flat = 300;
    flat.falling = 0;
    flat.seed = 3;
    const Frame_qel empty(n, Repers{}, 0, &ws.env);
    for (bool noise : {false, true}) {
        flat.noise = noise;
        const ChainResult r = runChain(ws, makeSynthetic(flat, &ws.env), empty, defaultLibrary());
        // Without noise there is nothing to find; with it, what the search makes of the
        // fluctuations must still give clean texts.
        if (!noise) {
            EXPECT_EQ(r.peaks.count(), 0);
        }
        expectCleanChain(r);
    }
    const ChainResult r = runChain(ws, empty, empty, defaultLibrary());
    EXPECT_EQ(r.peaks.count(), 0);
    expectCleanChain(r);
}

TEST_P(SyntheticChannels, SearchingTwiceAddsNothing) {
    const int n = GetParam();
    Workspace ws;
    SyntheticSpectrum shape;
    shape.channels = n;
    shape.seed = 9;
    for (const Source& s : kSources)
        shape.peaks.push_back({s.energy, expectedArea(s, shape.liveTime)});
    Frame_qel f = makeSynthetic(shape, &ws.env);
    TPicList peaks;
    PeakEnv env;
    const int first = Pic_qel(f, peaks, env).search();
    EXPECT_GE(first, 5);
    EXPECT_EQ(Pic_qel(f, peaks, env).search(), first);
}

INSTANTIATE_TEST_SUITE_P(Channels, SyntheticChannels, ::testing::Values(512, 1024, 2048));

// The background measured longer than the signal and the signal-minus-background buffer of the
// program: the lines of the sample stay, the room line goes, no channel turns negative.
TEST(SyntheticBackground, SubtractionRemovesTheRoomLineAndKeepsTheSample) {
    Workspace ws;
    SyntheticSpectrum room;
    room.liveTime = 6000;
    room.flat = 6;
    room.falling = 90;
    room.peaks = {{1.46082, 9000}};
    room.seed = 21;
    SyntheticSpectrum sample = room;
    sample.liveTime = 2000;
    sample.flat = 2;
    sample.falling = 30;
    sample.peaks = {{1.46082, 3000}, {0.661657, 30000}};
    sample.seed = 22;
    const Frame_qel bg = makeSynthetic(room, &ws.env);
    const Frame_qel sig = makeSynthetic(sample, &ws.env);
    const ChainResult r = runChain(ws, sig, bg, defaultLibrary());
    for (int32_t v : r.signalFon.displayCounts)
        ASSERT_GE(v, 0);
    const TPic* cs = r.peakNear(0.661657, 0.02);
    ASSERT_NE(cs, nullptr);
    EXPECT_EQ(std::string(cs->nuclideName()), "Cs137");
    // A background of three times the live time is subtracted unscaled (integer live-time
    // quotient 0 becomes 1): a third of the room's K-40 is what the signal holds, so the peak
    // is gone.
    const TPic* k = r.peakNear(1.46082, 0.03);
    if (k) {
        EXPECT_LT(k->netArea, 600) << k->netArea;
    }
}

// Signal and background of any two channel counts, both mapping methods, with and without
// negatives: the buffer keeps the signal's length, a same-length background comes off scaled by
// the live times, and the chain runs on the result with a background of the other length.
TEST(SyntheticBackground, SubtractionWorksForEveryPairOfChannelCounts) {
    Workspace ws;
    for (int ns : {512, 1024, 2048}) {
        for (int nb : {512, 1024, 2048}) {
            SyntheticSpectrum sig;
            sig.channels = ns;
            sig.liveTime = 1200;
            sig.peaks = {{0.661657, 30000}, {1.46082, 5000}};
            sig.seed = static_cast<uint32_t>(ns + nb);
            SyntheticSpectrum room = sig;
            room.channels = nb;
            room.liveTime = 600;
            room.peaks = {{1.46082, 2000}};
            room.seed = sig.seed + 1;
            const Frame_qel s = makeSynthetic(sig, &ws.env);
            const Frame_qel f = makeSynthetic(room, &ws.env);
            for (int mode : {0, 1}) {
                for (bool keep : {false, true}) {
                    SCOPED_TRACE(::testing::Message()
                                 << ns << " - " << nb << " mode " << mode << " keep " << keep);
                    Frame_qel d = s;
                    SigMinusFonOptions o;
                    o.advSubFonMode = mode;
                    o.keepNegatives = keep;
                    o.allSpChNumber = 4096;  // more than any record: bounded by the records
                    sigMinusFon(d, s, f, o);
                    ASSERT_EQ(d.channelCount, ns);
                    ASSERT_EQ(d.displayCounts.size(), static_cast<std::size_t>(ns));
                    EXPECT_EQ(d.measuredCounts, d.displayCounts);
                    if (!keep) {
                        for (int32_t v : d.displayCounts)
                            ASSERT_GE(v, 0);
                    }
                    if (ns == nb && mode == 0)
                        for (int i = 0; i < ns; i += 37) {
                            const auto k = static_cast<std::size_t>(i);
                            const int64_t want =
                                int64_t{s.measuredCounts[k]} - 2 * f.measuredCounts[k];
                            EXPECT_EQ(d.displayCounts[k], keep ? want : std::max<int64_t>(want, 0))
                                << i;
                        }
                }
            }
            const ChainResult r = runChain(ws, s, f, defaultLibrary());
            const TPic* cs = r.peakNear(0.661657, 0.02);
            ASSERT_NE(cs, nullptr) << ns << " - " << nb;
            EXPECT_EQ(std::string(cs->nuclideName()), "Cs137");
            EXPECT_TRUE(r.activityDone);
            expectCleanChain(r);
        }
    }
}

// Lines a little off their library energy, as a stabilized spectrum may hold them (the
// stabilization keeps the scale within about half a percent): each stays its own nuclide.
TEST(SyntheticIdentification, MainLinesSlightlyOffTheirEnergyKeepTheirNuclide) {
    struct Case {
        const char* nuclide;
        double line;
        double shift;  // relative
    };
    const Case cases[] = {
        {"Cs137", 0.661657, +0.004}, {"Cs137", 0.661657, -0.004}, {"K40", 1.46082, -0.004},
        {"K40", 1.46082, +0.004},    {"Co60", 1.17323, -0.004},   {"Co60", 1.33249, -0.004},
        {"Co60", 1.33249, +0.004},   {"Tl208", 2.61451, -0.004},
    };
    const NukLib lib = defaultLibrary();
    for (const Case& c : cases) {
        TPicList peaks;
        TPic p;
        p.leftChannel = 100;
        p.rightChannel = 140;
        p.channel = 120;
        p.energy = static_cast<float>(c.line * (1 + c.shift));
        p.netArea = 1000;
        p.windowArea = 2000;
        p.countRate = 1;
        p.height = 100;
        p.resolution = 7;
        peaks.insert(p);
        test::ScriptedInteraction ui;
        identify(peaks, lib, IdentSettings{}, ParamVectors{}, ui);
        EXPECT_EQ(std::string(peaks.at(0).nuclideName()), c.nuclide)
            << c.line << " MeV shifted by " << c.shift << " as " << peaks.at(0).lineEnergy;
    }
}

}  // namespace
}  // namespace zev::acceptance
