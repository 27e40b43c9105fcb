#include <gtest/gtest.h>

#include <cmath>

#include "activity/activity_results.h"

namespace zev {
namespace {

TEST(TNukList, TwoLinesOfOneNuclideGiveTheWeightedMeanAndItsSpread) {
    TNukList list;
    list.addLine("Co60", 4.0, 4.0 * 100.0, 100.0, 3.0, 0);
    list.addLine("Cs137", 1.0, 50.0, 50.0, 7.5, 0);
    list.addLine("Co60", 1.0, 1.0 * 150.0, 150.0, 6.0, 0);
    ASSERT_EQ(list.count(), 2u);
    const TNuklid& co = list.records()[0];  // order of first appearance
    EXPECT_EQ(co.name, "Co60");
    EXPECT_EQ(co.lineCount(), 2);
    EXPECT_DOUBLE_EQ(co.activity, 550.0 / 5.0);  // 110
    // sqrt(((110-100)^2 4^2 + (110-150)^2 1^2) / 1 / 5^2) = sqrt(3200/25) = 11.3137
    EXPECT_NEAR(co.error, 206.6 * std::sqrt(3200.0 / 25.0) / 110.0, 1e-9);
    EXPECT_DOUBLE_EQ(co.lastLineError, 6.0);
    // A nuclide with one line reports that line's error.
    EXPECT_DOUBLE_EQ(list.records()[1].error, 7.5);
    EXPECT_NE(list.find("Cs137"), nullptr);
    EXPECT_EQ(list.find("cs137"), nullptr);  // case-sensitive
}

TEST(TNukList, ZeroActivityHasZeroErrorNotNaN) {
    TNukList list;
    list.addLine("X", 1.0, 0.0, 0.0, 1.0, 0);
    list.addLine("X", 1.0, 0.0, 0.0, 1.0, 0);
    EXPECT_EQ(list.records()[0].error, 0.0);
}

TEST(TNukList, LongNamesAreCutTo25Characters) {
    TNukList list;
    const std::string latin(79, 'N');
    list.addLine(latin, 1, 1, 1, 1, 0);
    EXPECT_EQ(list.records()[0].name, std::string(25, 'N'));
    // Lines of the same long name meet in one record.
    list.addLine(latin + "tail", 1, 1, 1, 1, 0);
    EXPECT_EQ(list.count(), 1u);
    // Cyrillic is cut at a character boundary, never inside a UTF-8 sequence.
    std::string cyr;
    for (int i = 0; i < 30; ++i)
        cyr += "ж";
    EXPECT_EQ(nuklidName(cyr).size(), 50u);
}

TEST(TNukList, ClearKeepsTheNaturalResultsAndClearAllDropsThem) {
    TNukList list;
    list.addLine("Cs137", 1, 1, 1, 1, 0);
    list.natural.mass = 1.0f;
    list.clear();
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(list.natural.mass, 1.0f);
    list.addLine("Cs137", 1, 1, 1, 1, 0);
    list.clearAll();
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(list.natural.mass, 0.0f);
}

}  // namespace
}  // namespace zev
