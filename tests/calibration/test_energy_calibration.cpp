/*
 * Takes a calibration through its three forms: text on disk, a Kal_qel holding points and
 * coefficients, and a Frame_qel whose energy table is computed from the points. The first tests
 * feed good, damaged and missing files to the parser and to the Kal_qel constructor. The KalBuild
 * tests start from identified peaks and go through buildPointList to points and table. The last
 * two tests save a list and load it again. Energies are in MeV, and a point list holds at most 20
 * points.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "calibration/energy_calibration.h"
#include "platform/atomic_file.h"
#include "spectrum/peak_list.h"
#include "spectrum/spectrum_record.h"
#include "support/scripted_interaction.h"
#include "support/temp_dir.h"

namespace zev {
namespace {

namespace fs = std::filesystem;

// Climbs two levels, so /p/tests/data leads to /p/resources/workspace. ZEV_TEST_DATA must not end
// in a slash, because parent_path() would spend one of the two steps on removing it.
fs::path workspaceFile(const char* name) {
    return fs::path(ZEV_TEST_DATA).parent_path().parent_path() / "resources/workspace" / name;
}

class KalFiles : public ::testing::Test {
  protected:
    // Uses EXPECT_TRUE because ASSERT_TRUE needs a function returning void, so a test goes on
    // after a failed write. A repeated name replaces the earlier content.
    fs::path file(const char* name, std::string_view text) {
        fs::path p = dir / name;
        EXPECT_TRUE(writeFileAtomic(p, text));
        return p;
    }
    test::TempDir tmp{"zev_kal"};
    fs::path dir = tmp.path();
};

// The energy is set 1 % above the line energy, 0.66862 for 0.662, so that a test can tell whether
// buildPointList replaced it. The window of 4 channels to each side decides which peak a reference
// channel falls into. Line energy 0 means a peak without a line.
TPic identified(float channel, float lineEnergy, float yield = 0.0f) {
    TPic p;
    p.leftChannel = static_cast<int16_t>(channel - 4);
    p.rightChannel = static_cast<int16_t>(channel + 4);
    p.channel = channel;
    p.energy = lineEnergy * 1.01f;
    p.lineEnergy = lineEnergy;
    p.lineYield = yield;
    return p;
}

TEST_F(KalFiles, PointListTextRoundTripsTwentyPoints) {
    Repers r;
    r.pointChannels = 1024;
    r.reserveValue = 21.5f;
    r.upperChannel = 715.25f;
    for (int i = 0; i < 20; ++i)
        r.insert(10.0f + 40.5f * i, 0.05f + 0.15f * i, 1.0f * i);
    const std::string text = formatPointList(r);
    // The 28 characters are count, pointChannels, reserveValue, upperChannel and the first point's
    // channel: 4 + 6 + 6 + 8 + 4, each with its CR LF.
    EXPECT_EQ(text.substr(0, 28), "20\r\n1024\r\n21.5\r\n715.25\r\n10\r\n");
    std::optional<Repers> back = parsePointList(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->count, 20);
    EXPECT_EQ(formatPointList(*back), text);

    struct Case {
        const char* what;
        const char* text;
    };
    // The count must lie in 1 to 20 and each announced number must be present. "No points" has a
    // complete header and is still refused; the word stands in place of upperChannel; the cut list
    // ends after the second point's channel.
    for (Case c : {Case{"no points", "0\r\n1024\r\n20\r\n715\r\n"},
                   Case{"21 points", "21\r\n1024\r\n20\r\n715\r\n"},
                   Case{"negative count", "-1\r\n1024\r\n20\r\n715\r\n"},
                   Case{"a word", "1\r\n1024\r\n20\r\nabc\r\n1\r\n1\r\n0\r\n"},
                   Case{"cut in a point", "2\r\n1024\r\n20\r\n715\r\n1\r\n1\r\n0\r\n5\r\n"},
                   Case{"empty", ""}})
        EXPECT_FALSE(parsePointList(c.text)) << c.what;
}

TEST_F(KalFiles, LoadFailuresSetTheirBitsAndFallBack) {
    const fs::path goodRef = file("good.rep",
                                  "2\r\n1024\r\n18.5\r\n700\r\n3\r\n1e-05\r\n0\r\n"
                                  "169\r\n0.662\r\n85.1\r\n");
    // Three groups, each a count followed by that many coefficients, separated by blanks or line
    // ends alike. The empty third group still needs its 0.
    const fs::path goodPol = file("good.pol", "1\r\n0.5\r\n2\r\n0.1 0.2\r\n0\r\n");
    {
        Kal_qel k(goodRef, goodPol, 1024);
        EXPECT_EQ(k.loadFailures, 0);
        EXPECT_EQ(k.pointsLoaded, 1);
        EXPECT_EQ(k.coefficientsLoaded, 1);
        EXPECT_EQ(k.enabled, 1);
        EXPECT_FLOAT_EQ(k.startOffset, 3.0f);
        EXPECT_FLOAT_EQ(k.calibrationPoints.reserveValue, 18.5f);
        EXPECT_FLOAT_EQ(k.calibrationPoints.upperChannel, 700.0f);
        EXPECT_EQ(k.countA, 1);
        EXPECT_EQ(k.countB, 2);
        EXPECT_EQ(k.countC, 0);
        EXPECT_EQ(k.coeffA[0], 0.5);
        EXPECT_EQ(k.coeffB[1], 0.2);
        test::ScriptedInteraction ui;
        k.reportLoadFailures(ui);  // nothing to say
    }
    struct Case {
        const char* what;
        const char* pol;
    };
    for (Case c : {Case{"count above 10", "11\r\n"}, Case{"negative count", "-1\r\n0\r\n0\r\n"},
                   Case{"a word", "1\r\nx\r\n0\r\n0\r\n"}, Case{"cut short", "2\r\n1\r\n"},
                   Case{"third group missing", "0\r\n0\r\n"}}) {
        Kal_qel k(goodRef, file("bad.pol", c.pol), 1024);
        EXPECT_EQ(k.loadFailures, Kal_qel::CoefficientFileFailed) << c.what;
        EXPECT_EQ(k.coefficientsLoaded, 0) << c.what;
        EXPECT_EQ(k.enabled, 0) << c.what;
        // Nothing read before the error may survive: "cut short" delivers a count of 2 and one
        // coefficient, yet the counts and coeffA[0] must be zero.
        EXPECT_EQ(k.countA + k.countB + k.countC, 0) << c.what;
        EXPECT_EQ(k.coeffA[0], 0.0) << c.what;
    }

    Kal_qel k(dir / "missing.rep", dir / "missing.pol", 512);
    // 3 is both failure bits together. The fallback scale has a single point, the last channel 512
    // - 1 = 511 at 4 MeV, and an upper channel of 0.8 * 512 = 409.6.
    EXPECT_EQ(k.loadFailures, 3);
    EXPECT_EQ(k.pointsLoaded, 0);
    ASSERT_EQ(k.calibrationPoints.count, 1);
    EXPECT_FLOAT_EQ(k.calibrationPoints.at(0).channel, 511.0f);
    EXPECT_FLOAT_EQ(k.calibrationPoints.at(0).energy, 4.0f);
    EXPECT_FLOAT_EQ(k.calibrationPoints.upperChannel, 409.6f);
    test::ScriptedInteraction ui;
    ui.expectMessage();
    ui.expectMessage();
    k.reportLoadFailures(ui);
    ASSERT_EQ(ui.messageCount(), 2);
    EXPECT_EQ(ui.messages()[0].text,
              "Невозможно загрузить калибровочный файл " + (dir / "missing.rep").string() + "\n ");
    EXPECT_EQ(ui.messages()[0].caption, "QEL");
    EXPECT_EQ(ui.messages()[1].text, "Невозможно загрузить файл " + (dir / "missing.pol").string() +
                                         "\n Работа без стабилизации cпектрометрического тракта. ");
    EXPECT_EQ(ui.messages()[1].caption, "ZEV");
}

TEST_F(KalFiles, TheWorkspaceFilesGiveTheSimulatorsScale) {
    Kal_qel k(workspaceFile("ZEV.rep"), workspaceFile("ZEV.pol"), 1024);
    EXPECT_EQ(k.loadFailures, 0);
    EXPECT_EQ(k.enabled, 1);
    EXPECT_FLOAT_EQ(k.startOffset, 0.0f);
    EXPECT_FLOAT_EQ(k.calibrationPoints.upperChannel, 715.0f);
    // Point lists rescale by N / 1024, the simulator by (N - 1) / 1023: other channel counts
    // agree to a few parts in a thousand.
    for (auto [n, tolerance] : {std::pair{1024, 2e-4}, {512, 3e-3}, {2048, 3e-3}}) {
        Frame_qel f(n, k.calibrationPoints, 0);
        for (int c : {1, 169, 500, n - 1}) {
            // For 512 channels the rescaled list gives 2 * 4 / 1023 per channel against a nominal
            // 4 / 511, a ratio of 0.9990; for 2048 the ratio is 1.0005.
            const double nominal = 4.0 * c / (n - 1);
            EXPECT_NEAR(f.energyTable[static_cast<size_t>(c)], nominal,
                        tolerance * nominal + 1e-5)  // the origin lies at 0.01 keV
                << n << " " << c;
        }
        EXPECT_NEAR(f.points.upperChannel, 715.0 * n / 1024, 1e-3);
    }
}

TEST(KalBuild, ThreePeaksAndAReferenceGiveTheExpectedScale) {
    Kal_qel k(1024);
    k.startOffset = 2.0f;
    k.workPoints.reserveValue = 23.0f;
    TPicList peaks;
    peaks.insert(identified(170.0f, 0.662f, 85.1f));
    peaks.insert(identified(300.0f, 1.17f, 99.85f));
    peaks.insert(identified(340.0f, 1.33f, 99.98f));
    TPic ref = identified(715.0f, 0.0f);
    ref.setNuclide("репер");
    peaks.insert(ref);
    TPic unnamed = identified(500.0f, 0.0f);  // no line: no point
    peaks.insert(unnamed);
    Frame_qel s(1024, Repers{}, 0);
    // 716 lies in the window 711 to 719 of the peak at 715, which makes that peak the reference.
    // The points are the origin at startOffset and the three peaks with a line; upperChannel takes
    // the 716 passed in, not the peak's own 715.
    ASSERT_TRUE(k.buildPointList(s, peaks, 23.0f, 716.0f, false));

    const Repers& w = k.workPoints;
    ASSERT_EQ(w.count, 4);
    const float expected[4][3] = {{2.0f, 0.00001f, 0.0f},
                                  {170.0f, 0.662f, 85.1f},
                                  {300.0f, 1.17f, 99.85f},
                                  {340.0f, 1.33f, 99.98f}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(w.at(i).channel, expected[i][0]);
        EXPECT_FLOAT_EQ(w.at(i).energy, expected[i][1]);
        EXPECT_FLOAT_EQ(w.at(i).reserve, expected[i][2]);
    }
    EXPECT_FLOAT_EQ(w.upperChannel, 716.0f);
    EXPECT_FLOAT_EQ(w.reserveValue, 23.0f);
    EXPECT_EQ(w.pointChannels, 1024);
    EXPECT_EQ(k.calibrationPoints.count, 4);
    EXPECT_FLOAT_EQ(k.calibrationPoints.upperChannel, 716.0f);
    // The spectrum follows: interpolation between the points, proportional beyond the last.
    EXPECT_NEAR(s.energyTable[235], 0.662 + (235 - 170) * (1.17 - 0.662) / 130.0, 1e-5);
    // Beyond the last point the energy is proportional to the channel number itself, 1.33 / 340
    // per channel, so the origin at channel 2 has no influence there.
    EXPECT_NEAR(s.energyTable[1023], 1.33 * 1023 / 340.0, 1e-4);
    EXPECT_FLOAT_EQ(peaks.at(0).energy, 0.662f);  // peaks take their line energy
    EXPECT_FLOAT_EQ(peaks.at(4).energy, 0.0f);    // the reference keeps its own

    // With NoReperFlag the peak holding x counts like any other: it has no line here.
    ASSERT_TRUE(k.buildPointList(s, peaks, 23.0f, 170.0f, true));
    EXPECT_EQ(k.workPoints.count, 4);
    // Channel 170 falls in the window 166 to 174 of the 0.662 peak. With the flag set that peak
    // still gave a point; without it the origin, 1.17 and 1.33 remain.
    ASSERT_TRUE(k.buildPointList(s, peaks, 23.0f, 170.0f, false));
    EXPECT_EQ(k.workPoints.count, 3);  // the 0.662 peak is the reference now
}

// The origin alone is one point, so at least one usable peak is needed. In the second list one
// peak has no line and the other holds the reference channel 700.
TEST(KalBuild, FewerThanTwoPointsIsNoCalibration) {
    Kal_qel k(1024);
    Frame_qel s(1024, Repers{}, 0);
    TPicList empty;
    EXPECT_FALSE(k.buildPointList(s, empty, 20.0f, 700.0f, false));

    TPicList peaks;
    peaks.insert(identified(100.0f, 0.0f));
    peaks.insert(identified(700.0f, 2.7f));  // the reference: no point
    const Repers before = k.calibrationPoints;
    const std::vector<float> table = s.energyTable;
    // A refusal must leave no trace: the point count, the table and the peak energy, still 2.7 *
    // 1.01, are compared with their state before the call.
    EXPECT_FALSE(k.buildPointList(s, peaks, 20.0f, 700.0f, false));
    EXPECT_EQ(k.calibrationPoints.count, before.count);
    EXPECT_EQ(s.energyTable, table);
    EXPECT_FLOAT_EQ(peaks.at(1).energy, 2.7f * 1.01f);
}

TEST_F(KalFiles, TwentyPointsAreKeptSavedAndReadBack) {
    Kal_qel k(1024);
    Frame_qel s(1024, Repers{}, 0);
    TPicList peaks;
    for (int i = 0; i < 20; ++i)
        peaks.insert(identified(20.0f + 30.0f * i, 0.1f + 0.1f * i));
    // The last peak's window is 586 to 594, so channel 1000 matches none and no peak is set aside
    // as reference. With the origin that makes 21 candidates for 20 places.
    ASSERT_TRUE(k.buildPointList(s, peaks, 20.0f, 1000.0f, false));
    // The origin and the first 19 peaks; the 20th peak finds the list full.
    ASSERT_EQ(k.workPoints.count, 20);
    EXPECT_FLOAT_EQ(k.workPoints.at(19).energy, 1.9f);
    EXPECT_NEAR(s.energyTable[560], 1.9, 1e-5);  // the spectrum keeps all 20
    EXPECT_NEAR(s.energyTable[35], 0.15, 1e-5);

    const fs::path ref = dir / "twenty.rep";
    ASSERT_TRUE(writeFileAtomic(ref, formatPointList(k.workPoints)));
    Kal_qel again(ref, dir / "none.pol", 1024);
    EXPECT_EQ(again.loadFailures & Kal_qel::ReferenceFileFailed, 0);
    EXPECT_EQ(again.calibrationPoints.count, 20);
    Frame_qel t(1024, again.calibrationPoints, 0);
    for (size_t c = 0; c < 1024; ++c)
        ASSERT_NEAR(t.energyTable[c], s.energyTable[c], 1e-5 * (1.0 + s.energyTable[c])) << c;
}

TEST_F(KalFiles, TwoPointsOnOneChannelGiveTheSameScaleAfterEverySaveAndLoad) {
    // Channel 100 carries two energies; the scale between them depends on which comes first.
    const std::string text =
        "4\r\n1024\r\n20\r\n700\r\n0\r\n1e-05\r\n0\r\n100\r\n0.1477\r\n0\r\n"
        "100\r\n0.1955\r\n0\r\n1000\r\n3\r\n0\r\n";
    fs::path ref = file("twice.rep", text);
    std::vector<float> first;
    // Round 0 reads the handwritten text, and each later round reads what the previous one wrote
    // from a copy. A swap of the two points in loading, copying or formatting would therefore
    // show. Below channel 100 the scale heads for the first energy, so channel 50 would move from
    // about 0.074 to 0.098.
    for (int round = 0; round < 3; ++round) {
        Kal_qel k(ref, dir / "none.pol", 1024);
        ASSERT_EQ(k.loadFailures & Kal_qel::ReferenceFileFailed, 0);
        ASSERT_EQ(k.calibrationPoints.count, 4);
        EXPECT_FLOAT_EQ(k.calibrationPoints.at(1).energy, 0.1477f) << round;
        EXPECT_FLOAT_EQ(k.calibrationPoints.at(2).energy, 0.1955f) << round;
        EXPECT_EQ(formatPointList(k.calibrationPoints), text) << round;
        // The copies the program makes of the list (a scale, a rescaled work list) keep it too.
        Repers copy;
        copy.copyRescaled(k.calibrationPoints, 1024);
        EXPECT_EQ(formatPointList(copy), text) << round;
        Frame_qel s(1024, k.calibrationPoints, 0);
        if (round == 0) first = s.energyTable;
        // Compared without a tolerance: reloading may not change a channel's energy even in the
        // last bit.
        EXPECT_EQ(s.energyTable, first) << round;
        ref = file("again.rep", formatPointList(copy));
    }
}

}  // namespace
}  // namespace zev
