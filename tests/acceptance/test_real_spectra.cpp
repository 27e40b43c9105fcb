// Measured spectra of common sources, converted to 1024-channel .QEL files through the program's
// own writer and read back, then analysed as the operator does: their lines must be found near
// the right energy and assigned to the right nuclide, and no text may carry NaN or infinity.
#include <gtest/gtest.h>

#include <cmath>

#include "acceptance/acceptance_support.h"
#include "spectrum/qel_file.h"

namespace zev::acceptance {
namespace {

struct ExpectedLine {
    const char* nuclide;
    double energy;     // MeV, the library line
    double tolerance;  // relative: how far the linear scale puts the peak from the line
    // The closer-line rule and the search for further lines decide between neighbouring
    // library lines; where the scale's displacement of another line leads them elsewhere, the
    // line is only required to be found.
    bool identified = true;
};

struct RealCase {
    const char* file;
    LinearCalibration cal;
    std::vector<ExpectedLine> lines;
};

std::ostream& operator<<(std::ostream& os, const RealCase& c) {
    return os << c.file;
}

const std::vector<RealCase>& realCases() {
    static const std::vector<RealCase> cases = {
        {"Cs137LowResNoCalib.spe", {0, 430.665}, {{"Cs137", 0.661657, 0.02}}},
        {"Co60LowResNoCalib.spe",
         {15.046, 405.661},
         {{"Co60", 1.17323, 0.02}, {"Co60", 1.33249, 0.02}}},
        {"Th232LowResNoCalib.spe",
         {10.263, 406.493},
         // 0.911 and 0.969 MeV make one peak, which the lines of Bi-214 found above it claim;
         // 0.583 MeV shares its peak with Bi-214 0.609 MeV, and its centre lies closer to the
         // library's Cs-134 0.605 MeV line.
         {{"Tl208", 2.61451, 0.02},
          {"Tl208", 0.583187, 0.04, false},
          {"Ac228", 0.93, 0.03, false}}},
        {"Ba133LowResNoCalib.spe", {4.890, 446.057}, {{"Ba133", 0.356013, 0.02}}},
        {"nai_detector.spe", {0, 495.651}, {{"K40", 1.46082, 0.02}}},
        {"SGM102432.spe",
         {33.239, 1604.647},
         // The Ba-133 peak, 1 % low on this scale, lies closer to the library's Pb-214
         // 0.352 MeV line.
         {{"Ba133", 0.356013, 0.02, false}, {"Cs137", 0.661657, 0.02}}},
    };
    return cases;
}

std::filesystem::path dataFile(const char* name) {
    return std::filesystem::path(ZEV_TEST_DATA) / "acceptance" / name;
}

// The measured spectrum as the converter stores it, read back through the program's reader.
Frame_qel convertAndReload(Workspace& ws, const RealCase& c) {
    const auto spe = readSpe(dataFile(c.file));
    EXPECT_TRUE(spe.has_value()) << c.file;
    if (!spe) return Frame_qel(1024, Repers{}, 0, &ws.env);
    Frame_qel converted = toQel1024(*spe, c.cal, &ws.env);
    const auto path = ws.dir() / (std::string(c.file) + ".QEL");
    EXPECT_TRUE(saveQelFile(converted, path));
    Result<Frame_qel> back = loadQelFile(path, Frame_qel(&ws.env));
    EXPECT_TRUE(back.ok()) << back.message();
    return back.ok() ? std::move(*back) : Frame_qel(&ws.env);
}

class RealSpectrum : public ::testing::TestWithParam<RealCase> {};

TEST_P(RealSpectrum, ConvertedFileReadsBackWithItsCountsScaleAndLiveTime) {
    const RealCase& c = GetParam();
    Workspace ws;
    const auto spe = readSpe(dataFile(c.file));
    ASSERT_TRUE(spe);
    Frame_qel converted = toQel1024(*spe, c.cal, &ws.env);
    Frame_qel back = convertAndReload(ws, c);
    ASSERT_EQ(back.channelCount, 1024);
    EXPECT_EQ(back.liveTime, spe->liveTime);
    EXPECT_EQ(back.measuredCounts, converted.measuredCounts);
    EXPECT_EQ(back.displayCounts, converted.measuredCounts);
    int64_t total = 0;
    for (int32_t v : spe->counts)
        total += v;
    EXPECT_EQ(back.integral, static_cast<uint32_t>(total));
    for (int ch : {0, 100, 512, 1023})
        EXPECT_NEAR(back.energyTable[static_cast<std::size_t>(ch)],
                    convertedEnergy(static_cast<int>(spe->counts.size()), c.cal, ch), 2e-4)
            << "channel " << ch;
    // Reading takes the vectors of the efficiency-calibration file; with those, the file the
    // reader accepted is written again byte for byte.
    EXPECT_EQ(back.paramVectorCount(), 3);
    converted.paramVectors = back.paramVectors;
    Frame_qel again = back;
    EXPECT_TRUE(writeQel(again) == writeQel(converted));
}

TEST_P(RealSpectrum, KnownLinesAreFoundAndIdentifiedWithoutBackground) {
    const RealCase& c = GetParam();
    Workspace ws;
    const Frame_qel signal = convertAndReload(ws, c);
    const Frame_qel noBackground(&ws.env);  // live time 0: the signal is analysed as it is
    for (bool smoothFirst : {false, true}) {
        SCOPED_TRACE(smoothFirst ? "smoothed first" : "as measured");
        const ChainResult r =
            runChain(ws, signal, noBackground, defaultLibrary(), "1.000", "1000", smoothFirst);

        ASSERT_GT(r.peaks.count(), 0);
        for (const ExpectedLine& line : c.lines) {
            const TPic* p = r.peakNear(line.energy, line.tolerance);
            ASSERT_NE(p, nullptr) << line.nuclide << " " << line.energy << " MeV";
            EXPECT_GT(p->lineEnergy, 0) << "peak at " << p->energy << " MeV";
            // Above KRepMin a peak of 30 to 65 counts/s is taken for the stabilization
            // reference peak and renamed, whatever line it holds.
            const bool reference = p->channel > kDefaultKRepMin && p->countRate >= 30 &&
                                   p->countRate < 65 && p->nuclideName() == "репер";
            if (line.identified && !reference) {
                EXPECT_EQ(std::string(p->nuclideName()), line.nuclide)
                    << "peak at " << p->energy << " MeV, channel " << p->channel << ", line "
                    << p->lineEnergy;
            }
            EXPECT_GT(p->netArea, 0);
            EXPECT_GT(p->fwhmEnergy, 0);
        }
        ASSERT_TRUE(r.activityDone);
        for (const ExpectedLine& line : c.lines) {
            if (!line.identified) continue;
            const TNuklid* n = r.results.find(line.nuclide);
            ASSERT_NE(n, nullptr) << line.nuclide;
            EXPECT_TRUE(std::isfinite(n->activity) && n->activity > 0) << n->activity;
            EXPECT_TRUE(std::isfinite(n->error) && n->error > 0) << n->error;
        }
        expectCleanChain(r);
    }
}

// Every peak the search reports is a sane record: a window inside the spectrum holding its
// position, finite values, positive areas and widths.
TEST_P(RealSpectrum, EveryPeakFoundIsAConsistentRecord) {
    const RealCase& c = GetParam();
    Workspace ws;
    const Frame_qel signal = convertAndReload(ws, c);
    const Frame_qel noBackground(&ws.env);
    const ChainResult r = runChain(ws, signal, noBackground, defaultLibrary());
    for (const TPic& p : r.peaks.records()) {
        SCOPED_TRACE(::testing::Message() << "peak at channel " << p.channel << " window "
                                          << p.leftChannel << ".." << p.rightChannel);
        EXPECT_GE(p.leftChannel, 0);
        EXPECT_LT(p.rightChannel, 1024);
        EXPECT_LT(p.leftChannel, p.rightChannel);
        EXPECT_GE(p.channel, p.leftChannel);
        EXPECT_LE(p.channel, p.rightChannel);
        for (float v : {p.channel, p.energy, p.netArea, p.windowArea, p.backgroundArea, p.sigma,
                        p.countRate, p.fwhmChannels, p.fwhmEnergy, p.resolution, p.height})
            EXPECT_TRUE(std::isfinite(v));
        EXPECT_GT(p.netArea, 0);
        EXPECT_LE(p.netArea, p.windowArea * 1.0001f);
        EXPECT_GT(p.fwhmChannels, 0);
        EXPECT_NEAR(p.countRate, p.netArea / signal.liveTime, 1e-3 * p.countRate + 1e-6);
    }
}

// The Signal-background buffer with a measured room background of another detector and scale
// (subtracted by the gain ratio), and with a flat synthetic one: the lines stay where they are.
TEST_P(RealSpectrum, KnownLinesSurviveTheSubtractionOfABackground) {
    const RealCase& c = GetParam();
    Workspace ws;
    const Frame_qel signal = convertAndReload(ws, c);

    SyntheticSpectrum flat;
    flat.liveTime = 3 * std::max<double>(signal.liveTime, 1);
    flat.flat = 0.5;
    flat.falling = 5;
    flat.seed = 7;
    const Frame_qel synthetic = makeSynthetic(flat, &ws.env);

    const RealCase& room = realCases()[4];
    const Frame_qel measured = convertAndReload(ws, room);

    for (const Frame_qel* bg : {&synthetic, &measured}) {
        const ChainResult r = runChain(ws, signal, *bg, defaultLibrary());
        for (int i = 0; i < 1024; ++i)
            ASSERT_GE(r.signalFon.displayCounts[static_cast<std::size_t>(i)], 0) << i;
        for (const ExpectedLine& line : c.lines) {
            if (bg == &measured && std::string(line.nuclide) == "K40") continue;
            const TPic* p = r.peakNear(line.energy, line.tolerance);
            ASSERT_NE(p, nullptr) << line.nuclide << " " << line.energy << " MeV";
            if (line.identified) {
                EXPECT_EQ(std::string(p->nuclideName()), line.nuclide) << p->energy;
            }
        }
        expectCleanChain(r);
    }
}

INSTANTIATE_TEST_SUITE_P(Measured, RealSpectrum, ::testing::ValuesIn(realCases()),
                         [](const auto& info) {
                             std::string n = info.param.file;
                             return n.substr(0, n.find('.'));
                         });

}  // namespace
}  // namespace zev::acceptance
