/*
 * Checks how the catalogue of nuclide libraries is read from the settings file, changed and
 * written back, and how the editor changes one library in memory. The catalogue tests work in a
 * temporary workspace, with library files and an ini text as needed, and compare the list, the
 * selection and the loaded library after loadList. The editor tests use no files: NukLibEditor
 * works on the NukLib handed to it, so edits show up in that object. Answers to questions are
 * queued with expectMessage before the call that asks.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "nuclides/library_editor.h"
#include "nuclides/library_list.h"
#include "platform/atomic_file.h"
#include "platform/numbers.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "support/scripted_interaction.h"
#include "support/temp_dir.h"

namespace zev {
namespace {

namespace fs = std::filesystem;

class LibraryListTest : public ::testing::Test {
  protected:
    void SetUp() override { paths = Paths::fromWorkspace(dir); }

    // ASSERT_TRUE leaves just this helper when the save fails: the test is marked as failed, but
    // its body runs on.
    void writeLibrary(const fs::path& p, std::initializer_list<const char*> names) {
        NukLib lib;
        for (const char* n : names) {
            Nuk k;
            k.name = n;
            k.insertLine({0.5f, 10.0f});
            lib.insert(k);
        }
        ASSERT_TRUE(saveLibrary(p, lib));
    }
    void writeSettings(std::string_view text) { ASSERT_TRUE(writeFileAtomic(paths.iniPath, text)); }

    // tmp stands before dir because members are initialised in the order of their declaration and
    // dir takes its value from tmp.path().
    test::TempDir tmp{"zev_liblist"};
    fs::path dir = tmp.path();
    Paths paths;
    test::ScriptedInteraction ui;
};

TEST_F(LibraryListTest, WithoutSettingsTheDefaultLibraryOfTheWorkspaceIsCurrent) {
    writeLibrary(dir / "nuklids.lib", {"Cs137", "Co60"});
    LibraryCatalog cat(paths);
    cat.loadList(&ui);
    ASSERT_EQ(cat.list().size(), 1u);
    const LibraryEntry& e = cat.list().entries()[0];
    EXPECT_EQ(e.description, "Nuklids");
    EXPECT_EQ(fs::path(e.path), dir / "nuklids.lib");
    EXPECT_EQ(e.displayText(), "Nuklids" + std::string(42, ' ') + ">" + e.path);
    EXPECT_EQ(cat.list().selected(), 0);
    EXPECT_EQ(cat.library().count(), 2u);

    ASSERT_TRUE(cat.saveList());
    const std::string ini = readFileBytes(paths.iniPath).value();
    EXPECT_NE(ini.find("num_lib=1\r\n"), std::string::npos);
    EXPECT_NE(ini.find("currentlib=0\r\n"), std::string::npos);
    EXPECT_NE(ini.find("lib0 =Nuklids>" + e.path + "\r\n"), std::string::npos);
    // The key is filled with a blank up to five characters, which is why the text above reads
    // "lib0 =" while a two-digit index has no blank.
    EXPECT_EQ(libraryKey(9), "lib9 ");
    EXPECT_EQ(libraryKey(10), "lib10");
}

TEST_F(LibraryListTest, ACurrentIndexTheListDoesNotHaveSelectsNothing) {
    writeLibrary(dir / "a.nlb", {"A"});
    struct Case {
        const char* num;
        const char* current;
        size_t entries;
    };
    // With two entries the valid indexes are 0 and 1, so 2 is one past the end; 7 is far past a
    // list of one. A count of 0 or -4 gives an empty list although lib0 and lib1 are in the text.
    for (Case c : {Case{"2", "2", 2}, Case{"2", "-1", 2}, Case{"0", "0", 0}, Case{"-4", "0", 0},
                   Case{"1", "7", 1}}) {
        // Both entries name a library that exists, so an empty library in the checks below comes
        // from the missing selection and not from a failed read.
        writeSettings(std::string("[NukLib]\r\nnum_lib=") + c.num + "\r\ncurrentlib=" + c.current +
                      "\r\n[nuklib]\r\nlib0 =A>" + (dir / "a.nlb").string() + "\r\nlib1 =B>" +
                      (dir / "a.nlb").string() + "\r\n");
        LibraryCatalog cat(paths);
        cat.loadList(&ui);
        EXPECT_EQ(cat.list().size(), c.entries) << c.num << "/" << c.current;
        EXPECT_EQ(cat.list().selected(), -1) << c.num << "/" << c.current;
        EXPECT_TRUE(cat.library().empty()) << c.num << "/" << c.current;
    }
}

TEST_F(LibraryListTest, EntriesSplitAtTheirLastSeparatorAndKeepTheirStoredText) {
    writeLibrary(dir / "x.nlb", {"X"});
    // A description holding ">", an entry without any, and a DOS path of the workspace.
    writeSettings(
        "[NukLib]\r\nnum_lib=3\r\ncurrentlib=0\r\n[nuklib]\r\n"
        "lib0 =a>b>" +
        (dir / "x.nlb").string() +
        "\r\n"
        "lib1 =plain\r\n"
        "lib2 =Dos>C:\\ZEV\\X.NLB\r\n");
    LibraryCatalog cat(paths);
    cat.loadList(&ui);
    ASSERT_EQ(cat.list().size(), 3u);
    const auto& es = cat.list().entries();
    EXPECT_EQ(es[0].description, "a>b");
    EXPECT_EQ(fs::path(es[0].path), dir / "x.nlb");
    EXPECT_EQ(cat.library().count(), 1u);
    // Sorted as the list box sorts, without regard to case: "a>b", "Dos", "plain".
    EXPECT_EQ(es[1].description, "Dos");
    EXPECT_FALSE(es[2].hasPath);
    EXPECT_EQ(es[2].displayText(), "plain");

    // The index counts in the sorted list: 1 is "Dos", stored as lib2. Selecting an entry also
    // loads its library.
    cat.select(1, &ui);
    EXPECT_EQ(cat.library().count(), 1u);  // C:\ZEV\X.NLB is the workspace's x.nlb
    cat.select(2, &ui);
    EXPECT_TRUE(cat.library().empty());
    EXPECT_EQ(cat.selectedPath(), "");
    EXPECT_EQ(cat.selectedDescription(), "plain");

    ASSERT_TRUE(cat.saveList());
    // The saved keys follow the sorted order: "Dos" moves from lib2 to lib1 and "plain" from lib1
    // to lib2, and currentlib counts in that new order. The DOS path goes back as it was stored,
    // not as resolved.
    Profile p = Profile::load(paths.iniPath);
    EXPECT_EQ(p.getString("nuklib", "lib0", ""), "a>b>" + (dir / "x.nlb").string());
    EXPECT_EQ(p.getString("nuklib", "lib1", ""), "Dos>C:\\ZEV\\X.NLB");
    EXPECT_EQ(p.getString("nuklib", "lib2", ""), "plain");
    EXPECT_EQ(p.getInt("NukLib", "currentlib", 0), 2);
}

TEST_F(LibraryListTest, OnlyTheFirstTwentyEntriesAreWritten) {
    LibraryList list;
    for (int i = 0; i < 21; ++i)
        list.add(LibraryEntry::make(cformat("L%02d", 20 - i), "/p"));
    EXPECT_EQ(list.entries()[0].description, "L00");
    Profile p;
    list.write(p);
    // num_lib holds the full 21 while the keys end at lib19. Reading the same profile back gives
    // 20 entries; L20, last in the sorted order, is not among them.
    EXPECT_EQ(p.getInt("NukLib", "num_lib", 0), 21);
    EXPECT_EQ(p.getString("nuklib", "lib19", ""), "L19>/p");
    EXPECT_FALSE(p.has("nuklib", "lib20"));
    EXPECT_EQ(LibraryList::read(p, paths).size(), 20u);
}

TEST_F(LibraryListTest, AddingANewLibraryAsksForTheEditorAndAcceptingCreatesTheFile) {
    LibraryCatalog cat(paths);
    cat.loadList(&ui);  // the default library does not exist: empty
    const fs::path fresh = dir / "fresh.nlb";
    // True asks the caller to open the editor, here for a path where no file exists yet. The
    // default entry is listed even without its file, hence two entries.
    EXPECT_TRUE(cat.addLibrary("Fresh", fresh.string(), &ui));
    EXPECT_EQ(cat.selectedDescription(), "Fresh");
    EXPECT_EQ(cat.list().size(), 2u);

    NukLibEditor ed(cat.library());
    ed.open();
    ASSERT_TRUE(ed.addNuclide("Cs137", "30"));
    ASSERT_TRUE(ed.addLine("0.662", "85.1"));
    EXPECT_TRUE(cat.editAccepted(ui));
    ASSERT_TRUE(fs::exists(fresh));

    // Reloading through the saved list gives the same library back.
    LibraryCatalog again(paths);
    // saveList is not called in this test, so the ini must have been written by addLibrary or
    // editAccepted for the second catalogue to find "Fresh".
    again.loadList(&ui);
    EXPECT_EQ(again.selectedDescription(), "Fresh");
    ASSERT_EQ(again.library().count(), 1u);
    EXPECT_FLOAT_EQ(again.library().at(0).lines.at(0).yield, 85.1f);

    // A cancelled edit reads the file again.
    NukLibEditor ed2(again.library());
    ed2.open();
    ed2.addNuclide("Junk", "1");
    again.editCancelled(&ui);
    EXPECT_EQ(again.library().count(), 1u);
}

TEST_F(LibraryListTest, AFailedLibraryWriteIsReportedAndKeepsTheFile) {
    writeLibrary(dir / "nuklids.lib", {"A"});
    const std::string before = readFileBytes(dir / "nuklids.lib").value();
    LibraryCatalog cat(paths);
    cat.loadList(&ui);
    NukLibEditor ed(cat.library());
    ed.open();
    // Without this change a successful save would write the same bytes, and the comparison at the
    // end would prove nothing.
    ed.addNuclide("B", "1");
    // The fault is state outside the fixture: it reaches the save without being passed to it. It
    // is cleared right after the call so that later writes do not meet it.
    setWriteFaultForTesting(3);
    ui.expectMessage();
    EXPECT_FALSE(cat.editAccepted(ui));
    setWriteFaultForTesting(std::nullopt);
    ASSERT_EQ(ui.messageCount(), 1);
    EXPECT_EQ(ui.messages()[0].text, "Невозможно записать файл");
    EXPECT_EQ(ui.messages()[0].caption, "Библиотеки нуклидов");
    EXPECT_EQ(readFileBytes(dir / "nuklids.lib").value(), before);
}

TEST_F(LibraryListTest, RemovingSelectsTheNeighbourAndLeavesTheFiles) {
    writeLibrary(dir / "a.nlb", {"A"});
    writeLibrary(dir / "b.nlb", {"B1", "B2"});
    writeSettings("[NukLib]\r\nnum_lib=2\r\ncurrentlib=1\r\n[nuklib]\r\nlib0 =A>" +
                  (dir / "a.nlb").string() + "\r\nlib1 =B>" + (dir / "b.nlb").string() + "\r\n");
    LibraryCatalog cat(paths);
    cat.loadList(&ui);
    ASSERT_EQ(cat.library().count(), 2u);

    ui.expectMessage(Answer::No);
    cat.removeSelected(ui);
    EXPECT_EQ(cat.list().size(), 2u);

    ui.expectMessage(Answer::Yes);  // the last entry goes: the new last one is selected
    cat.removeSelected(ui);
    ASSERT_EQ(cat.list().size(), 1u);
    EXPECT_EQ(cat.selectedDescription(), "A");
    EXPECT_EQ(cat.library().count(), 1u);
    EXPECT_TRUE(fs::exists(dir / "b.nlb"));

    ui.expectMessage(Answer::Yes);  // the only entry goes: nothing is left
    cat.removeSelected(ui);
    EXPECT_EQ(cat.list().size(), 0u);
    EXPECT_EQ(cat.list().selected(), -1);
    EXPECT_TRUE(cat.library().empty());
    EXPECT_EQ(ui.messages()[1].text, "Удалить библиотеку из списка ?");
    EXPECT_EQ(ui.messages()[1].caption, "Удалить библиотеку");
}

TEST(NukLibEditorTest, HalfLifeIsShownInTheChosenUnitWithoutPlus) {
    NukLib lib;
    NukLibEditor ed(lib);
    ed.open();
    EXPECT_EQ(ed.halfLifeText(), "");
    ASSERT_TRUE(ed.addNuclide("Cs137", "30"));
    EXPECT_FLOAT_EQ(lib.at(0).halfLife, static_cast<float>(30 * kHalfLifeYearUnit));
    // The text is filled with blanks to nine characters. For an exponent the plus is dropped after
    // the filling, so 1e10 below ends up with eight.
    EXPECT_EQ(ed.halfLifeText(), "30       ");
    ed.setDays(true);
    EXPECT_EQ(ed.halfLifeText(), "10927.5  ");
    ed.setDays(false);
    ASSERT_TRUE(ed.addNuclide("Th232", "1e10"));
    EXPECT_EQ(ed.halfLifeText(), "1e10    ");  // "1e+10    " less its "+"
    ed.setDays(true);
    ASSERT_TRUE(ed.addNuclide("I131", "8.02"));  // entered in days; adding goes back to years
    EXPECT_FALSE(ed.days());
    EXPECT_FLOAT_EQ(lib.at(static_cast<size_t>(lib.find("I131"))).halfLife,
                    static_cast<float>(8.02 * kHalfLifeDayUnit));
    // A half-life that is no number does not stop the addition; it is stored as zero.
    ASSERT_TRUE(ed.addNuclide("Bad", "abc"));
    EXPECT_EQ(lib.at(static_cast<size_t>(lib.find("Bad"))).halfLife, 0.0f);
}

TEST(NukLibEditorTest, NamesAreOneNonEmptyWordAndDuplicatesAreKept) {
    NukLib lib;
    NukLibEditor ed(lib);
    ed.open();
    EXPECT_FALSE(ed.addNuclide("", "1"));
    EXPECT_FALSE(ed.addNuclide("   ", "1"));
    EXPECT_TRUE(lib.empty());
    // Blanks at the ends are dropped and those inside become underscores, so the name stays one
    // word.
    ASSERT_TRUE(ed.addNuclide("  Ra 226 x ", "1"));
    EXPECT_EQ(lib.at(0).name, "Ra_226_x");
    ASSERT_TRUE(ed.addNuclide("Co60", "5"));
    ASSERT_TRUE(ed.addNuclide("Co60", "6"));
    EXPECT_EQ(ed.nuclideNames(), (std::vector<std::string>{"Co60", "Co60", "Ra_226_x"}));
    EXPECT_EQ(ed.nuclideIndex(), 0);
    // Too long a name is cut, not refused: 39 of the 50 letters stay.
    EXPECT_TRUE(ed.addNuclide(std::string(50, 'n'), "1"));
    EXPECT_EQ(lib.at(static_cast<size_t>(ed.nuclideIndex())).name, std::string(39, 'n'));

    // The library survives a save and reload with its names intact.
    LibraryParse back = parseLibrary(serializeLibrary(lib));
    EXPECT_FALSE(back.malformed);
    EXPECT_EQ(back.library.count(), lib.count());
}

TEST(NukLibEditorTest, LinesAndRemovalsNeedACurrentNuclideOrLine) {
    NukLib lib;
    NukLibEditor ed(lib);
    test::ScriptedInteraction ui;  // no question may be asked on an empty library
    ed.open();
    EXPECT_FALSE(ed.addLine("0.5", "10"));
    ed.removeNuclide(ui);
    ed.removeLine(ui);
    EXPECT_EQ(ui.messageCount(), 0);
    EXPECT_EQ(ed.yieldText(), "");

    ASSERT_TRUE(ed.addNuclide("Eu152", "13.5"));
    // A nuclide is current now but has no line, so this too must ask nothing.
    ed.removeLine(ui);  // no line yet
    ASSERT_TRUE(ed.addLine("1.408", "20.87"));
    ASSERT_TRUE(ed.addLine("0.1218", "28.53"));
    // The line added last has the lower energy, so it sorts to the front and is the current one:
    // index 0 with the yield 28.53.
    EXPECT_EQ(ed.lineIndex(), 0);
    EXPECT_EQ(ed.lineTexts(), (std::vector<std::string>{"0.1218   ", "1.4080   "}));
    EXPECT_EQ(ed.yieldText(), "28.5300  ");
    // An index past the end is moved back to the last line, here 1, unlike the library list, where
    // it selects nothing.
    ed.selectLine(5);
    EXPECT_EQ(ed.lineIndex(), 1);

    ui.expectMessage(Answer::Yes);
    ed.removeLine(ui);
    EXPECT_EQ(lib.at(0).lines.size(), 1u);
    EXPECT_EQ(ui.messages()[0].text, "Удалить линию из списка ?");
    ui.expectMessage(Answer::No);
    ed.removeNuclide(ui);
    EXPECT_EQ(lib.count(), 1u);
    ui.expectMessage(Answer::Yes);
    ed.removeNuclide(ui);
    EXPECT_TRUE(lib.empty());
    EXPECT_EQ(ui.messages()[2].caption, "Удалить нуклид");
}

}  // namespace
}  // namespace zev
