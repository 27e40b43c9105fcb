/*
 * Tests how file names become paths inside a workspace folder and how that folder is filled from a
 * template. Names are matched to the files on disk without regard to case, and stored DOS paths
 * are mapped into the workspace. A first run copies the template, while later runs add nothing
 * unless asked to fill in what is missing.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/atomic_file.h"
#include "platform/paths.h"
#include "support/temp_dir.h"

namespace zev {
namespace {

namespace fs = std::filesystem;

class Workspace : public ::testing::Test {
  protected:
    // Creates the file together with its parent folders. A failed ASSERT leaves only this helper,
    // so the calling test would go on.
    void touch(const fs::path& rel, const std::string& text = "x") {
        fs::create_directories((w / rel).parent_path());
        ASSERT_TRUE(writeFileAtomic(w / rel, text));
    }
    // Must stay declared before w, which is initialised from its path.
    test::TempDir tmp{"zev_ws"};
    fs::path w = tmp.path();
};

TEST_F(Workspace, FixedNamesMapIntoTheWorkspaceWithoutRegardToCase) {
    touch("zev.ini");
    touch("fon/Def_Fon.qel");
    // The files have to exist before this call: a name found on disk takes its spelling there, and
    // an absent one keeps the built-in spelling.
    Paths p = Paths::fromWorkspace(w);
    EXPECT_EQ(p.programDir, w);
    EXPECT_EQ(p.dataDir, w);
    EXPECT_EQ(p.iniPath, w / "zev.ini");
    EXPECT_EQ(p.defaultBackground, w / "fon" / "Def_Fon.qel");
    EXPECT_EQ(p.defaultReperFile, w / "ZEV.rep");  // absent: the name as given
    EXPECT_EQ(p.defaultPolyFile, w / "ZEV.pol");
    EXPECT_EQ(p.defaultArchDir, w / "ARCH");
    EXPECT_EQ(p.qelIniPath, w / "system" / "qel.ini");
    EXPECT_EQ(p.stabIniPath, w / "ZEV_STAB.INI");
    EXPECT_EQ(p.akprobRep, w / "AKPROB.REP");
}

TEST_F(Workspace, StoredDosPathsMapIntoTheWorkspace) {
    touch("ARCH/Sample1.QEL");
    Paths p = Paths::fromWorkspace(w);
    // The drive and the leading ZEV folder fall away, and backslashes become separators. Parts
    // that exist take their spelling on disk, so c:\zev\arch\SAMPLE1.qel finds ARCH/Sample1.QEL,
    // while the absent new.qel stays as stored.
    struct Case {
        const char* stored;
        fs::path expected;
    } cases[] = {
        {"C:\\ZEV\\ARCH", w / "ARCH"},
        {"c:\\zev\\arch\\SAMPLE1.qel", w / "ARCH" / "Sample1.QEL"},
        {"\\ZEV\\ZEV.rep", w / "ZEV.rep"},
        {"ARCH\\new.qel", w / "ARCH" / "new.qel"},
        {"nuklids.lib", w / "nuklids.lib"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(p.mapStoredPath(c.stored), c.expected) << c.stored;
    // A real absolute Linux path stays what the user chose.
    EXPECT_EQ(p.mapStoredPath((w / "ARCH").string()), w / "ARCH");
}

TEST_F(Workspace, AFirstRunFillsTheWorkspaceAndLaterRunsLeaveMissingFilesMissing) {
    fs::path tmpl = w / "template";
    fs::create_directories(tmpl / "FON");
    fs::create_directories(tmpl / "ARCH");
    ASSERT_TRUE(writeFileAtomic(tmpl / "ZEV.INI", "[template]\r\n"));
    ASSERT_TRUE(writeFileAtomic(tmpl / "ZEV.POL", "pol"));
    ASSERT_TRUE(writeFileAtomic(tmpl / "nuklids.lib", "lib"));
    // ARCH holds only this marker and FON nothing at all, yet the workspace must get both folders.
    ASSERT_TRUE(writeFileAtomic(tmpl / "ARCH" / ".keep", ""));
    // The folder does not exist yet, so prepareWorkspace has to create it.
    const fs::path home = w / "home";

    // The first run: everything but the folder markers.
    std::string err;
    ASSERT_TRUE(prepareWorkspace(home, tmpl, &err)) << err;
    EXPECT_EQ(readFileBytes(home / "ZEV.INI").value(), "[template]\r\n");
    EXPECT_EQ(readFileBytes(home / "nuklids.lib").value(), "lib");
    EXPECT_TRUE(fs::is_directory(home / "FON"));
    EXPECT_TRUE(fs::is_directory(home / "ARCH"));
    EXPECT_FALSE(fs::exists(home / "ARCH" / ".keep"));

    // Later runs: a file the user removed stays removed (the program's start-up says so), and
    // nothing of the user's is touched.
    fs::remove(home / "ZEV.POL");
    ASSERT_TRUE(writeFileAtomic(home / "nuklids.lib", "edited"));
    // ZEV.INI from the first run is still there, so the folder counts as in use and the default
    // fill leaves ZEV.POL missing.
    ASSERT_TRUE(prepareWorkspace(home, tmpl, &err));
    EXPECT_FALSE(fs::exists(home / "ZEV.POL"));
    EXPECT_EQ(readFileBytes(home / "nuklids.lib").value(), "edited");

    // Asked for the defaults: what is missing comes back, the user's files stay.
    ASSERT_TRUE(prepareWorkspace(home, tmpl, &err, WorkspaceFill::Missing));
    EXPECT_EQ(readFileBytes(home / "ZEV.POL").value(), "pol");
    EXPECT_EQ(readFileBytes(home / "nuklids.lib").value(), "edited");
}

TEST_F(Workspace, TheDefaultsFillAroundTheUsersFilesOfAnotherCase) {
    fs::path tmpl = w / "template";
    fs::create_directories(tmpl);
    ASSERT_TRUE(writeFileAtomic(tmpl / "ZEV.INI", "[template]\r\n"));
    ASSERT_TRUE(writeFileAtomic(tmpl / "nuklids.lib", "lib"));
    fs::path home = w / "home";
    fs::create_directories(home);
    ASSERT_TRUE(writeFileAtomic(home / "zev.ini", "[mine]\r\n"));  // the user's, other case

    std::string err;
    // A settings file of any case makes it a workspace in use: nothing is added on its own.
    ASSERT_TRUE(prepareWorkspace(home, tmpl, &err)) << err;
    EXPECT_FALSE(fs::exists(home / "nuklids.lib"));
    ASSERT_TRUE(prepareWorkspace(home, tmpl, &err, WorkspaceFill::Missing)) << err;
    EXPECT_EQ(readFileBytes(home / "zev.ini").value(), "[mine]\r\n");
    // On a file system that ignores case, both names open the same file. ZEV.INI may therefore
    // exist, but only as the user's own zev.ini and not as a second file from the template.
    EXPECT_FALSE(fs::exists(home / "ZEV.INI") &&
                 !fs::equivalent(home / "ZEV.INI", home / "zev.ini"));
    EXPECT_EQ(readFileBytes(home / "nuklids.lib").value(), "lib");
}

TEST(WorkspaceDefault, FollowsXdgDataHome) {
    const char* old = std::getenv("XDG_DATA_HOME");
    // Copied at once, because the setenv below may invalidate the text getenv points to.
    // Afterwards old only tells whether the variable was set.
    std::string saved = old ? old : "";
    ::setenv("XDG_DATA_HOME", "/tmp/xdgdata", 1);
    EXPECT_EQ(defaultWorkspace(), fs::path("/tmp/xdgdata/zev"));
    ::unsetenv("XDG_DATA_HOME");
    ::setenv("HOME", "/home/op", 1);
    // Without XDG_DATA_HOME the base is .local/share under HOME.
    EXPECT_EQ(defaultWorkspace(), fs::path("/home/op/.local/share/zev"));
    if (old) ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
}

}  // namespace
}  // namespace zev
