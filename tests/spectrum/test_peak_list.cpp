/*
 * Checks the peak record and the list that keeps such records sorted. Records are equal when their
 * windows match but are ordered by left channel and then position, and much of the list's
 * behaviour, such as where an insert lands and what a search finds, depends on that difference.
 * Lookups by channel, by centre and by window return an index or a not-found value, and removal
 * builds on the lookup by centre.
 */
#include <gtest/gtest.h>

#include <string>

#include "spectrum/peak_list.h"

namespace zev {
namespace {

// A negative channel stands for the middle of the window, kept as a fraction: 30-41 gives 35.5.
TPic peak(int left, int right, float channel = -1.0f) {
    TPic p;
    p.leftChannel = static_cast<int16_t>(left);
    p.rightChannel = static_cast<int16_t>(right);
    p.channel = channel < 0 ? (left + right) / 2.0f : channel;
    return p;
}

// Writes the list as one string so that order and content are compared together. The position is
// cut to a whole number.
std::string windows(const TPicList& list) {
    std::string s;
    for (const TPic& p : list.records())
        s += std::to_string(p.leftChannel) + "-" + std::to_string(p.rightChannel) + "@" +
             std::to_string(static_cast<int>(p.channel)) + " ";
    return s;
}

TEST(PeakRecord, NewRecordIsEmptyAndNamedWithUnderscores) {
    const TPic p;
    EXPECT_EQ(p.nuclideName(), "_____");
    EXPECT_EQ(p.leftChannel + p.rightChannel + p.reserved, 0);
    EXPECT_EQ(p.netArea, 0.0f);
}

TEST(PeakRecord, EqualityIsTheWindowOrderIsLeftThenChannel) {
    TPic a = peak(10, 20, 15);
    TPic b = peak(10, 20, 12);
    b.netArea = 99;
    // Equal and ordered at once: a and b share the window 10-20, yet b sorts first because 12 is
    // below 15. Code must not take "neither is less" to mean equal, or the other way round.
    EXPECT_TRUE(a == b);  // other fields do not matter
    EXPECT_TRUE(b < a);   // same left: by channel
    EXPECT_FALSE(a == peak(10, 21, 15));
    EXPECT_TRUE(peak(9, 40) < peak(10, 11));
}

TEST(PeakRecord, NuclideNameIsCutToSeventyNineBytesOnACharacterBoundary) {
    TPic p;
    p.setNuclide(std::string(200, 'x'));
    EXPECT_EQ(p.nuclideName().size(), 79u);
    EXPECT_EQ(p.nuclide[79], '\0');
    // Forty two-byte letters make 80 bytes, one more than fits beside the terminator. A cut at 79
    // would split the last letter, so 39 whole ones remain, 78 bytes.
    std::string cyr;
    for (int i = 0; i < 40; ++i)
        cyr += "ж";  // 80 bytes of two-byte characters
    p.setNuclide(cyr);
    EXPECT_EQ(p.nuclideName().size(), 78u);
    p.setNuclide("репер");
    EXPECT_EQ(p.nuclideName(), "репер");
}

TEST(PeakList, InsertsInOrderAfterEqualRecordsAndGrowsTheRoomByTwenty) {
    TPicList list;
    list.insert(peak(30, 40));
    list.insert(peak(10, 20, 15));
    list.insert(peak(10, 20, 12));
    list.insert(peak(10, 25, 15));  // ordered equal with 10-20@15: goes after it
    list.insert(peak(10, 20, 15));  // a duplicate window is allowed
    EXPECT_EQ(windows(list), "10-20@12 10-20@15 10-25@15 10-20@15 30-40@35 ");

    TPicList big;
    for (int i = 0; i < 21; ++i)
        ASSERT_TRUE(big.insert(peak(i * 10, i * 10 + 5)));
    // The room starts at 21 and is exactly full here. The 22nd record raises it to 41, and the
    // 42nd, at the end of the loop below, to 61.
    EXPECT_EQ(big.room(), 21);
    ASSERT_TRUE(big.insert(peak(500, 505)));
    EXPECT_EQ(big.room(), 41);
    EXPECT_EQ(big.count(), 22);
    for (int i = 0; i < 20; ++i)
        big.insert(peak(600 + i, 700));
    EXPECT_EQ(big.room(), 61);
}

TEST(PeakList, IndexContainingGivesTheFirstOverlappingRecord) {
    TPicList list;
    list.insert(peak(10, 30));
    list.insert(peak(20, 40));
    // Channel 25 is in both windows and the earlier record wins. Window ends belong to the window,
    // as 10 shows.
    EXPECT_EQ(list.indexContaining(25), 0);
    EXPECT_EQ(list.indexContaining(35), 1);
    EXPECT_EQ(list.indexContaining(10), 0);
    EXPECT_EQ(list.indexContaining(41), -1);
    EXPECT_EQ(TPicList().indexContaining(0), -1);
}

TEST(PeakList, NearestByCentre) {
    TPicList list;
    EXPECT_EQ(list.nearestByCentre(50), TPicList::kNotFound);
    list.insert(peak(10, 20));  // centre 15
    list.insert(peak(30, 41));  // centre 35 (integer half)
    list.insert(peak(60, 80));  // centre 70
    struct Case {
        int c, index;
    };
    // Centres are 15, 35 and 70. Channel 52 is 17 from 35 and 18 from 70; at 53 the distances swap
    // and the answer moves on.
    const Case cases[] = {{0, 0},   {25, 0} /* tie: the earlier */, {26, 1}, {52, 1}, {53, 2},
                          {1000, 2}};
    for (const Case& k : cases)
        EXPECT_EQ(list.nearestByCentre(k.c), k.index) << k.c;
}

TEST(PeakList, NearestByCentreNamesRecordsThatAreOrderedEqualWithOthers) {
    // Same left channel and position, different windows: a lookup by order that matches on the
    // window can miss these; the scan itself must name the record to remove.
    TPicList list;
    list.insert(peak(100, 110, 105));
    list.insert(peak(100, 200, 105));
    list.insert(peak(100, 130, 105));
    // The centres are 105, 150 and 115, so the middle record is an exact hit although its order
    // key equals that of the other two.
    ASSERT_EQ(list.nearestByCentre(150), 1);
    list.removeNearestOrAll(150);
    EXPECT_EQ(windows(list), "100-110@105 100-130@105 ");
}

TEST(PeakList, RemoveNearestOrAllResetsTheMarks) {
    TPicList list;
    for (int i = 0; i < 5; ++i)
        list.insert(peak(i * 100 + 1, i * 100 + 50));
    list.currentIndex = 3;
    list.setLeftMark(77);
    EXPECT_EQ(list.takeLeftMark(), 77);
    list.removeNearestOrAll(230);
    EXPECT_EQ(list.count(), 4);
    EXPECT_EQ(list.indexContaining(230), -1);
    EXPECT_EQ(list.currentIndex, 0);
    EXPECT_EQ(list.takeLeftMark(), 0);
    // Zero is not looked up as a channel: it clears the list, where a nearest search would have
    // removed one record of four.
    list.removeNearestOrAll(0);
    EXPECT_TRUE(list.empty());
    list.removeNearestOrAll(5);  // empty list: nothing, no harm
    EXPECT_TRUE(list.empty());
    EXPECT_FALSE(list.removeAt(0));
    EXPECT_FALSE(list.removeAt(-1));
}

TEST(PeakList, BinarySearchFindsWindowsAndNeverRunsOffTheFront) {
    TPicList list;
    for (int i = 0; i < 7; ++i)
        list.insert(peak(10 * i + 5, 10 * i + 9));
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(list.find(peak(10 * i + 5, 10 * i + 9)), i) << i;
    EXPECT_EQ(list.find(peak(0, 1)), -1);  // below every record: hi goes to -1
    EXPECT_EQ(list.find(peak(500, 501)), -1);
    EXPECT_EQ(TPicList().find(peak(1, 2)), -1);
    TPicList two;
    two.insert(peak(5, 6));
    two.insert(peak(8, 9));
    EXPECT_EQ(two.find(peak(1, 2)), -1);
}

TEST(PeakList, CopyFromReplacesTheRecordsInOrder) {
    TPicList a, b;
    a.insert(peak(1, 2));
    b.insert(peak(50, 60));
    b.insert(peak(5, 9));
    a.copyFrom(b);
    EXPECT_EQ(windows(a), "5-9@7 50-60@55 ");
    // Copying a list onto itself must keep both records, so the target cannot simply be emptied
    // first.
    a.copyFrom(a);
    EXPECT_EQ(a.count(), 2);
}

}  // namespace
}  // namespace zev
