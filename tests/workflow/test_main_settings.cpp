/*
 * Checks how the main settings come out of INI text: the defaults, the ranges, the driver list and
 * what is written back at exit. Most cases parse a short text in memory and compare the fields of
 * the result; the exit case goes through a real file in the temporary directory. A recurring point
 * is that a stored value may be out of bounds and is corrected by the accessor that hands it out,
 * not in the field itself.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "nuclides/reference_zone.h"
#include "platform/atomic_file.h"
#include "platform/profile.h"
#include "workflow/main_settings.h"

namespace zev {
namespace {

// No test here creates this directory; its paths serve as values to compare with.
Paths workspacePaths() {
    return Paths::fromWorkspace("/tmp/zev-settings-test-ws");
}

MainSettings readText(const std::string& ini) {
    return MainSettings::read(Profile::parse(ini), workspacePaths());
}

TEST(MainSettings, MissingFileGivesTheDefaults) {
    const Paths p = workspacePaths();
    // An empty profile stands for the missing file, so each key takes its default; with no driver
    // entries the current driver is -1.
    const MainSettings s = MainSettings::read(Profile(), p);
    EXPECT_EQ(s.archDir, p.defaultArchDir);
    EXPECT_EQ(s.reperFile, p.defaultReperFile);
    EXPECT_EQ(s.polyFile, p.defaultPolyFile);
    EXPECT_EQ(s.stabWorkEnable, 1);
    const ReferenceZone zone = ReferenceZone::read(Profile());
    EXPECT_EQ(zone.kRepMin, 250);
    EXPECT_EQ(zone.kRepMax, 730);
    EXPECT_DOUBLE_EQ(zone.sRepMin, 30.0);
    EXPECT_DOUBLE_EQ(zone.sRepMax, 65.0);
    EXPECT_EQ(s.allSpChNumber, 1023);
    EXPECT_EQ(s.currentDriver(), -1);
    EXPECT_EQ(s.indicationPeriod(), 1);
}

// Reals are taken only strictly inside their range; anything else keeps the built-in value.
TEST(MainSettings, RealsOutsideTheirRangeAreIgnored) {
    struct Case {
        const char* section;
        const char* key;
        const char* text;
        // A pointer to member lets one table check different fields. In s.*c.field the dot binds
        // tighter, so it reads as s.*(c.field).
        double MainSettings::*field;
        double expected;
    };
    const Case cases[] = {
        {"badtime", "IRQ_work_time", "12.5", &MainSettings::irqWorkTime, 12.5},
        {"badtime", "IRQ_work_time", "300", &MainSettings::irqWorkTime, 0.0},
        {"badtime", "Chanel_Convert_time", "-1", &MainSettings::chanelConvertTime, 0.0},
        {"badtime", "Chanel_Convert_time", "0,5", &MainSettings::chanelConvertTime, 0.0},
    };
    for (const Case& c : cases) {
        const std::string ini =
            std::string("[") + c.section + "]\r\n" + c.key + "=" + c.text + "\r\n";
        const MainSettings s = readText(ini);
        EXPECT_DOUBLE_EQ(s.*c.field, c.expected) << c.key << " = " << c.text;
    }
}

TEST(MainSettings, DriverListEndsAtTheFirstShortEntry) {
    // driver3 has a single character and ends the list, so driver4 is not taken although its text
    // is long enough. The three entries before it remain, with driver2 as the last.
    const MainSettings s = readText(
        "[qeldriver]\r\ndriver0 =a.so[1024:0,\r\ndriver1 =b.so\r\ndriver2 =c.so\r\n"
        "driver3 =x\r\ndriver4 =d.so\r\n");
    ASSERT_EQ(s.drivers.size(), 3u);
    EXPECT_EQ(s.drivers[2], "c.so");
}

// An index that names no entry falls back to entry 0 (or to no driver at all).
TEST(MainSettings, CurrentDriverOutsideTheListUsesTheFirstEntry) {
    struct Case {
        const char* ini;
        int expected;
    };
    const Case cases[] = {
        {"[qeldriver]\r\ndriver0 =a.so\r\ndriver1 =b.so\r\ncurrentdriver=1\r\n", 1},
        {"[qeldriver]\r\ndriver0 =a.so\r\ndriver1 =b.so\r\ncurrentdriver=2\r\n", 0},
        {"[qeldriver]\r\ndriver0 =a.so\r\ncurrentdriver=-3\r\n", 0},
        {"[qeldriver]\r\ncurrentdriver=1\r\n", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(readText(c.ini).currentDriver(), c.expected) << c.ini;
    // Index 2 is one past the two entries and gives entry 0; without entries the text is empty
    // rather than an access outside the list.
    EXPECT_EQ(readText(cases[1].ini).currentDriverEntry(), "a.so");
    EXPECT_EQ(readText(cases[3].ini).currentDriverEntry(), "");
}

TEST(MainSettings, IndicationPeriodAndChannelNumberAreBoundedAtUse) {
    struct Case {
        int stored;
        int period;
    };
    // The period is held between 1 and 3600: 0 and -5 become 1, and 2000000000 becomes 3600.
    for (Case c : {Case{1, 1}, Case{0, 1}, Case{-5, 1}, Case{60, 60}, Case{2000000000, 3600}}) {
        MainSettings s;
        s.indPeriodStored = c.stored;
        EXPECT_EQ(s.indicationPeriod(), c.period) << c.stored;
    }
    MainSettings s;
    s.allSpChNumber = 1023;
    // The stored channel is limited to the last one of the spectrum and to at least 1. For 512
    // channels 1023 becomes 511, while 2048 channels do not raise it above 1023.
    EXPECT_EQ(s.allSpChFor(1024), 1023);
    EXPECT_EQ(s.allSpChFor(512), 511);
    EXPECT_EQ(s.allSpChFor(2048), 1023);
    s.allSpChNumber = 0;
    EXPECT_EQ(s.allSpChFor(1024), 1);
}

TEST(MainSettings, LongPathsAreReadWhole) {
    // The path is 306 characters long, which a fixed buffer of 260 would cut.
    const std::string longDir = "/data/" + std::string(300, 'a');
    const MainSettings s = readText("[qeldir]\r\nArchDir=" + longDir + "\r\n");
    EXPECT_EQ(s.archDirText, longDir);
    EXPECT_EQ(s.archDir, std::filesystem::path(longDir));
}

// The exit keys are written whatever their state, and the rest of the file stays as it was.
TEST(MainSettings, WriteAtExitKeepsOtherSections) {
    const auto dir = std::filesystem::temp_directory_path() / "zev-settings-exit";
    std::filesystem::create_directories(dir);
    const auto ini = dir / "ZEV.INI";
    ASSERT_TRUE(writeFileAtomic(ini,
                                "[doza]\r\nkdoza=70\r\n[qeldriver]\r\ndriver0 =a.so\r\n"
                                "currentdriver=7\r\nIndPeriod=0\r\n"));
    // The file names driver 7 but has one entry, so the index in use is 0, and that is what the
    // exit writes.
    MainSettings s = MainSettings::read(Profile::load(ini), workspacePaths());
    s.reperFileText = "C:\\ZEV\\MY.REP";
    ASSERT_TRUE(s.writeAtExit(ini));
    const Profile after = Profile::load(ini);
    EXPECT_EQ(after.getString("doza", "kdoza", ""), "70");
    EXPECT_EQ(after.getString("qeldriver", "currentdriver", ""), "0");
    // The stored period is written as it was, not the 1 that indicationPeriod() gives for it.
    EXPECT_EQ(after.getString("qeldriver", "IndPeriod", ""), "0");
    // NKanal and NInterfase were not in the file; the exit adds them with the value 0.
    EXPECT_EQ(after.getString("qeldriver", "NKanal", ""), "0");
    EXPECT_EQ(after.getString("qeldriver", "NInterfase", ""), "0");
    EXPECT_EQ(after.getString("qelfile", "ReperFile", ""), "C:\\ZEV\\MY.REP");
    EXPECT_FALSE(after.getString("qelfile", "PolyFile", "").empty());
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace zev
