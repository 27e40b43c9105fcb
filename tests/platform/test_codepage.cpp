/*
 * Checks the conversions between UTF-8, CP1251 and CP866 against fixed byte strings, then for loss
 * over all 256 byte values, and last with malformed and random input. Both single-byte pages must
 * survive a trip through UTF-8 unchanged.
 */
#include <gtest/gtest.h>

#include <random>

#include "platform/codepage.h"

namespace zev {
namespace {

TEST(Codepage, CyrillicRoundTripsThroughEveryPage) {
    const std::string utf8 = "Сигнал-фон Ёё №";
    const std::string cp1251 = utf8ToCp1251(utf8);
    EXPECT_EQ(cp1251, "\xD1\xE8\xE3\xED\xE0\xEB-\xF4\xEE\xED \xA8\xB8 \xB9");
    EXPECT_EQ(cp1251ToUtf8(cp1251), utf8);
    const std::string cp866 = utf8ToCp866(utf8);
    EXPECT_EQ(cp866, "\x91\xA8\xA3\xAD\xA0\xAB-\xE4\xAE\xAD \xF0\xF1 \xFC");
    EXPECT_EQ(cp866ToUtf8(cp866), utf8);
    EXPECT_EQ(cp866ToCp1251(cp866), cp1251);
    EXPECT_EQ(cp1251ToCp866(cp1251), cp866);
}

TEST(Codepage, EveryCp1251ByteSurvivesUtf8IncludingTheUndefined0x98) {
    std::string all;
    for (int b = 0; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    // This holds only if no two bytes share a code point, so the undefined byte needs one of its
    // own.
    EXPECT_EQ(utf8ToCp1251(cp1251ToUtf8(all)), all);
    EXPECT_EQ(cp1251ToUtf8("\x98"), "\xC2\x98");  // U+0098, our choice for the hole
    EXPECT_EQ(cp1251ToUtf8("\xA0"), "\xC2\xA0");  // the no-break space
    EXPECT_EQ(utf8ToCp866(cp866ToUtf8(all)), all);
}

TEST(Codepage, UnmappableAndInvalidInputBecomesQuestionMarks) {
    EXPECT_EQ(utf8ToCp1251("€ ✓ 日"), "\x88 ? ?");
    EXPECT_EQ(cp866ToCp1251("\xB0\xC4"), "??");  // box drawing has no CP1251 form
    // FF can't start a sequence and C3 lacks its continuation byte; each bad byte gives one
    // question mark.
    EXPECT_EQ(utf8ToCp1251("\xFF\xC3"), "??");
    EXPECT_EQ(utf8ToCp1251("\xE0\x80\x80"), "???");  // overlong
    // The fixed seed repeats the same junk on every run. Output can't outgrow input, as a
    // character takes at least one byte and gives one.
    std::mt19937 rng(7);
    for (int i = 0; i < 200; ++i) {
        std::string junk(static_cast<size_t>(rng() % 64), '\0');
        for (auto& c : junk)
            c = static_cast<char>(rng());
        std::string a = utf8ToCp1251(junk), b = utf8ToCp866(junk);
        EXPECT_LE(a.size(), junk.size());
        EXPECT_LE(b.size(), junk.size());
    }
}

}  // namespace
}  // namespace zev
