/*
 * Checks the text form of a nuclide library in both directions and its loading and saving as a
 * file. Small builders compose file texts, parseLibrary turns them into a library and a malformed
 * flag, and serializeLibrary must give back text in the program's own form. The tests pin down
 * sorting, the cuts to the size limits and what is kept of broken text. The last two use files in
 * a temporary directory and check that neither a malformed read nor a failed write changes them.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "nuclides/nuclide_library.h"
#include "platform/atomic_file.h"
#include "platform/numbers.h"
#include "support/scripted_interaction.h"
#include "support/temp_dir.h"

namespace zev {
namespace {

namespace fs = std::filesystem;

// A file text with one line per item, as the program writes it.
std::string lines(std::initializer_list<std::string_view> items) {
    std::string s;
    for (auto i : items)
        (s += i) += "\r\n";
    return s;
}

// A nuclide is written as half-life, name and line count, then three text lines for each of its
// lines: label, energy, yield. Energies rise in steps of 0.01, so two lines from 0.5 are 0.5 and
// 0.51.
std::string nuclideText(std::string_view name, int lineCount, double firstEnergy = 0.1) {
    std::string s = lines({"100", name, std::to_string(lineCount)});
    for (int i = 0; i < lineCount; ++i)
        s += lines(
            {std::string(name) + ":" + std::to_string(i), formatG(firstEnergy + 0.01 * i), "1.5"});
    return s;
}

// Climbs two levels from the test data directory. ZEV_TEST_DATA must not end in a slash: the first
// parent_path would then remove just the slash, and the result would lie one level too deep.
fs::path defaultLibraryPath() {
    return fs::path(ZEV_TEST_DATA).parent_path().parent_path() / "resources/workspace/nuklids.lib";
}

TEST(NukLibFile, WriteReadWriteGivesIdenticalBytes) {
    NukLib lib;
    Nuk cs;
    cs.name = "Cs137";
    cs.halfLife = static_cast<float>(30.08 * kHalfLifeYearUnit);
    cs.insertLine({0.661657f, 85.1f});
    lib.insert(cs);
    Nuk ra;
    ra.name = "Радий";  // Cyrillic names are CP1251 on disk
    // One third does not fit the six digits written, so the value read back differs from this one.
    // The second write must still give the same bytes as the first.
    ra.halfLife = 1.0f / 3.0f;
    ra.insertLine({0.186211f, 3.555f});
    ra.insertLine({0.0f, 0.0f});
    lib.insert(ra);
    Nuk empty;
    empty.name = "New";
    lib.insert(empty);

    const std::string first = serializeLibrary(lib);
    EXPECT_EQ(first.substr(0, 3), "3\r\n");
    EXPECT_NE(first.find("Cs137:0  \r\n0.661657\r\n85.1\r\n"), std::string::npos);
    EXPECT_NE(first.find("\xD0\xE0\xE4\xE8\xE9\r\n"), std::string::npos);  // "Радий" in CP1251
    LibraryParse back = parseLibrary(first);
    EXPECT_FALSE(back.malformed);
    ASSERT_EQ(back.library.count(), 3u);
    EXPECT_EQ(serializeLibrary(back.library), first);
    EXPECT_EQ(back.library.at(2).name, "Радий");
    EXPECT_FLOAT_EQ(back.library.at(2).halfLife, 0.333333f);  // six significant digits
}

TEST(NukLibFile, DefaultLibraryHoldsRealDataAndIsInTheProgramsOwnForm) {
    auto bytes = readFileBytes(defaultLibraryPath());
    ASSERT_TRUE(bytes);
    LibraryParse p = parseLibrary(*bytes);
    ASSERT_FALSE(p.malformed);
    EXPECT_LE(p.library.count(), kMaxLibraryNuclides);
    // Holds the default file to the exact output of serializeLibrary: nuclides out of order or a
    // yield written as 85.10 would fail here.
    EXPECT_EQ(serializeLibrary(p.library), *bytes);

    struct Expect {
        const char* name;
        float energy;
        float yield;
    };
    for (Expect e : {Expect{"Cs137", 0.661657f, 85.1f}, Expect{"Co60", 1.33249f, 99.9826f},
                     Expect{"K40", 1.46082f, 10.66f}, Expect{"Am241", 0.0595409f, 35.92f},
                     Expect{"Tl208", 2.61451f, 99.754f}, Expect{"Bi214", 0.609312f, 45.49f}}) {
        int i = p.library.find(e.name);
        // A missing name gives a negative index, which the cast to size_t below would turn into a
        // huge one.
        ASSERT_GE(i, 0) << e.name;
        const Nuk& n = p.library.at(static_cast<size_t>(i));
        int l = n.findLine(e.energy);
        ASSERT_GE(l, 0) << e.name;
        EXPECT_FLOAT_EQ(n.lines[static_cast<size_t>(l)].yield, e.yield) << e.name;
    }
    const Nuk& cs = p.library.at(static_cast<size_t>(p.library.find("Cs137")));
    EXPECT_NEAR(cs.halfLife / kHalfLifeYearUnit, 30.08, 0.001);
    const Nuk& i131 = p.library.at(static_cast<size_t>(p.library.find("I131")));
    EXPECT_NEAR(i131.halfLife / kHalfLifeDayUnit, 8.0252, 0.0001);
}

TEST(NukLibFile, CountsAreCutToTheLimits) {
    // 25 nuclides named in reverse order: the first 20 of the file, sorted by name.
    std::string many = lines({"25"});
    // N04 to N00 stand last in the file and are cut although they would sort first, so the limit
    // goes by file order.
    for (int i = 24; i >= 0; --i)
        many += nuclideText(cformat("N%02d", i), 1);
    LibraryParse p = parseLibrary(many);
    EXPECT_FALSE(p.malformed);
    ASSERT_EQ(p.library.count(), 20u);
    EXPECT_EQ(p.library.at(0).name, "N05");
    EXPECT_EQ(p.library.at(19).name, "N24");

    // 30 lines written from high to low energy keep the 20 lowest; a nuclide with 45 lines
    // (only 40 are read) does not throw the following one out of step.
    std::string text = lines({"3", "1", "Many", "30"});
    for (int i = 0; i < 30; ++i)
        text += lines({"x:0", formatG(3.0 - 0.1 * i), "1"});
    // Of the 45 lines five lie past the reading limit; their 15 text lines must still be passed
    // over, or the next half-life would be taken from a label.
    text += nuclideText("Long", 45) + nuclideText("Next", 2, 0.5);
    p = parseLibrary(text);
    EXPECT_FALSE(p.malformed);
    ASSERT_EQ(p.library.count(), 3u);
    const Nuk& m = p.library.at(static_cast<size_t>(p.library.find("Many")));
    ASSERT_EQ(m.lines.size(), 20u);
    EXPECT_FLOAT_EQ(m.lines.front().lineEnergy, 0.1f);
    EXPECT_FLOAT_EQ(m.lines.back().lineEnergy, 2.0f);
    EXPECT_EQ(p.library.at(static_cast<size_t>(p.library.find("Long"))).lines.size(), 20u);
    const Nuk& next = p.library.at(static_cast<size_t>(p.library.find("Next")));
    ASSERT_EQ(next.lines.size(), 2u);
    EXPECT_FLOAT_EQ(next.lines[1].lineEnergy, 0.51f);
}

TEST(NukLibFile, EqualEnergiesKeepFileOrderAndEqualNamesLibraryOrder) {
    // The yields 1, 2 and 3 number the lines in file order. Sorting brings 0.2 to the front and
    // leaves the two lines at 0.5 as 1 before 2.
    std::string text = lines({"2", "1", "B", "3", "B:0", "0.5", "1", "B:1", "0.5", "2", "B:2",
                              "0.2", "3", "2", "B", "0"});
    LibraryParse p = parseLibrary(text);
    ASSERT_EQ(p.library.count(), 2u);
    const Nuk& b = p.library.at(0);
    ASSERT_EQ(b.lines.size(), 3u);
    EXPECT_FLOAT_EQ(b.lines[0].lineEnergy, 0.2f);
    EXPECT_FLOAT_EQ(b.lines[1].yield, 1.0f);
    EXPECT_FLOAT_EQ(b.lines[2].yield, 2.0f);
    EXPECT_EQ(p.library.at(1).lines.size(), 0u);  // the second "B" comes after the first
    EXPECT_FLOAT_EQ(p.library.at(1).halfLife, 2.0f);

    // Byte order of CP1251: Latin before Cyrillic, and "ё" (0xB8) before "а" (0xE0).
    EXPECT_TRUE(nuclideNameLess("Zz", "Аа"));
    EXPECT_TRUE(nuclideNameLess("ё", "а"));
    EXPECT_TRUE(nuclideNameLess("Co60", "Cs137"));
}

TEST(NukLibFile, MalformedTextKeepsOnlyCompleteNuclides) {
    const std::string good = nuclideText("Good", 2);
    struct Case {
        const char* what;
        std::string text;
        size_t kept;
        bool malformed;
    };
    // The malformed flag goes up where an expected number is missing or unreadable, and the
    // nuclide it belongs to is dropped whole. A negative count is read as zero: the nuclide after
    // it is ignored and the flag stays down. strtod would accept inf and 0x1, so the parser has to
    // be stricter than that.
    const Case cases[] = {
        {"empty file", "", 0, false},
        {"blanks only", "\r\n  \r\n", 0, false},
        {"no count", "abc\r\n", 0, true},
        {"negative count", lines({"-3"}) + good, 0, false},
        {"word for a half-life", lines({"2"}) + good + lines({"x", "Bad", "1"}), 1, true},
        {"word for an energy", lines({"2"}) + good + lines({"1", "Bad", "1", "Bad:0", "e", "1"}), 1,
         true},
        {"text breaks off in a line", lines({"2"}) + good + lines({"1", "Bad", "2", "Bad:0", "1"}),
         1, true},
        {"fewer nuclides than counted", lines({"3"}) + good, 1, true},
        {"inf and hexadecimal are not numbers", lines({"2"}) + good + lines({"inf", "Bad", "0"}), 1,
         true},
        {"hexadecimal energy", lines({"2"}) + good + lines({"1", "Bad", "1", "Bad:0", "0x1", "1"}),
         1, true},
        {"a second complete nuclide", lines({"2"}) + good + nuclideText("Also", 1), 2, false},
    };
    for (const Case& c : cases) {
        LibraryParse p = parseLibrary(c.text);
        EXPECT_EQ(p.library.count(), c.kept) << c.what;
        EXPECT_EQ(p.malformed, c.malformed) << c.what;
        if (c.kept) {
            EXPECT_GE(p.library.find("Good"), 0) << c.what;
        }
    }
}

TEST(NukLibFile, LoadingAMalformedFileSaysSoOncePerCommandAndLeavesTheFile) {
    const test::TempDir tmp{"zev_nuklib"};
    const fs::path dir = tmp.path();
    fs::path file = dir / "bad.nlb";
    const std::string text = lines({"2"}) + nuclideText("Good", 1) + lines({"zz"});
    ASSERT_TRUE(writeFileAtomic(file, text));

    test::ScriptedInteraction ui;
    ui.expectMessage();
    NukLib lib;
    // True means that the file was read, even if just in part. The second load through the same ui
    // shows no further message, and it replaces the library's content instead of adding to it,
    // since the count stays 1.
    EXPECT_TRUE(loadLibrary(file, lib, &ui));
    EXPECT_TRUE(loadLibrary(file, lib, &ui));
    ASSERT_EQ(ui.messageCount(), 1);
    EXPECT_EQ(ui.messages()[0].text, "Невозможно загрузить файл " + file.string());
    EXPECT_EQ(ui.messages()[0].caption, "Библиотеки нуклидов");
    EXPECT_EQ(lib.count(), 1u);
    EXPECT_EQ(readFileBytes(file).value(), text);

    // A missing file: an empty library and no message, as before.
    EXPECT_FALSE(loadLibrary(dir / "none.nlb", lib, &ui));
    EXPECT_TRUE(lib.empty());
    EXPECT_EQ(ui.messageCount(), 1);
}

TEST(NukLibFile, AFailedSaveKeepsTheOldFile) {
    const test::TempDir tmp{"zev_nuklib"};
    const fs::path dir = tmp.path();
    fs::path file = dir / "lib.nlb";
    NukLib lib;
    Nuk n;
    n.name = "A";
    lib.insert(n);
    ASSERT_TRUE(saveLibrary(file, lib));
    const std::string before = readFileBytes(file).value();
    // The second nuclide makes the new text differ from the file, so equal bytes at the end show
    // that the old content stayed.
    n.name = "B";
    lib.insert(n);
    setWriteFaultForTesting(5);
    EXPECT_FALSE(saveLibrary(file, lib));
    setWriteFaultForTesting(std::nullopt);
    EXPECT_EQ(readFileBytes(file).value(), before);
}

}  // namespace
}  // namespace zev
