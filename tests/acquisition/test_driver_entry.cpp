/*
 * Checks how a driver entry such as "drv.so[1024:7," is split into a module name and
 * channels:parameter items, how NKanal selects an item and is stored in the driver's settings, and
 * where a module name is looked up on disk. Parsing needs no files; the settings and lookup tests
 * build their own folders in a TempDir. The lookup compares paths only, so its module files hold a
 * single letter and are never loaded, and one test changes the working directory of the whole
 * process and has to put it back.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include "acquisition/driver_entry.h"
#include "acquisition_fixture.h"
#include "platform/atomic_file.h"
#include "platform/paths.h"
#include "platform/profile.h"

namespace zev {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::writeBytes;

// The selectors go in as nKanal, a zero-based item index, and nInterfase. fromEntry tells a count
// read from an item from the fallback, which the number alone cannot do, since an item may hold
// 512 as well.
struct EntryCase {
    const char* entry;
    int nKanal, nInterfase;
    const char* module;
    int channels, parameter, flag;
    bool fromEntry;
};

TEST(DriverEntry, ItemsSelectorsAndBounds) {
    // In the first entry NKanal 2 picks the third item, 2048:0, while 3 and -1 are outside the
    // list and give the fallback of 512 channels and parameter 0. A malformed item also hides the
    // sound ones after it: with "x:1" in second place, item 2 falls back although 2048:0 is well
    // formed.
    const EntryCase cases[] = {
        {"libzev_sim.so[1024:0,512:0,2048:0,", 0, 0, "libzev_sim.so", 1024, 0, 1, true},
        {"libzev_sim.so[1024:0,512:0,2048:0,", 2, 0, "libzev_sim.so", 2048, 0, 1, true},
        {"libzev_sim.so[1024:0,512:0,2048:0,", 3, 0, "libzev_sim.so", 512, 0, 1, false},
        {"libzev_sim.so[1024:0,512:0,2048:0,", -1, 0, "libzev_sim.so", 512, 0, 1, false},
        {"drv.so[1024:7,", 0, 2, "drv.so", 1024, 7, 0, true},
        {"  drv.so  [ 512 : -3 ,", 0, 0, "drv.so", 512, -3, 1, true},
        {"drv.so[2048:5", 0, 0, "drv.so", 2048, 5, 1, true},  // last item without its comma
        {"drv.so", 0, 0, "drv.so", 512, 0, 1, false},
        {"drv.so[", 0, 0, "drv.so", 512, 0, 1, false},
        // Channel counts the program cannot hold count as a missing item.
        {"drv.so[70000:1,", 0, 0, "drv.so", 512, 0, 1, false},
        {"drv.so[16384:1,", 0, 0, "drv.so", 512, 0, 1, false},
        {"drv.so[16383:1,", 0, 0, "drv.so", 16383, 1, 1, true},
        {"drv.so[4:1,", 0, 0, "drv.so", 4, 1, 1, true},
        {"drv.so[3:1,", 0, 0, "drv.so", 512, 0, 1, false},
        {"drv.so[0:1,", 0, 0, "drv.so", 512, 0, 1, false},
        {"drv.so[-1024:1,", 0, 0, "drv.so", 512, 0, 1, false},
        {"drv.so[99999999999999:1,", 0, 0, "drv.so", 512, 0, 1, false},
        // Parsing stops at an item that is not N:M.
        {"drv.so[1024:0,x:1,2048:0,", 2, 0, "drv.so", 512, 0, 1, false},
        {"drv.so[1024:0,,2048:0,", 1, 0, "drv.so", 512, 0, 1, false},
        {"drv.so[1024,2048:0,", 0, 0, "drv.so", 512, 0, 1, false},
    };
    for (const EntryCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.entry << " NKanal=" << c.nKanal);
        const DriverEntry e = parseDriverEntry(c.entry, c.nKanal, c.nInterfase);
        EXPECT_EQ(e.moduleName, c.module);
        EXPECT_EQ(e.par.channels, c.channels);
        EXPECT_EQ(e.par.interfaceParameter, c.parameter);
        EXPECT_EQ(e.par.flag, c.flag);
        EXPECT_EQ(e.channelsFromEntry, c.fromEntry);
    }
}

TEST(DriverEntry, AtMostTwentyItemsAndTheSoundMark) {
    // Builds 21 items, 100:0 to 120:20. Index 19 is the twentieth and still gives 119; index 20 is
    // there in the text but no longer read.
    std::string entry = "drv.so[";
    for (int i = 0; i < 21; ++i)
        entry += std::to_string(100 + i) + ":" + std::to_string(i) + ",";
    EXPECT_EQ(parseDriverEntry(entry, 19, 0).par.channels, 119);
    EXPECT_FALSE(parseDriverEntry(entry, 20, 0).channelsFromEntry);

    // In these entries the mark goes with a lower-case "qel", either in the path or after the
    // items. The upper-case spelling does not set it.
    EXPECT_TRUE(parseDriverEntry("C:\\ZEV\\qeldrv.dll[1024:0,", 0, 0).soundMark);
    EXPECT_TRUE(parseDriverEntry("drv.so[1024:0,] qel", 0, 0).soundMark);
    EXPECT_FALSE(parseDriverEntry("libzev_sim.so[1024:0,", 0, 0).soundMark);
    EXPECT_FALSE(parseDriverEntry("QELDRV.DLL[1024:0,", 0, 0).soundMark);
}

TEST(DriverEntry, NKanalGoesIntoTheDriversOwnSettings) {
    TempDir dir;
    const Paths paths = Paths::fromWorkspace(dir.path());
    ASSERT_TRUE(writeDriverNKanal(paths, 2));  // the system/ folder does not exist yet
    // The default of -1 would come back if the file, its section or its key had not been written.
    EXPECT_EQ(getPrivateProfileInt("qeldriver", "NKanal", -1, paths.qelIniPath), 2);

    writeBytes(paths.qelIniPath, "[qeldriver]\r\nNKanal=0\r\nPort=3\r\n");
    ASSERT_TRUE(writeDriverNKanal(paths, 1));
    // Compared byte by byte: only the value changes, while the other key, the order and the line
    // ends stay.
    EXPECT_EQ(readFileBytes(paths.qelIniPath).value(), "[qeldriver]\r\nNKanal=1\r\nPort=3\r\n");
}

TEST(DriverModuleLookup, SearchesOnlyTheProgramFoldersAndTheWorkspace) {
    TempDir dir;
    const fs::path w = dir.path() / "W";
    const fs::path prog = dir.path() / "prog";
    const fs::path cwd = dir.path() / "cwd";
    writeBytes(w / "drivers" / "inDrivers.so", "x");
    writeBytes(w / "Top.so", "x");
    writeBytes(w / "sub" / "rel.so", "x");
    writeBytes(w / "drivers" / "both.so", "x");
    writeBytes(prog / "both.so", "x");
    writeBytes(cwd / "here.so", "x");
    const Paths paths = Paths::fromWorkspace(w);
    const std::vector<fs::path> progDirs = {prog};

    // Among these calls a bare name in both places comes from the program folder first. Case is
    // ignored, and the result has the spelling found on disk: "top.SO" gives Top.so. A name with a
    // folder is taken relative to the workspace, and an absolute path is returned even though no
    // such file exists.
    EXPECT_EQ(resolveDriverModule("inDrivers.so", paths, progDirs), w / "drivers" / "inDrivers.so");
    EXPECT_EQ(resolveDriverModule("top.SO", paths, progDirs), w / "Top.so");
    EXPECT_EQ(resolveDriverModule("both.so", paths, progDirs), prog / "both.so");
    EXPECT_EQ(resolveDriverModule("sub/rel.so", paths, progDirs), w / "sub" / "rel.so");
    EXPECT_EQ(resolveDriverModule("/abs/none.so", paths, progDirs), fs::path("/abs/none.so"));
    EXPECT_EQ(resolveDriverModule("C:\\ZEV\\drivers\\INDRIVERS.SO", paths, progDirs),
              w / "drivers" / "inDrivers.so");
    EXPECT_TRUE(resolveDriverModule("", paths, progDirs).empty());

    // A bare name is never taken from the working directory.
    const fs::path old = fs::current_path();
    // The working directory belongs to the whole process. The checks before it is restored are
    // EXPECT, not ASSERT, so that a failure still reaches the line that puts it back.
    fs::current_path(cwd);
    EXPECT_TRUE(resolveDriverModule("here.so", paths, progDirs).empty());
    EXPECT_TRUE(resolveDriverModule("./here.so", paths, progDirs).empty());
    fs::current_path(old);
}

TEST(DriverModuleLookup, TheBuiltSimulatorIsAmongTheProgramFolders) {
    const fs::path sim = builtSimulatorModule();
    ASSERT_FALSE(sim.empty());
    EXPECT_EQ(sim.filename(), "libzev_sim.so");
    TempDir dir;
    // The workspace is empty, so the module can be found only through the program folders.
    EXPECT_EQ(
        resolveDriverModule("libzev_sim.so", Paths::fromWorkspace(dir.path()), programDriverDirs()),
        sim);
}

}  // namespace
}  // namespace zev
