/*
 * Reads and writes spectrum files and checks both directions against stored sample files and
 * against altered copies of them. A record is written as text lines for the channel count, mark,
 * counts and sums, then a stamp line, a description block that ends in a device tag, the
 * calibration points and the parameter vectors. Reading goes through the same order, so an error
 * early on must stop the load, while a short or long stamp line must not move what follows. An
 * older layout is accepted too and converted, and the vectors are weighed against a separate
 * calibration file.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "platform/atomic_file.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "spectrum/qel_file.h"
#include "spectrum_fixtures.h"
#include "support/scripted_interaction.h"

namespace zev {
namespace {

using test::readBytes;
using test::TempDir;

const std::string kData = std::string(ZEV_TEST_DATA) + "/spectrum/";

// The record small.qel holds, built in code.
Frame_qel smallRecord() {
    Frame_qel r(8, Repers{}, 0);
    const int32_t counts[8] = {0, 1, 2, 3, 4, 5, 6, -1};
    for (int i = 0; i < 8; ++i)
        r.measuredCounts[static_cast<std::size_t>(i)] = counts[i];
    r.displayCounts = r.measuredCounts;
    r.liveTime = 60;
    r.auxA = 0.5f;
    r.stamp.setText(utf8ToCp1251("понедельник 13 ноября   2023г. 22:13:20"));
    r.setCommentBytes(utf8ToCp1251("Проба 1\r\nвторая строка"));
    r.paramVectors = {ParamVector{2, {1.5, 1000}}};
    return r;
}

// Offset of the line with this 0-based index. The text must hold at least that many CR LF pairs.
std::size_t lineStart(const std::string& file, int index) {
    std::size_t start = 0;
    for (int i = 0; i < index; ++i)
        start = file.find("\r\n", start) + 2;
    return start;
}

// Replaces line `index` (0-based) of a CR LF text.
std::string replaceLine(const std::string& file, int index, const std::string& text) {
    // The line end stays in place. The new text may itself contain CR LF, which inserts extra
    // lines; the blank-line cases use that.
    const std::size_t start = lineStart(file, index);
    const std::size_t end = file.find("\r\n", start);
    return file.substr(0, start) + text + file.substr(end);
}

LoadStatus load(Frame_qel& r, const std::string& bytes) {
    return readQel(r, bytes);
}

// storedCount is checked after the write, since it has to agree with the number of points the file
// now holds.
TEST(QelFile, WriterProducesTheFileLayoutByteForByte) {
    Frame_qel r = smallRecord();
    EXPECT_EQ(writeQel(r), readBytes(kData + "small.qel"));
    EXPECT_EQ(r.points.storedCount, 2);
}

TEST(QelFile, ReaderFillsBothArraysAndKeepsTheStoredIntegral) {
    Frame_qel r(1024, Repers{}, 0);
    // Planted before the load to show that this byte is left alone. The record also starts with
    // 1024 channels, so the sizes checked below prove that it shrinks to the file's 8.
    r.description[1023] = 'Z';
    ASSERT_EQ(load(r, readBytes(kData + "small.qel")), LoadStatus::Ok);
    EXPECT_EQ(r.loadStatus(), 0);
    EXPECT_EQ(r.channelCount, 8);
    EXPECT_EQ(r.displayCounts, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, -1}));
    EXPECT_EQ(r.measuredCounts, r.displayCounts);
    EXPECT_EQ(r.liveTime, 60u);
    // 0 + 1 + 2 + 3 + 4 + 5 + 6 - 1 = 20, and the sigma is its square root, 4.47214.
    EXPECT_EQ(r.integral, 20u);
    EXPECT_FLOAT_EQ(r.integralSigma, 4.47214f);
    EXPECT_EQ(r.auxA, 0.5f);
    EXPECT_EQ(r.storedEnergyMax, 4.0f);
    EXPECT_EQ(r.commentUtf8(), "Проба 1\r\nвторая строка");  // CR LF again in memory
    EXPECT_EQ(r.description[1023], 'Z');                     // the last byte is never read
    EXPECT_EQ(r.stamp.textUtf8(), "понедельник 13 ноября   2023г. 22:13:20");
    ASSERT_EQ(r.paramVectorCount(), 1);  // no calibration file: the file's own vectors
    EXPECT_EQ(r.paramVectors[0].values[1], 1000.0);
    EXPECT_EQ(r.energyTable.size(), 8u);
    EXPECT_FLOAT_EQ(r.energyTable[7], 4.0f);
}

TEST(QelFile, RoundTripOfTwentyPointsMultiLineCommentAndThreeVectorsIsByteExact) {
    TempDir dir;
    test::ScriptedInteraction ui;
    ManualClock clock;
    SpectrumEnv env;
    env.ui = &ui;
    env.clock = &clock;
    env.akprobRep = dir / "AKPROB.REP";
    // Three vectors, the same number as the record below, or the vectors in the file would be
    // passed over on reading. Their lengths need not agree: the second one here has 2 values, the
    // one in the spectrum 4.
    test::writeBytes(env.akprobRep, "3 3 1 1 3 2 0 0 10 0 0 0 0 0 0 0 0 0 0");

    Repers list;
    list.pointChannels = 1024;
    list.upperChannel = 715.5f;
    list.reserveValue = 21.5f;
    // Energies with few digits survive the six-digit text form unchanged.
    for (int i = 0; i < 20; ++i)
        list.insert(10.0f + 50.0f * i, static_cast<float>((4 + 20 * i) / 100.0));
    Frame_qel r(1024, list, 0, &env);
    // Twenty points fill the list, so neither origin nor end point is added and the written list
    // is the one built above.
    ASSERT_EQ(r.points.count, 20);
    for (int i = 0; i < 1024; ++i)
        r.measuredCounts[static_cast<std::size_t>(i)] = (i * 37) % 501;
    r.liveTime = 3600;
    r.auxA = 1.25f;
    r.auxB = -3.5f;
    r.upperEnergy = 2.5f;
    r.setCommentBytes(utf8ToCp1251("Первая строка\r\nвторая\r\n\r\nчетвёртая"));
    // A byte far behind the end of the comment. The description is compared as a whole block, so
    // what stands after the text has to survive as well.
    r.description[902] = 'v';
    r.paramVectors = {ParamVector{3, {0.5, 250, 3}}, ParamVector{4, {0.1, -2.5, 1.5, -3.25}},
                      ParamVector{2, {1e-7, 123456789.0}}};

    const std::string first = writeQel(r);
    Frame_qel back(&env);
    ASSERT_EQ(load(back, first), LoadStatus::Ok);
    EXPECT_EQ(back.points.count, 20);
    EXPECT_EQ(back.measuredCounts, r.measuredCounts);
    EXPECT_EQ(back.description, r.description);
    ASSERT_EQ(back.paramVectorCount(), 3);
    EXPECT_EQ(back.paramVectors[1].values[3], -3.25);
    // Writing what was read must give the same bytes, which covers fields that have no check of
    // their own here.
    EXPECT_EQ(writeQel(back), first);
    EXPECT_EQ(ui.messageCount(), 0);
}

TEST(QelFile, OldLayoutIsConvertedFromCp866IntoFiftyByteRows) {
    Frame_qel r(1024, Repers{}, 0);
    ASSERT_EQ(load(r, readBytes(kData + "old_layout.qel")), LoadStatus::Ok);
    ASSERT_EQ(r.points.count, 2);
    EXPECT_FLOAT_EQ(r.points.at(0).energy, 0.01f);
    EXPECT_FLOAT_EQ(r.points.at(1).energy, 2.0f);
    EXPECT_EQ(r.points.at(1).channel, 7.0f);
    // The same proportion as for a linear scale: the limit 1.5 between the end energies 0.01 and
    // 2.0, times 8 channels, is about 5.99.
    EXPECT_FLOAT_EQ(r.points.upperChannel, 8 * (1.5f - 0.01f) / (2.0f - 0.01f));
    EXPECT_EQ(r.stamp.textUtf8(), "понедельник 13 ноября   2023г. 22:13:20");
    EXPECT_EQ(cp1251ToUtf8(std::string(r.description.data(), 22)), "Проба почвы, участок 7");
    // Rows are 50 bytes long. The first ends with a line break at byte 49 and a terminator follows
    // at byte 50, so the text of the second row is compared from byte 51. The last row closes in
    // the same way at 949 and 950.
    EXPECT_EQ(r.description[49], '\n');
    EXPECT_EQ(r.description[50], '\0');
    EXPECT_EQ(cp1251ToUtf8(std::string(r.description.data() + 51, 9)), "бразец №2");
    EXPECT_EQ(r.description[949], '\n');
    EXPECT_EQ(r.description[950], '\0');
    EXPECT_EQ(r.description[1000], ' ');
    EXPECT_TRUE(r.hasDeviceTag());
    EXPECT_EQ(writeQel(r), readBytes(kData + "old_layout_converted.qel"));

    // The converted file reads back as a new-layout file and writes the same bytes again.
    Frame_qel again(1024, Repers{}, 0);
    ASSERT_EQ(load(again, readBytes(kData + "old_layout_converted.qel")), LoadStatus::Ok);
    EXPECT_EQ(writeQel(again), readBytes(kData + "old_layout_converted.qel"));
}

TEST(QelFile, OldLayoutWithEqualEndEnergiesGetsTheDefaultScale) {
    std::string bytes = readBytes(kData + "old_layout.qel");
    // Equal end energies leave no slope to place the limit by. The load still succeeds, with the
    // default scale and its limit at 0.84 of the 8 channels, 6.72.
    bytes = replaceLine(bytes, 16, "1.5");  // energy of channel 0 = energy of channel N-1
    bytes = replaceLine(bytes, 17, "1.5");
    Frame_qel r(1024, Repers{}, 0);
    ASSERT_EQ(load(r, bytes), LoadStatus::Ok);
    EXPECT_EQ(r.points.at(1).energy, 4.0f);
    EXPECT_FLOAT_EQ(r.points.upperChannel, 8 * 3.36f / 4);
}

TEST(QelFile, CountsReadTheSameWhateverTheBlanksAndLineEndsAroundThem) {
    const std::string good = readBytes(kData + "small.qel");
    auto replaceAll = [](std::string s, const std::string& from, const std::string& to) {
        // Goes on behind the inserted text, so a replacement that contains the searched string is
        // not replaced again.
        for (std::size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size()))
            s.replace(p, from.size(), to);
        return s;
    };
    std::string counts = good;
    for (int line = 2; line < 10; ++line) {
        const std::size_t start = lineStart(counts, line);
        const std::string v = counts.substr(start, counts.find("\r\n", start) - start);
        const std::string before = line % 2 ? (v[0] == '-' ? " \t" : " \t+") : "\v";
        counts = replaceLine(counts, line, before + v + (line == 9 ? "\r" : " "));
    }
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"as written", good},
        {"LF line ends", replaceAll(good, "\r\n", "\n")},
        {"blanks, signs and a lone CR around the counts", counts},
        {"blank lines between the counts", replaceLine(good, 5, "\r\n\r\n3")},
    };
    for (const Case& c : cases) {
        Frame_qel r(1024, Repers{}, 0);
        ASSERT_EQ(load(r, c.bytes), LoadStatus::Ok) << c.what;
        EXPECT_EQ(r.displayCounts, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, -1})) << c.what;
        EXPECT_EQ(r.measuredCounts, r.displayCounts) << c.what;
        EXPECT_EQ(r.liveTime, 60u) << c.what;
        EXPECT_EQ(r.commentUtf8(), "Проба 1\r\nвторая строка") << c.what;
        EXPECT_EQ(r.stamp.textUtf8(), "понедельник 13 ноября   2023г. 22:13:20") << c.what;
    }
    // Counts of every length, read whole: short ones, ones of eight digits and more, leading
    // zeros, the int32 limits.
    const struct {
        const char* text;
        int32_t value;
    } numbers[] = {{"7", 7},
                   {"42", 42},
                   {"0000123", 123},
                   {"9999999", 9999999},
                   {"12345678", 12345678},
                   {"00000000042", 42},
                   {"2147483647", 2147483647},
                   {"-2147483648", -2147483647 - 1},
                   {"+65536", 65536},
                   {"8x", 8}};
    for (const auto& number : numbers) {
        Frame_qel r(8, Repers{}, 0);
        const std::string bytes = replaceLine(good, 5, number.text);
        if (std::string_view(number.text).back() == 'x') {
            // The digits of "8x" are still stored as 8. The load fails on the x, which is where
            // the next count should begin.
            EXPECT_EQ(load(r, bytes), LoadStatus::BadFormat) << number.text;
        } else {
            ASSERT_EQ(load(r, bytes), LoadStatus::Ok) << number.text;
            // The count after the altered one must still be 4. Reading too few or too many digits
            // would shift it.
            EXPECT_EQ(r.displayCounts[4], 4) << number.text;
        }
        EXPECT_EQ(r.displayCounts[3], number.value) << number.text;
        EXPECT_EQ(r.measuredCounts[3], number.value) << number.text;
    }
    // A count that fails is stored as 0 and the ones after it are not read.
    Frame_qel r(8, Repers{}, 0);
    // Filled with 9 so that elements the load never reached can be told from ones it set to 0. The
    // record already has 8 channels, so the file's size does not disturb the filling.
    std::fill(r.displayCounts.begin(), r.displayCounts.end(), 9);
    std::fill(r.measuredCounts.begin(), r.measuredCounts.end(), 9);
    // A sign must be followed directly by a digit. Counts 0, 1 and 2 are in by then, the fourth
    // becomes 0, and the last four keep their 9.
    EXPECT_EQ(load(r, replaceLine(good, 5, "- 3")), LoadStatus::BadFormat);
    EXPECT_EQ(r.displayCounts, (std::vector<int32_t>{0, 1, 2, 0, 9, 9, 9, 9}));
    EXPECT_EQ(r.measuredCounts, r.displayCounts);
}

TEST(QelFile, AnUnusualCountIsReadTheSameWhereverItStands) {
    // Counts of one to six digits, so lines of every length meet the ends of 64-byte blocks;
    // one count at a time takes another form, at each position of the first few blocks.
    Frame_qel written(200, Repers{}, 0);
    // Each sixth count has one digit and the others have up to six, so line lengths vary and the
    // line starts drift through the blocks.
    for (int i = 0; i < 200; ++i)
        written.measuredCounts[static_cast<std::size_t>(i)] =
            (i * 7919) % (i % 6 == 0 ? 10 : 999983);
    written.displayCounts = written.measuredCounts;
    written.liveTime = 60;
    const std::string good = writeQel(written);
    const struct {
        const char* text;
        int32_t value;
    } forms[] = {{"12345678", 12345678}, {"+5", 5}, {" 6", 6}, {"7 ", 7}, {"-8", -8}, {"\n9", 9}};
    for (const auto& form : forms) {
        for (int k = 0; k < 40; ++k) {
            std::vector<int32_t> expected = written.measuredCounts;
            expected[static_cast<std::size_t>(k)] = form.value;
            Frame_qel r(200, Repers{}, 0);
            ASSERT_EQ(load(r, replaceLine(good, 2 + k, form.text)), LoadStatus::Ok) << k;
            // Compares whole arrays, because a misread length shows up in the neighbours of count
            // k and not necessarily in count k itself.
            EXPECT_EQ(r.displayCounts, expected) << "\"" << form.text << "\" as count " << k;
            EXPECT_EQ(r.measuredCounts, expected) << "\"" << form.text << "\" as count " << k;
        }
    }
}

TEST(QelFile, MalformedFilesAreRejectedWithStatusOne) {
    const std::string good = readBytes(kData + "small.qel");
    const std::string old = readBytes(kData + "old_layout.qel");
    // The length is given because the tag ends in a zero byte, which a plain C string would drop.
    // blockEnd would then fall one byte short.
    const std::string tag("TEMBXX\0", 7);
    const std::size_t blockEnd = good.find(tag) + tag.size();
    const std::size_t stampStart = lineStart(good, 18);
    const std::size_t blockStart = good.find("\r\n", stampStart) + 2;
    std::string manyPoints = good;
    // The eight bytes replaced are two line ends, the 0, the 2 and the line end after it. A point
    // list holds at most 20, so 25 has to be refused before it is read.
    manyPoints.replace(blockEnd, 8, "\r\n0\r\n25\r\n");  // point count 2 -> 25
    // A fixed seed keeps the noise the same on each run, so a failure can be repeated.
    std::mt19937 rng(12345);
    std::string noise(3000, '\0');
    for (char& c : noise)
        c = static_cast<char>(rng());
    std::string noTag = old;
    noTag.replace(noTag.rfind("TEMB01"), 6, "ABCD01");

    struct Case {
        const char* what;
        std::string bytes;
    };
    // Each entry spoils one place, in file order for the most part. 3000000000 is a valid number
    // but above the int32 limit 2147483647, and the huge N does not fit 64 bits either. The cut
    // vector section still announces two values, so it counts as a broken file, unlike a vector
    // count that merely disagrees with the calibration file.
    const Case cases[] = {
        {"empty", ""},
        {"bad mark", replaceLine(good, 1, "1025")},
        {"mark not a number", replaceLine(good, 1, "abc")},
        {"negative N", replaceLine(good, 0, "-8")},
        {"N = 3", replaceLine(good, 0, "3")},
        {"N = 16384", replaceLine(good, 0, "16384")},
        {"huge N", replaceLine(good, 0, "99999999999999999999")},
        {"truncated counts", good.substr(0, 20)},
        {"count out of range", replaceLine(good, 4, "3000000000")},
        {"count not a number", replaceLine(good, 4, "x")},
        {"cut before the stamp", good.substr(0, stampStart)},
        {"cut description", good.substr(0, blockStart + 500)},
        {"old layout cut in the block", old.substr(0, old.size() - 100)},
        {"25 points", manyPoints},
        {"garbage after the block", good.substr(0, blockEnd) + "\r\nxyz\r\n"},
        {"points cut short", good.substr(0, good.rfind("\r\n7\r\n") + 2)},
        {"vector values missing", good.substr(0, good.rfind("1.5\r\n"))},
        {"no device tag", noTag},
        {"random bytes", noise},
        {"random bytes after a good header", good.substr(0, 12) + noise},
    };
    for (const Case& c : cases) {
        Frame_qel r(1024, Repers{}, 0);
        EXPECT_EQ(load(r, c.bytes), LoadStatus::BadFormat) << c.what;
        EXPECT_EQ(r.loadStatus(), 1) << c.what;
    }
}

TEST(QelFile, StampLineIsClippedToItsColumnsAndNeverShiftsTheBlock) {
    const std::string good = readBytes(kData + "small.qel");
    const int stampLine = 18;  // after N + 10 items
    struct Case {
        const char* what;
        std::string line;
        std::string expected;  // the stamp text, UTF-8
    };
    // The words go into columns of 11, 2, 8, 6 and 8 bytes with a blank between them, 39 in total.
    // Longer words are cut, shorter ones padded, and a sixth word is dropped. Thus "12345" becomes
    // "12" and "20230000" becomes "202300", while "12:00" alone fills the first column and the
    // rest is blanks.
    const Case cases[] = {
        {"long words", "ABCDEFGHIJKLMNOP 12345 ABCDEFGHIJKL 20230000 12:00:00:00 extra",
         "ABCDEFGHIJK 12 ABCDEFGH 202300 12:00:00"},
        {"short", "12:00", "12:00" + std::string(34, ' ')},
        {"trailing blanks", "вторник      1 мая       2024г. 1:02:03        ",
         "вторник     1  мая      2024г. 1:02:03 "},
        {"empty", "", std::string(39, ' ')},
    };
    for (const Case& c : cases) {
        Frame_qel r(1024, Repers{}, 0);
        ASSERT_EQ(load(r, replaceLine(good, stampLine, utf8ToCp1251(c.line))), LoadStatus::Ok)
            << c.what;
        EXPECT_EQ(r.stamp.textUtf8(), c.expected) << c.what;
        // The comment and the tag lie in the block behind the stamp. Finding them intact shows
        // that the block is taken from the end of the line, whatever the line's length.
        EXPECT_EQ(r.commentUtf8(), "Проба 1\r\nвторая строка") << c.what;
        EXPECT_TRUE(r.hasDeviceTag()) << c.what;
    }
}

TEST(QelFile, BlankBeforeLineBreakBecomesCrButOtherCharactersStay) {
    Frame_qel r(16, Repers{}, 0);
    r.setCommentBytes("a\r\nb\nc");  // CR LF and a bare LF
    const std::string bytes = writeQel(r);
    // A CR is written as a blank and an LF as CR LF, so "a" is followed by a blank and "b" is not.
    // On reading, the blank before a line break turns back into CR, which tells the two kinds of
    // line end apart.
    EXPECT_NE(bytes.find("a \r\nb\r\nc"), std::string::npos);
    Frame_qel back(16, Repers{}, 0);
    ASSERT_EQ(load(back, bytes), LoadStatus::Ok);
    EXPECT_EQ(back.commentBytes(), "a\r\nb\nc");
}

TEST(QelFile, TwentyStoredPointsAreReadNotReplacedByTheDefault) {
    Repers list;
    list.pointChannels = 64;
    for (int i = 0; i < 20; ++i)
        list.insert(static_cast<float>(3 * i), 0.05f * i);
    Frame_qel r(64, list, 0);
    ASSERT_EQ(r.points.count, 20);
    const std::string bytes = writeQel(r);
    Frame_qel back(64, Repers{}, 0);
    ASSERT_EQ(load(back, bytes), LoadStatus::Ok);
    ASSERT_EQ(back.points.count, 20);
    EXPECT_EQ(back.points.at(19).channel, 57.0f);
    EXPECT_FLOAT_EQ(back.points.at(19).energy, 0.95f);
    // The last point stays at channel 57, yet the table runs on in proportion: 0.95 * 63 / 57 =
    // 1.05.
    EXPECT_FLOAT_EQ(back.energyTable[63], 0.95f * 63 / 57);
}

TEST(QelFile, SumLineHoldsTheLowThirtyTwoBitsOfTheTotal) {
    struct Case {
        std::vector<int32_t> counts;
        const char* sum;
        const char* sigma;
    };
    // 2147483647 + 1 is 2^31, which reads as -2147483648 in a signed 32-bit number, and a negative
    // sum gets sigma 0. The second total is exactly 2^32, so its low 32 bits are 0. The third is
    // 400 with the root 20.
    const Case cases[] = {
        {{2147483647, 1, 0, 0}, "-2147483648", "0"},
        {{2147483647, 2147483647, 2, 0}, "0", "0"},
        {{100, 200, -50, 150}, "400", "20"},
    };
    for (const Case& c : cases) {
        Frame_qel r(4, Repers{}, 0);
        r.measuredCounts = c.counts;
        const std::string bytes = writeQel(r);
        EXPECT_NE(bytes.find(std::string("\r\n0\r\n") + c.sum + "\r\n" + c.sigma + "\r\n"),
                  std::string::npos)
            << c.sum;
    }
}

// Gives each test its own folder, scripted user and environment. The calibration file does not
// exist until a test writes it, and the environment points at the fixture's ui, so a record must
// not outlive the test.
class QelVectors : public ::testing::Test {
  protected:
    void SetUp() override {
        env.ui = &ui;
        env.akprobRep = dir / "AKPROB.REP";
    }
    // small.qel with its vector section replaced.
    std::string withVectors(const std::string& section) {
        const std::string good = readBytes(kData + "small.qel");
        // The last occurrence is the vector section: one vector, two values, the first 1.5. It
        // ends the file, so cutting there and appending a section gives a complete file again.
        return good.substr(0, good.rfind("1\r\n2\r\n1.5\r\n")) + section;
    }
    TempDir dir;
    test::ScriptedInteraction ui;
    SpectrumEnv env;
};

TEST_F(QelVectors, FileVectorsCountOnlyWhenTheirNumberMatchesTheCalibration) {
    // Two calibration vectors, {9} and {8, 8}. The first spectrum also has two and its values win;
    // the second has three, so none of its values are taken, not even for the first two.
    test::writeBytes(env.akprobRep, "2  1 9  2 8 8");
    Frame_qel same(&env);
    ASSERT_EQ(load(same, withVectors("2\r\n1\r\n5\r\n2\r\n6\r\n7\r\n")), LoadStatus::Ok);
    ASSERT_EQ(same.paramVectorCount(), 2);
    EXPECT_EQ(same.paramVectors[0].values[0], 5.0);
    EXPECT_EQ(same.paramVectors[1].values[1], 7.0);

    Frame_qel other(&env);
    ASSERT_EQ(load(other, withVectors("3\r\n1\r\n5\r\n2\r\n6\r\n7\r\n1\r\n1\r\n")), LoadStatus::Ok);
    ASSERT_EQ(other.paramVectorCount(), 2);  // the calibration file's
    EXPECT_EQ(other.paramVectors[0].values[0], 9.0);
    EXPECT_EQ(other.paramVectors[1].values[1], 8.0);
}

TEST_F(QelVectors, OddSecondVectorStopsTheVectorsButNotTheLoad) {
    // The file's second vector has 3 values and ends the reading of vectors, while a second vector
    // of 4 is accepted in the round trip above. The first is already replaced by then. The third
    // stays at the calibration value 4, although the file offers a 1.
    test::writeBytes(env.akprobRep, "3  1 9  2 8 8  1 4");
    Frame_qel r(&env);
    ASSERT_EQ(load(r, withVectors("3\r\n1\r\n5\r\n3\r\n6\r\n7\r\n8\r\n1\r\n1\r\n")),
              LoadStatus::Ok);
    ASSERT_EQ(r.paramVectorCount(), 3);
    EXPECT_EQ(r.paramVectors[0].values[0], 5.0);  // read from the file
    EXPECT_EQ(r.paramVectors[1].count, 2);        // kept from the calibration file
    EXPECT_EQ(r.paramVectors[2].values[0], 4.0);
    // The vectors come last in the file, so giving up on them leaves the counts and the scale
    // already read intact.
    EXPECT_EQ(r.channelCount, 8);
    EXPECT_EQ(r.displayCounts[6], 6);
}

TEST_F(QelVectors, WithoutACalibrationFileTheSpectrumKeepsItsOwnVectors) {
    // With no calibration vectors there is no number to compare with, so the two from the file are
    // taken as they are. One message is scripted for the whole sequence of constructing and
    // loading.
    ui.expectMessage();  // the missing calibration file is still reported
    Frame_qel r(&env);
    ASSERT_EQ(load(r, withVectors("2\r\n2\r\n0.5\r\n250\r\n2\r\n1\r\n2\r\n")), LoadStatus::Ok);
    ASSERT_EQ(r.paramVectorCount(), 2);
    EXPECT_EQ(r.paramVectors[0].values[1], 250.0);
    EXPECT_EQ(r.paramVectors[1].values[1], 2.0);
    ASSERT_EQ(ui.messageCount(), 1);
    EXPECT_EQ(ui.messages()[0].text,
              "Невозможно загрузить файл градуировки " + env.akprobRep.string());
    // Re-saving keeps them instead of writing K = 0.
    EXPECT_NE(writeQel(r).find("\r\n2\r\n2\r\n0.5\r\n250\r\n"), std::string::npos);
}

TEST(QelFile, SaveIsAtomicAndLoadReportsAnUnreadableFile) {
    TempDir dir;
    Frame_qel r = smallRecord();
    const auto path = dir / "S.QEL";
    ASSERT_TRUE(saveQelFile(r, path));
    EXPECT_EQ(readBytes(path), readBytes(kData + "small.qel"));
    const Result<Frame_qel> back = loadQelFile(path, Frame_qel(1024, Repers{}, 0));
    ASSERT_TRUE(back.ok()) << back.message();
    EXPECT_EQ(back->measuredCounts, r.measuredCounts);
    const Result<Frame_qel> missing = loadQelFile(dir / "none.qel", Frame_qel(1024, Repers{}, 0));
    EXPECT_EQ(missing.status(), LoadStatus::BadFormat);
    EXPECT_EQ(missing.message(), (dir / "none.qel").string() + " cannot be read");
    // Forty bytes end long before the description block. A missing file and a cut one share the
    // status BadFormat, so the message is what tells them apart.
    writeFileAtomic(dir / "short.qel", readBytes(path).substr(0, 40));
    const Result<Frame_qel> cut = loadQelFile(dir / "short.qel", Frame_qel(1024, Repers{}, 0));
    EXPECT_EQ(cut.status(), LoadStatus::BadFormat);
    EXPECT_NE(cut.message().find("not a spectrum file"), std::string::npos) << cut.message();
}

}  // namespace
}  // namespace zev
