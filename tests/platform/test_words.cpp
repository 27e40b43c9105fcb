/*
 * Checks how text is cut into words and trimmed at six blanks: space, tab, CR, LF, VT and FF.
 * Words keeps its own place in the text while nextWord works on a position held by the caller, so
 * both are run over one string and have to agree on where a word ends.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/codepage.h"
#include "platform/words.h"

namespace zev {
namespace {

std::vector<std::string> allWords(std::string_view text) {
    std::vector<std::string> out;
    Words w(text);
    // next returns false once no word is left, which ends the loop, so a text of blanks alone
    // gives an empty list.
    for (std::string_view word; w.next(word);)
        out.emplace_back(word);
    return out;
}

TEST(Words, SplitOnlyAtTheBlanksOfTheTextStreams) {
    using V = std::vector<std::string>;
    EXPECT_EQ(allWords(""), V{});
    EXPECT_EQ(allWords(" \t\r\n\v\f"), V{});
    EXPECT_EQ(allWords("3\r\n12.5  -7\tx\vy\fz"), (V{"3", "12.5", "-7", "x", "y", "z"}));
    // The CP1251 no-break space and other high bytes belong to the word.
    EXPECT_EQ(allWords("\xC0\xA0\xC1 \xE9"), (V{"\xC0\xA0\xC1", "\xE9"}));
}

TEST(Words, PositionIsJustPastTheLastWordRead) {
    Words w("  ab  cd \r\nrest");
    std::string_view word;
    ASSERT_TRUE(w.next(word));
    EXPECT_EQ(word, "ab");
    // The blanks after a word are not consumed: "ab" takes bytes 2 and 3, so the position is 4,
    // not 6.
    EXPECT_EQ(w.position(), 4u);
    ASSERT_TRUE(w.next(word));
    EXPECT_EQ(word, "cd");
    EXPECT_EQ(w.position(), 8u);

    std::size_t pos = 8;
    // From 8 it skips the blank, CR and LF, then takes bytes 11 to 14, which leaves pos at 15, the
    // length of the text.
    EXPECT_EQ(nextWord("  ab  cd \r\nrest", pos), "rest");
    EXPECT_EQ(pos, 15u);
    EXPECT_EQ(nextWord("  ab  cd \r\nrest", pos), "");
    EXPECT_EQ(pos, 15u);
    pos = 0;
    // With no word left the result is empty, yet pos still moves over the blanks to the end.
    EXPECT_EQ(nextWord(" \n ", pos), "");
    EXPECT_EQ(pos, 3u);
}

TEST(Trim, TakesTheBlanksOfTheTextStreamsOffBothEnds) {
    struct Case {
        std::string_view in, both, left, right;
    };
    const Case cases[] = {
        {"", "", "", ""},
        {" \t\r\n\v\f", "", "", ""},
        {"  a b\t", "a b", "a b\t", "  a b"},
        {"\r\nvalue\r\n", "value", "value\r\n", "\r\nvalue"},
        // High bytes (the CP1251 no-break space among them) are not blanks.
        {"\xA0x\xA0", "\xA0x\xA0", "\xA0x\xA0", "\xA0x\xA0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(trim(c.in), c.both) << c.in;
        EXPECT_EQ(trimLeft(c.in, isBlankByte), c.left) << c.in;
        EXPECT_EQ(trimRight(c.in, isBlankByte), c.right) << c.in;
    }
    // Another set of blanks: only what the predicate names goes.
    const auto dot = [](unsigned char ch) { return ch == '.'; };
    // trimLeft gives " a ." and trimRight then " a ": the spaces stay because dot does not name
    // them.
    EXPECT_EQ(trimRight(trimLeft(".. a .", dot), dot), " a ");
}

}  // namespace
}  // namespace zev
