/*
 * Checks the text made from a peak record, both as a parameter block compared with a stored
 * fixture and as the separate lines a dialog shows. The shared helper fills a peak with more
 * digits than the text keeps, so rounding shows in the result. The line tests look lines up by
 * position, so reordering them fails as surely as changing their wording.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "peaks/peak_text.h"
#include "platform/atomic_file.h"

namespace zev {
namespace {

TPic identifiedPeak() {
    TPic p;
    p.channel = 169.53125f;
    p.energy = 0.6628f;
    p.lineEnergy = 0.6617f;
    p.setNuclide("Cs-137");
    p.resolution = 7.91234f;
    p.leftChannel = 150;
    p.rightChannel = 190;
    p.leftEnergy = 0.58651f;
    p.rightEnergy = 0.742913f;
    p.netArea = 12345.6f;
    p.windowArea = 40000.0f;
    p.backgroundArea = 27654.4f;
    p.sigma = 111.111f;
    p.countRate = 0.000123f;
    p.fwhmChannels = 13.4f;
    p.fwhmEnergy = 1.2e-7f;
    return p;
}

TEST(PeakParameterBlock, MatchesTheReportFixtureByteForByte) {
    const auto fixture = readFileBytes(ZEV_TEST_DATA "/peaks/peak_block.txt");
    ASSERT_TRUE(fixture.has_value());
    // The two blocks follow each other with nothing added between them, and the second pins the
    // text of a default-constructed peak.
    EXPECT_EQ(peakParameterBlock(identifiedPeak()) + peakParameterBlock(TPic{}), *fixture);
}

TEST(PeakParameterLines, AreTheDialogsElevenLines) {
    TPic p = identifiedPeak();
    p.netArea = 100.0f;
    p.windowArea = 400.0f;
    const std::vector<std::string> expected = {
        "энергия пика        0.663",       "канал пика           169.531",
        "нуклид                 Cs-137",   "площадь окна      400",
        "площадь пика      100 (±39.80%)", "скор. счета           0.000",
        "разрешение, %    7.912",          "от энергии            0.587",
        "до энергии           0.743",      "ПШПВ [МэВ]         0.000",
        "ПШПВ [канал]      13.400",
    };
    EXPECT_EQ(peakParameterLines(p), expected);
}

// The percentage agrees with 200 sqrt(window) / (net + 0.5), taken from the net area before
// rounding. Net 0 and window 400 give 4000 / 0.5 = 8000; net -12.4 and window 9 give 600 / -11.9 =
// -50.42, sign kept. A negative window area gives 0, and 2.5e9, beyond a signed 32-bit integer,
// still prints in full.
TEST(PeakParameterLines, RoundTheAreasAndKeepTheErrorFinite) {
    struct Case {
        float net, window;
        const char *windowLine, *netLine;
    } cases[] = {
        {0.0f, 400.0f, "площадь окна      400", "площадь пика      0 (±8000.00%)"},
        {-12.4f, 9.0f, "площадь окна      9", "площадь пика      -12 (±-50.42%)"},
        {99.5f, 2.5e9f, "площадь окна      2500000000", "площадь пика      100 (±100000.00%)"},
        {1234.49f, -3.0f, "площадь окна      -3", "площадь пика      1234 (±0.00%)"},
    };
    for (const Case& c : cases) {
        TPic p;
        p.netArea = c.net;
        p.windowArea = c.window;
        const std::vector<std::string> lines = peakParameterLines(p);
        ASSERT_EQ(lines.size(), 11u);
        EXPECT_EQ(lines[3], c.windowLine);
        EXPECT_EQ(lines[4], c.netLine);
        EXPECT_EQ(lines[2], "нуклид                 _____");
    }
}

// The control counts from 1, so 3 selects the third peak. Values outside 1 to 3 fall back to the
// first peak, whereas an empty list gives no lines.
TEST(PeakParameterLines, FollowTheIndexControlOfAList) {
    TPicList list;
    EXPECT_TRUE(peakParameterLines(list, 1).empty());
    for (float ch : {100.0f, 200.0f, 300.0f}) {
        TPic p;
        p.leftChannel = static_cast<int16_t>(ch - 5);
        p.rightChannel = static_cast<int16_t>(ch + 5);
        p.channel = ch;
        ASSERT_TRUE(list.insert(p));
    }
    struct Case {
        int spin;
        const char* channelLine;
    } cases[] = {{1, "канал пика           100.000"},
                 {3, "канал пика           300.000"},
                 {4, "канал пика           100.000"},  // beyond the list: the first peak
                 {0, "канал пика           100.000"},
                 {-2, "канал пика           100.000"}};
    for (const Case& c : cases)
        EXPECT_EQ(peakParameterLines(list, c.spin)[1], c.channelLine);
}

}  // namespace
}  // namespace zev
