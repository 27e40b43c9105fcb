/*
 * Checks the plain-text activity report against tables worked out by hand. Results go straight
 * into a TNukList, peak results through addLine and the natural-radionuclide ones through its
 * natural member, so no spectrum is needed. The main tables are compared character for character,
 * which fixes column widths, fill characters and rounding. The edge cases search for fragments
 * instead.
 */
#include <gtest/gtest.h>

#include "activity/activity_report.h"
#include "activity/activity_results.h"

namespace zev {
namespace {

const std::string R = std::string(91, '_') + "\n";

// Both lines have weight 1, so the weighted activity passed first equals the plain one after it.
// The sample mass is in grams: 500 makes each specific activity twice the activity.
TNukList twoPeakNuclides() {
    TNukList list;
    list.sampleMass = 500.0;
    list.addLine("Cs137", 1.0, 1234.567, 1234.567, 5.264, 0);
    list.addLine("Co60", 1.0, 56.78, 56.78, 12.3456, 0);
    return list;
}

void setKind(NaturalResults& n, int kind, float A, double mda, float a, float dA) {
    n.A[kind] = A;
    n.MDA[kind] = mda;
    n.a[kind] = a;
    n.dA[kind] = dA;
}

TEST(ActivityReport, PeakTableRowsByHand) {
    const std::string expected =
        "\nОтчет по активности пробы:\n" + R +
        " №:  |нуклид |          Активность,         |      Удельная активность,    | "
        "погрешность,\n"
        "     |       |       Бк    |       мкКи     |     Бк/кг    |    мкКи/кг    | "
        "активности, %\n" +
        R +
        "__1__|_Cs137_|____1234.6___|______0.033_____|____2469.1____|______0.067____|______5.26____"
        "_\n"
        "__2__|__Co60_|_____56.78___|______0.002_____|____113.56____|______0.003____|______12.3____"
        "_\n" +
        R;
    EXPECT_EQ(peakActivityTable(twoPeakNuclides()), expected);
}

TEST(ActivityReport, PeakTableWithoutMassWritesZeroSpecificActivity) {
    TNukList list = twoPeakNuclides();
    list.sampleMass = 0;
    const std::string t = peakActivityTable(list);
    EXPECT_NE(
        t.find("__1__|_Cs137_|____1234.6___|______0.033_____|_________0____|__________0____|"),
        std::string::npos)
        << t;
    // A division by the zero mass would print as inf.
    EXPECT_EQ(t.find("inf"), std::string::npos);
}

TEST(ActivityReport, NaturalTableWithOneKindBelowMda) {
    TNukList list;
    NaturalResults& n = list.natural;
    n.mass = 0.5f;
    n.sampleMass = 500;
    setKind(n, kThorium, 45.3f, 2.1, 90.6f, 14.2f);
    setKind(n, kRadium, 0.0f, 3.5, 0.0f, 0.0f);
    setKind(n, kPotassium, 512.7f, 20.0, 1025.4f, 8.1f);
    setKind(n, kCaesium, 12.4f, 1.5, 24.8f, 30.5f);
    // The last line is 0.085 * 1025.4 (K) + 0 (Ra) + 1.31 * 90.6 (Th) = 205.845, printed as 205.8.
    // Caesium has a row but no share in this sum. Its 12.4 Bq are 0.0003 µCi, which three decimals
    // reduce to 0.
    const std::string expected =
        "\nОтчет по активности естественных радионуклидов и CS-137:\n" + R +
        " №:  |нуклид |          Активность,         |      Удельная активность,    | "
        "погрешность,\n"
        "     |       |       Бк     |      мкКи     |     Бк/кг    |    мкКи/кг    | "
        "активности, %\n" +
        R +
        "_1___|__Th___|_______45.3___|______0.001____|_______90.6___|______0.002____|______14.2____"
        "_\n"
        "_2___|__Ra___|_<_МЗА________|_____<_МЗА "
        "____|______________|_______________|_______________\n"
        "_3___|__K____|______512.7___|______0.014____|_____1025.4___|______0.028____|_______8.1____"
        "_\n"
        "_4___|__Cs___|_______12.4___|__________0____|_______24.8___|______0.001____|______30.5____"
        "_\n" +
        R + "Удельная эффективная активность :   205.8 Бк/кг\n";
    EXPECT_EQ(naturalActivityTable(list), expected);
    EXPECT_EQ(peakActivityTable(list), "");  // no peak results: only the second table
    EXPECT_EQ(activityReport(list), expected);
}

TEST(ActivityReport, AllBelowMdaWritesTheLegendAndOnlyCaesiumWritesZero) {
    TNukList list;
    NaturalResults& n = list.natural;
    n.mass = 1.0f;
    for (int k = 0; k < kNaturalKinds; ++k)
        setKind(n, k, 0.0f, 1.0, 0.0f, 0.0f);
    std::string t = naturalActivityTable(list);
    EXPECT_NE(t.find("_1___|__Th___|_<_МЗА________|_____< МЗА ____|"), std::string::npos) << t;
    EXPECT_NE(t.find(R + "Удельная эффективная активность :   < МЗА (минимально-значимой "
                         "активности)\n"),
              std::string::npos)
        << t;

    // Caesium alone above its MDA is enough to replace the legend by a number, but it adds nothing
    // to the effective activity, hence 0.
    setKind(n, kCaesium, 10.0f, 1.0, 10.0f, 5.0f);
    t = naturalActivityTable(list);
    EXPECT_NE(t.find("Удельная эффективная активность :   0 Бк/кг\n"), std::string::npos) << t;

    // A zero mass suppresses the whole natural table, even with a caesium result still stored.
    list.natural.mass = 0;
    EXPECT_EQ(naturalActivityTable(list), "");
}

}  // namespace
}  // namespace zev
