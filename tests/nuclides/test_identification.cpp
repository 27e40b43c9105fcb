/*
 * Checks how peaks are matched to the gamma lines of a nuclide library, from the tolerance window
 * and the efficiency curve up to the user command and the report text. Small builders make peaks,
 * nuclides, peak lists and calibration vectors; identify then writes the line energy, yield and
 * nuclide name into the list it was given, and the tests read them back from there. A line energy
 * of 0 means that a peak is still free. Answers to dialogs are queued in a ScriptedInteraction
 * before the call that asks for them.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "nuclides/identification.h"
#include "nuclides/reference_zone.h"
#include "peaks/peak_text.h"
#include "platform/atomic_file.h"
#include "platform/profile.h"
#include "support/scripted_interaction.h"

namespace zev {
namespace {

// A peak whose area estimate is `area` (resolution 8 %).
TPic peakAt(float energy, float channel, float area = 1000.0f, float countRate = 10.0f) {
    TPic p;
    p.energy = energy;
    p.channel = channel;
    p.leftChannel = static_cast<int16_t>(channel - 5);
    p.rightChannel = static_cast<int16_t>(channel + 5);
    p.resolution = 8.0f;
    p.countRate = countRate;
    // The resolution is the full width at half maximum in percent of the energy, and a Gaussian's
    // sigma is that width divided by sqrt(8 ln 2), about 2.355. At 0.662 MeV the width is 0.05296
    // MeV and sigma 0.0225 MeV. The height then follows from area = height x sigma x sqrt(2 pi),
    // solved for the height.
    const double sigmaE = energy * 0.08 / std::sqrt(8.0 * std::log(2.0));
    p.height = static_cast<float>(area / (std::sqrt(2.0 * M_PI) * sigmaE));
    return p;
}

// Each pair is the line energy in MeV and its yield in percent.
Nuk nuclide(const char* name, std::initializer_list<GammaLine> lines) {
    Nuk n;
    n.name = name;
    for (GammaLine l : lines)
        n.insertLine(l);
    return n;
}

// The list orders peaks by channel, not as they are given:
// AssignedPeaksAndTheReferenceAreLeftAlone passes channels 169, 5 and 715 and finds channel 5 at
// index 0. Indexes in the tests follow that order.
TPicList listOf(std::initializer_list<TPic> peaks) {
    TPicList l;
    for (const TPic& p : peaks)
        l.insert(p);
    return l;
}

ParamVectors calibrationWith(std::initializer_list<double> pairs) {
    ParamVectors v(2);
    v[0].count = 3;
    // The count serves as the next free place and ends as the number of values, so three arguments
    // leave an odd count. The values alternate between an energy in MeV and the natural logarithm
    // of the efficiency there.
    for (double x : pairs)
        v[1].values[static_cast<size_t>(v[1].count++)] = x;
    return v;
}

TEST(Identification, ToleranceWindows) {
    struct Case {
        double tolerance, line, peak;
        bool match;
    };
    // The window is a percentage of the line energy but at least 4.5 keV wide to each side. For
    // 0.662 MeV, 5 % is 0.0331, so peaks from 0.6289 to 0.6951 match. For 0.05 MeV, 5 % would be
    // 2.5 keV; the lower limit of 4.5 keV applies and equals the 9 % expected below. It also keeps
    // a window open at tolerance 0. A line at zero or a negative energy matches nothing, not even
    // a peak at the same energy.
    const Case cases[] = {
        {5, 0.662, 0.6291, true},  {5, 0.662, 0.6288, false}, {5, 0.662, 0.6949, true},
        {5, 0.662, 0.6952, false}, {5, 0.05, 0.0544, true},   {5, 0.05, 0.0546, false},
        {5, 0.05, 0.0456, true},   {0, 0.662, 0.6664, true},  {0, 0.662, 0.6666, false},
        {20, 0.662, 0.79, true},   {5, 0.0, 0.0, false},      {5, -0.1, -0.1, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(peakMatchesLine(c.tolerance, c.peak, c.line), c.match)
            << c.tolerance << " " << c.line << " " << c.peak;
    EXPECT_DOUBLE_EQ(effectiveTolerance(5, 0.05), 9.0);
    EXPECT_DOUBLE_EQ(effectiveTolerance(5, 0.662), 5.0);
}

TEST(Identification, ToleranceSettingIsKeptWithinZeroToTwenty) {
    // The empty text stands for a missing key, which gives the default of 5. Text that is not a
    // number reads as 0, and values outside the range move to its nearer end.
    for (auto [text, value] : {std::pair{"", 5.0},
                               {"7.5", 7.5},
                               {"-1", 0.0},
                               {"abc", 0.0},
                               {"20", 20.0},
                               {"35", 20.0}}) {
        Profile p;
        if (*text) p.setString("Ident", "dopusk", text);
        EXPECT_DOUBLE_EQ(readTolerance(p), value) << text;
    }
    Profile p;
    writeTolerance(p, 7.5);
    EXPECT_EQ(p.getString("Ident", "dopusk", ""), "7.500000");

    IdentSettings s;
    test::ScriptedInteraction ui;
    // Three dialogs are played in this order: 25 is accepted and cut to 20, a cancelled dialog
    // returns false and leaves the 20 alone, and "x" is accepted as 0. The settings carry over
    // from one call to the next.
    ui.expectInput("25");
    ui.expectInput(std::nullopt);
    ui.expectInput("x");
    EXPECT_TRUE(toleranceCommand(s, ui));
    EXPECT_EQ(s.tolerance, 20.0);
    EXPECT_FALSE(toleranceCommand(s, ui));
    EXPECT_EQ(s.tolerance, 20.0);
    EXPECT_TRUE(toleranceCommand(s, ui));
    EXPECT_EQ(s.tolerance, 0.0);
    const auto& first = ui.calls()[0];
    EXPECT_EQ(first.text, "Допуск энергии линии (0 - 20 %%)");
    EXPECT_EQ(first.caption, "Идентификация");
    EXPECT_EQ(first.initialText, "5.000000");
    EXPECT_EQ(first.maxLength, 20);
}

// Every key of the zone is taken as stored, whatever its value; a missing one gives its default.
TEST(ReferenceZoneSettings, KeysOfMainAreTakenAsStored) {
    const ReferenceZone none = ReferenceZone::read(Profile::parse(""));
    EXPECT_EQ(none.kRepMin, 250);
    EXPECT_EQ(none.kRepMax, 730);
    EXPECT_DOUBLE_EQ(none.sRepMin, 30.0);
    EXPECT_DOUBLE_EQ(none.sRepMax, 65.0);
    EXPECT_FALSE(none.noReper);

    // Limits are neither clamped nor checked against each other, so a negative channel is kept. A
    // flag of 2 counts as set.
    const ReferenceZone z = ReferenceZone::read(
        Profile::parse("[main]\r\nKRepMin=-3\r\nKRepMax=900\r\nSRepMin=5\r\nSRepMax=12.7\r\n"
                       "NoReperFlag=2\r\n"));
    EXPECT_EQ(z.kRepMin, -3);
    EXPECT_EQ(z.kRepMax, 900);
    EXPECT_DOUBLE_EQ(z.sRepMin, 5.0);
    EXPECT_DOUBLE_EQ(z.sRepMax, 12.0);  // whole numbers in the file
    EXPECT_TRUE(z.noReper);
}

TEST(Identification, TheCloserLineWinsAndLibraryOrderBreaksTies) {
    NukLib lib;
    lib.insert(nuclide("A", {{0.5f, 10.0f}}));
    lib.insert(nuclide("B", {{0.5625f, 10.0f}}));
    IdentSettings s;
    s.tolerance = 10.0;
    test::ScriptedInteraction ui;
    // Exactly representable energies: 0.53125 is 0.03125 from both lines.
    TPicList peaks = listOf({peakAt(0.53125f, 100), peakAt(0.55f, 200), peakAt(0.46f, 300)});
    // With 10 % the window of A reaches from 0.45 to 0.55 and that of B from 0.50625 to 0.61875.
    // The peak at 0.55 is 0.0125 from B and 0.05 from A, so B wins; 0.46 lies in the window of A
    // alone. The result is the number of peaks identified.
    EXPECT_EQ(identify(peaks, lib, s, {}, ui), 3);
    EXPECT_EQ(peaks.at(0).nuclideName(), "A");
    EXPECT_EQ(peaks.at(1).nuclideName(), "B");
    EXPECT_FLOAT_EQ(peaks.at(1).lineEnergy, 0.5625f);
    EXPECT_FLOAT_EQ(peaks.at(1).lineYield, 10.0f);
    EXPECT_EQ(peaks.at(2).nuclideName(), "A");
}

TEST(Identification, AssignedPeaksAndTheReferenceAreLeftAlone) {
    NukLib lib;
    lib.insert(nuclide("Cs137", {{0.661657f, 85.1f}}));
    lib.insert(nuclide("Bad", {{0.0f, 5.0f}}));  // a line energy 0 matches nothing
    IdentSettings s;
    test::ScriptedInteraction ui;
    // Its line energy of 0.7 differs from the 0.661657 of Cs137, so a second assignment could not
    // go unnoticed.
    TPic done = peakAt(0.662f, 169);
    done.lineEnergy = 0.7f;
    done.setNuclide("Other");
    struct Case {
        float channel, rate;
        bool noReper;
        bool identified;
    };
    // The last peak above channel 700 at 30 ... 60 counts/s is the pulser.
    for (Case c :
         {Case{715, 45, false, false}, Case{715, 30, false, false}, Case{715, 60, false, true},
          Case{715, 29, false, true}, Case{700, 45, false, true}, Case{715, 45, true, true}}) {
        // The rate limits of this check are 30 inclusive and 60 exclusive, and the channel must be
        // above 700, not equal to it. They are not those of markReference, which by default starts
        // above channel 250 and goes up to 65 counts/s. Of the zone settings, the cases here
        // change noReper alone, which switches the check off.
        s.zone.noReper = c.noReper;
        TPicList peaks = listOf({done, peakAt(0.0f, 5), peakAt(0.662f, c.channel, 1000, c.rate)});
        identify(peaks, lib, s, {}, ui);
        EXPECT_EQ(peaks.at(2).lineEnergy != 0.0f, c.identified) << c.channel << " " << c.rate;
        EXPECT_EQ(peaks.at(0).lineEnergy, 0.0f);
        EXPECT_EQ(peaks.at(1).nuclideName(), "Other");
        EXPECT_FLOAT_EQ(peaks.at(1).lineEnergy, 0.7f);
    }
}

TEST(Identification, FurtherLinesNeedAPlausibleArea) {
    // "Aaa", first in the library, would keep the lower peak in its own turn, as its line is
    // exactly as far from it as Co60's; Co60 takes it first when its area fits the yield ratio
    // (no efficiency calibration: ratio 1), |A - X| < 3.5 |X|. The energies are exact in float.
    const float co = 1.173228f, step = 1.0f / 512.0f, lower = co - step;
    NukLib lib;
    lib.insert(nuclide("Aaa", {{co - 2.0f * step, 1.0f}}));
    lib.insert(nuclide("Co60", {{co, 99.85f}, {1.332492f, 99.9826f}}));
    IdentSettings s;
    test::ScriptedInteraction ui;
    struct Case {
        float lowerArea;
        float upperYieldScale;
        const char* lowerNuclide;
    };
    // The upper peak sets the scale: 1000 x 99.85 / 99.9826 gives an expected lower area X of
    // about 999. The rule |A - X| < 3.5 |X| then allows areas up to 4.5 X, about 4494, so 4400
    // still goes to Co60 and 4600 is left to Aaa.
    for (Case c : {Case{1000, 1, "Co60"}, Case{4400, 1, "Co60"}, Case{4600, 1, "Aaa"},
                   Case{1000, 0, "Aaa"}}) {
        // A fresh copy for each case, since the yield is changed in place and a 0 would stay for
        // the cases after it.
        NukLib l = lib;
        l.at(1).lines[1].yield *= c.upperYieldScale;  // a yield of 0 cannot scale the others
        TPicList peaks = listOf({peakAt(lower, 300, c.lowerArea), peakAt(1.332f, 340, 1000)});
        EXPECT_EQ(identify(peaks, l, s, {}, ui), 2);
        EXPECT_EQ(peaks.at(1).nuclideName(), "Co60");
        EXPECT_EQ(peaks.at(0).nuclideName(), c.lowerNuclide) << c.lowerArea;
    }

    // With an efficiency calibration ten times higher at 1.17 than at 1.33 MeV the expected
    // area is ten times the upper one, and a lower peak of that size fits.
    const double x1 = std::log(1.173228), x2 = std::log(1.332492);
    // A straight line of ln eff against ln E through the origin, steep enough to fall by ln 10
    // between the two energies: the slope is about -2.3026 / 0.1273 = -18.1. The lower peak is
    // then expected at about 9987, so 10000 fits, while without calibration the limit is still
    // 4494.
    const double slope = -std::log(10.0) / (x2 - x1);
    const ParamVectors cal = calibrationWith({1.173228, slope * x1, 1.332492, slope * x2});
    TPicList peaks = listOf({peakAt(lower, 300, 10000), peakAt(1.332f, 340, 1000)});
    identify(peaks, lib, s, cal, ui);
    EXPECT_EQ(peaks.at(0).nuclideName(), "Co60");
    // The list has to be built again, because identify leaves peaks alone that already have a
    // nuclide.
    peaks = listOf({peakAt(lower, 300, 10000), peakAt(1.332f, 340, 1000)});
    identify(peaks, lib, s, {}, ui);
    EXPECT_EQ(peaks.at(0).nuclideName(), "Aaa");
}

TEST(Identification, FurtherLinesLeaveAPeakToACloserLineOfAnotherNuclide) {
    const Nuk bi214 = nuclide(
        "Bi214",
        {{0.609312f, 45.49f}, {1.120287f, 14.91f}, {1.764494f, 15.31f}, {2.204210f, 4.913f}});
    const Nuk co60 = nuclide("Co60", {{1.173228f, 99.85f}, {1.332492f, 99.9826f}});
    const Nuk eu152 =
        nuclide("Eu152", {{0.121782f, 28.53f}, {0.344279f, 26.59f}, {1.408f, 20.87f}});
    const Nuk ba133 = nuclide("Ba133", {{0.080998f, 32.9f}, {0.356013f, 62.05f}});
    struct Case {
        const char* what;
        std::vector<Nuk> library;
        std::vector<float> peaks;        // MeV, ascending
        std::vector<const char*> names;  // by peak
    };
    // The default window of 5 % is wide enough for conflicts: that of the 1.120287 MeV line
    // reaches up to 1.1763 MeV, so Bi-214 could claim the 1.172 MeV peak. A peak nobody claims
    // keeps the name "_____".
    const Case cases[] = {
        {"Co-60 1.173 MeV is 1 keV away, Bi-214 1.120 MeV 52 keV",
         {bi214, co60},
         {1.172f, 1.332f, 2.204f},
         {"Co60", "Co60", "Bi214"}},
        {"Co-60 first in the library changes nothing",
         {co60, bi214},
         {1.172f, 1.332f, 2.204f},
         {"Co60", "Co60", "Bi214"}},
        {"without Co-60 the further line of Bi-214 takes the peak",
         {bi214},
         {1.172f, 1.332f, 2.204f},
         {"Bi214", "_____", "Bi214"}},
        {"Ba-133 0.356 MeV is closer than Eu-152 0.344 MeV",
         {eu152, ba133},
         {0.353f, 1.41f},
         {"Ba133", "Eu152"}},
        {"a peak at Eu-152 0.344 MeV keeps its further line",
         {eu152, ba133},
         {0.345f, 1.41f},
         {"Eu152", "Eu152"}},
        // 1.03125 MeV lies 0.03125 from both lines, exactly: not strictly closer.
        {"an equally distant line of another nuclide does not hold the peak back",
         {nuclide("A", {{1.0f, 10.0f}, {2.0f, 10.0f}}), nuclide("B", {{1.0625f, 10.0f}})},
         {1.03125f, 2.0f},
         {"A", "A"}},
        {"the further line goes on to the next peak it matches",
         {nuclide("A", {{0.5f, 10.0f}, {2.0f, 10.0f}}), nuclide("B", {{0.48f, 10.0f}})},
         {0.481f, 0.505f, 2.0f},
         {"B", "A", "A"}},
    };
    for (const Case& c : cases) {
        NukLib lib;
        for (const Nuk& n : c.library)
            lib.insert(n);
        TPicList peaks;
        // Channels rise with the index, because the list sorts by channel and names[k] must belong
        // to peaks[k].
        for (std::size_t k = 0; k < c.peaks.size(); ++k)
            peaks.insert(peakAt(c.peaks[k], 100.0f + 50.0f * static_cast<float>(k)));
        IdentSettings s;
        test::ScriptedInteraction ui;
        identify(peaks, lib, s, {}, ui);
        for (int k = 0; k < peaks.count(); ++k)
            EXPECT_EQ(std::string(peaks.at(k).nuclideName()), c.names[static_cast<std::size_t>(k)])
                << c.what << ": peak at " << peaks.at(k).energy;
    }
}

TEST(Identification, EfficiencyCurveFromTheCalibrationVectors) {
    // ln eff = 1 - 0.5 x + 0.25 x^2 at x = ln E, five points: degree 3 recovers it exactly.
    auto lnEff = [](double e) {
        const double x = std::log(e);
        return 1.0 - 0.5 * x + 0.25 * x * x;
    };
    ParamVectors v = calibrationWith({0.1, lnEff(0.1), 0.3, lnEff(0.3), 0.662, lnEff(0.662), 1.17,
                                      lnEff(1.17), 2.6, lnEff(2.6)});
    IdentEfficiency eff = IdentEfficiency::fromVectors(v);
    ASSERT_TRUE(eff.valid());
    EXPECT_NEAR(eff.at(0.5), std::exp(lnEff(0.5)), 1e-9);
    // The first argument is the numerator: this is the efficiency at 2.0 MeV divided by that at
    // 0.5 MeV.
    EXPECT_NEAR(eff.ratio(2.0, 0.5), std::exp(lnEff(2.0) - lnEff(0.5)), 1e-9);

    struct Case {
        const char* what;
        ParamVectors vectors;
    };
    // The third value is an energy without an efficiency to go with it.
    ParamVectors odd = calibrationWith({0.5, 1.0, 0.7});
    ParamVectors one = calibrationWith({0.5, 1.0});
    one.resize(1);
    // Without a usable curve at() gives -1, which no real efficiency can be, and ratio() gives 1,
    // so identification goes on with the yields alone. An energy of 0 has no logarithm and cannot
    // serve as a point. Two points with one usable energy are refused, although a single point
    // given by itself is accepted below.
    const Case unusable[] = {
        {"no vectors", {}},
        {"one vector", one},
        {"odd count", odd},
        {"one point at energy 0", calibrationWith({0.0, 1.0})},
        {"two points, one energy", calibrationWith({0.5, 1.0, 0.5, 2.0})},
        {"one usable energy of two", calibrationWith({0.0, 1.0, 0.5, 2.0})},
    };
    for (const Case& c : unusable) {
        IdentEfficiency e = IdentEfficiency::fromVectors(c.vectors);
        EXPECT_FALSE(e.valid()) << c.what;
        EXPECT_EQ(e.at(0.5), -1.0) << c.what;
        EXPECT_EQ(e.ratio(0.5, 1.0), 1.0) << c.what;
    }
    // A single point away from 0 is a constant efficiency.
    IdentEfficiency flat = IdentEfficiency::fromVectors(calibrationWith({0.5, std::log(0.2)}));
    ASSERT_TRUE(flat.valid());
    EXPECT_NEAR(flat.at(3.0), 0.2, 1e-12);
}

TEST(Identification, ReferencePeakMarking) {
    struct Case {
        const char* what;
        std::vector<std::pair<float, float>> peaks;  // channel, count rate
        bool noReper;
        int marked;
    };
    // The search skips index 0, so a fitting peak that stands first is not marked. A peak must lie
    // above KRepMin, and its rate must be at least SRepMin but below SRepMax: 30 is marked, 65 is
    // not. The peak at channel 900 is passed over, as its rate of 100 is too high, and the next
    // one below is taken.
    const Case cases[] = {
        {"the last peak", {{100, 5}, {715, 45}}, false, 1},
        {"the highest one in the zone", {{100, 5}, {715, 45}, {900, 100}}, false, 1},
        {"count rate at SRepMax", {{100, 5}, {715, 65}}, false, -1},
        {"count rate at SRepMin", {{100, 5}, {715, 30}}, false, 1},
        {"channel at KRepMin", {{100, 5}, {250, 45}}, false, -1},
        {"only at index 0", {{715, 45}, {800, 5}}, false, -1},
        {"without reference peaks", {{100, 5}, {715, 45}}, true, -1},
    };
    for (const Case& c : cases) {
        TPicList l;
        for (auto [ch, rate] : c.peaks)
            l.insert(peakAt(1.0f, ch, 100, rate));
        ReferenceZone z;
        z.noReper = c.noReper;
        markReference(l, z);
        // Every peak is looked at, so a second mark or one in the wrong place fails too.
        for (int i = 0; i < l.count(); ++i)
            EXPECT_EQ(l.at(i).nuclideName(), i == c.marked ? "репер" : "_____") << c.what;
    }
}

TEST(Identification, EmptyLibraryAndEmptyListAskTheUser) {
    NukLib empty;
    IdentSettings s;
    test::ScriptedInteraction ui;
    int opened = 0;
    TPicList peaks = listOf({peakAt(0.662f, 169)});
    // OK runs the callback that opens the library and Cancel does not, hence one opening after two
    // questions. The callback here just counts and leaves the library empty, so both calls
    // identify nothing.
    ui.expectMessage(Answer::Ok);
    ui.expectMessage(Answer::Cancel);
    EXPECT_EQ(identify(peaks, empty, s, {}, ui, [&] { ++opened; }), 0);
    EXPECT_EQ(identify(peaks, empty, s, {}, ui, [&] { ++opened; }), 0);
    EXPECT_EQ(opened, 1);
    ASSERT_EQ(ui.messageCount(), 2);
    EXPECT_EQ(ui.messages()[0].text,
              "Текущая библиотека нуклидов дефектна\n желаете редактировать библиотеку?");
    EXPECT_EQ(ui.messages()[0].buttons, Buttons::OkCancel);
    EXPECT_EQ(ui.messages()[0].icon, Icon::Question);

    NukLib lib;
    lib.insert(nuclide("Cs137", {{0.661657f, 85.1f}}));
    TPicList none;
    ui.expectMessage();
    EXPECT_FALSE(identificationCommand(none, lib, s, {}, ui));
    EXPECT_EQ(ui.messages()[2].text, "Нет пиков для идентификации");
    EXPECT_EQ(ui.messages()[2].caption, "Идентификация");

    // The command identifies and marks the reference in one go.
    TPicList two = listOf({peakAt(0.662f, 169), peakAt(2.79f, 715, 100, 45)});
    // The reference peak must not be first in the list, since index 0 is never marked; the Cs137
    // peak takes that place.
    EXPECT_TRUE(identificationCommand(two, lib, s, {}, ui));
    EXPECT_EQ(two.at(0).nuclideName(), "Cs137");
    EXPECT_EQ(two.at(1).nuclideName(), "репер");
}

TEST(IdentificationReport, SignificantRounding) {
    struct Case {
        double x;
        int n;
        double r;
    };
    // Digits before the decimal point are not rounded away: 1234567 stays whole with five digits,
    // where strict rounding would give 1234600. A half goes up, as 10234.5 shows. Zero needs its
    // own case because it has no leading digit to count from.
    for (Case c : {Case{169.44, 4, 169.4}, Case{0.66117, 4, 0.6612}, Case{10234.5, 5, 10235},
                   Case{1234567, 5, 1234567}, Case{2.34501, 3, 2.35}, Case{0.0, 5, 0.0},
                   Case{4000, 3, 4000}, Case{12.3115, 3, 12.3}})
        EXPECT_NEAR(significantRound(c.x, c.n), c.r, 1e-9) << c.x << " " << c.n;
}

TEST(IdentificationReport, TableMatchesTheFixture) {
    TPicList l;
    TPic cs;  // identified, 0.5 keV below its line
    cs.leftChannel = 160, cs.rightChannel = 180, cs.channel = 169.4f, cs.energy = 0.6612f;
    cs.lineEnergy = 0.6617f, cs.setNuclide("Cs137");
    cs.resolution = 7.93f, cs.netArea = 10234.5f, cs.windowArea = 14400.0f;
    TPic k;  // 2.28 keV above
    k.leftChannel = 360, k.rightChannel = 390, k.channel = 373.6f, k.energy = 1.4631f;
    k.lineEnergy = 1.46082f, k.setNuclide("K40");
    k.resolution = 5.5f, k.netArea = 812.25f, k.windowArea = 2500.0f;
    TPic free;  // not identified, no net area
    free.leftChannel = 700, free.rightChannel = 730, free.channel = 715.2f, free.energy = 2.7954f;
    free.resolution = 3.14159f, free.netArea = 0.0f, free.windowArea = 100.0f;
    l.insert(cs);
    l.insert(k);
    l.insert(free);
    const std::string expected =
        readFileBytes(std::string(ZEV_TEST_DATA) + "/nuclides/ident_report.txt").value();
    // The table is compared byte for byte, so a change of spacing, rounding or wording needs a new
    // fixture.
    EXPECT_EQ(identificationReport(l, false), expected);
}

TEST(IdentificationReport, DetailedFormFramesEveryParameterBlock) {
    TPicList l;
    TPic a;
    a.leftChannel = 10, a.rightChannel = 20, a.channel = 15, a.energy = 0.06f;
    TPic b;
    b.leftChannel = 30, b.rightChannel = 40, b.channel = 35, b.energy = 0.14f;
    l.insert(a);
    l.insert(b);
    // The blocks come from peakParameterBlock itself, so this test covers the heading, the
    // numbering from 1 and the braces around each block, not what stands inside them.
    const std::string expected = "\nОтчет по идентификации:\nВсего пиков\t2\n{{{Пик\t1\n" +
                                 peakParameterBlock(a) + "}}}\n{{{Пик\t2\n" +
                                 peakParameterBlock(b) + "}}}\n";
    EXPECT_EQ(identificationReport(l, true), expected);
}

}  // namespace
}  // namespace zev
