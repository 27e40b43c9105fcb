/*
 * Tests reading and writing INI settings in the manner of the Windows profile calls: sections and
 * keys match without regard to case, and a missing key or file gives the caller's default. Text is
 * CP1251 with CRLF on disk and UTF-8 in memory. A write sets one key but replaces the file as a
 * whole, so the tests compare all its bytes afterwards, also when the write was needless, failed
 * or was refused.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/atomic_file.h"
#include "platform/profile.h"
#include "support/temp_dir.h"

namespace zev {
namespace {

namespace fs = std::filesystem;

class ProfileFile : public ::testing::Test {
  protected:
    // Stores the bytes unconverted, so each test decides on line ends and encoding itself.
    void write(const std::string& bytes) { ASSERT_TRUE(writeFileAtomic(path, bytes)); }
    std::string read() { return test::readBytes(path); }
    test::TempDir tmp{"zev_profile"};
    // Members are initialised in the order declared, so tmp, dir and path must keep theirs.
    fs::path dir = tmp.path(), path = dir / "ZEV.INI";
};

// Some keys and values here have blanks around them and one value is quoted. The writing test
// expects these spellings to survive in the lines it does not set.
const char kIni[] =
    "; workstation settings\r\n"
    "[qeldriver]\r\n"
    "driver0 =sim.so[1024:0,\r\n"
    "  driver1 = other.so[512:1, \r\n"
    "NKanal=1\r\n"
    "\r\n"
    "[MAIN]\r\n"
    "KRepMin = 250\r\n"
    "Title=\"  quoted  \"\r\n"
    "Name=\xD1\xE8\xE3\xED\xE0\xEB\r\n"
    "bad=12abc\r\n";

TEST_F(ProfileFile, ReadsWithTheWindowsProfileSemantics) {
    write(kIni);
    struct Case {
        const char *section, *key, *def, *expected;
    } cases[] = {
        {"qeldriver", "driver0 ", "", "sim.so[1024:0,"},   // key written with its blank
        {"qeldriver", "driver0", "", "sim.so[1024:0,"},    // matched trimmed
        {"QELDRIVER", "DRIVER1 ", "", "other.so[512:1,"},  // case, blanks around name and value
        {"main", "krepmin", "x", "250"},
        {"main", "Title", "", "  quoted  "},  // quotes removed, inside kept
        {"main", "Name", "", "Сигнал"},       // CP1251 on disk, UTF-8 in memory
        {"main", "missing", "dflt", "dflt"},
        {"nosuch", "KRepMin", "dflt", "dflt"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(getPrivateProfileString(c.section, c.key, c.def, path), c.expected)
            << c.section << "/" << c.key;
    EXPECT_EQ(getPrivateProfileInt("main", "KRepMin", 0, path), 250);
    // Digits count up to the first other character, so 12abc gives 12. A value that starts with no
    // digit gives 0 and not the default, which is kept for an absent key or file.
    EXPECT_EQ(getPrivateProfileInt("main", "bad", 7, path), 12);
    EXPECT_EQ(getPrivateProfileInt("main", "Name", 7, path), 0);
    EXPECT_EQ(getPrivateProfileInt("main", "absent", 7, path), 7);
    EXPECT_EQ(getPrivateProfileInt("main", "KRepMin", 7, dir / "nofile.ini"), 7);
}

TEST_F(ProfileFile, ValuesLoseOnlySpacesTabsAndTheEndOfLine) {
    // Other control bytes belong to the value, at either end.
    write("[s]\r\nA=\t \x0Bv\x0C \t\r\nB= \rw\r\r\n");
    // Vertical tab and form feed stay, although isspace would count them as blanks, so trimming
    // must not rely on it.
    EXPECT_EQ(getPrivateProfileString("s", "A", "", path), "\x0Bv\x0C");
    // A carriage return at the start belongs to the value, but those before the line feed are part
    // of the line end: both in "\r\r\n" go.
    EXPECT_EQ(getPrivateProfileString("s", "B", "", path), "\rw");
}

TEST_F(ProfileFile, WritingKeepsEveryOtherLineAndWritesCp1251WithCrLf) {
    write(kIni);
    ASSERT_TRUE(writePrivateProfileString("QelDriver", "NKanal", "2", path));
    // A new key goes behind the last key of its section, ahead of the blank line, and keeps the
    // blank in its name: "driver2 =new.so".
    ASSERT_TRUE(writePrivateProfileString("qeldriver", "driver2 ", "new.so", path));
    ASSERT_TRUE(writePrivateProfileString("main", "Name", "Фон с пробелом", path));
    // No doza section exists yet, so its header and key are added at the end of the file.
    ASSERT_TRUE(writePrivateProfileString("doza", "Lim1", "10", path));
    EXPECT_EQ(read(),
              "; workstation settings\r\n"
              "[qeldriver]\r\n"
              "driver0 =sim.so[1024:0,\r\n"
              "  driver1 = other.so[512:1, \r\n"
              "NKanal=2\r\n"
              "driver2 =new.so\r\n"
              "\r\n"
              "[MAIN]\r\n"
              "KRepMin = 250\r\n"
              "Title=\"  quoted  \"\r\n"
              "Name=\xD4\xEE\xED \xF1 \xEF\xF0\xEE\xE1\xE5\xEB\xEE\xEC\r\n"
              "bad=12abc\r\n"
              "[doza]\r\n"
              "Lim1=10\r\n");
    EXPECT_EQ(getPrivateProfileString("main", "Name", "", path), "Фон с пробелом");
    EXPECT_EQ(getPrivateProfileString("qeldriver", "driver2 ", "", path), "new.so");
}

TEST_F(ProfileFile, LineBreaksInKeysAndValuesCannotInjectLines) {
    ASSERT_TRUE(
        writePrivateProfileString("doza", "Koef1", "1.5\r\n[qeldriver]\r\ncurrentdriver=9", path));
    // The carriage returns and line feeds are dropped and the rest stays on the Koef1 line. The
    // bracketed text is then part of a value and not a section header, which is why the lookup
    // below gives its default.
    EXPECT_EQ(read(), "[doza]\r\nKoef1=1.5[qeldriver]currentdriver=9\r\n");
    EXPECT_EQ(getPrivateProfileString("qeldriver", "currentdriver", "none", path), "none");
}

// A write replaces the file through a new one, so a new inode shows that the file was written.
TEST_F(ProfileFile, AKeySetToTheBytesItHoldsLeavesTheFileAlone) {
    struct Case {
        const char *what, *before, *key, *value, *after;
        bool rewritten;
    } cases[] = {
        {"the value it holds", "[s]\r\nNKanal=1\r\n", "NKanal", "1", "[s]\r\nNKanal=1\r\n", false},
        {"another value", "[s]\r\nNKanal=1\r\n", "NKanal", "2", "[s]\r\nNKanal=2\r\n", true},
        {"the value, but LF line ends", "[s]\nNKanal=1\n", "NKanal", "1", "[s]\r\nNKanal=1\r\n",
         true},
        {"the value, spelt with blanks", "[s]\r\nNKanal = 1\r\n", "NKanal", "1",
         "[s]\r\nNKanal=1\r\n", true},
    };
    // Holding the same value is not enough to skip the write: LF line ends or blanks around the
    // equals sign still lead to a rewrite with CRLF and no blanks.
    for (const Case& c : cases) {
        write(c.before);
        struct stat was {};
        ASSERT_EQ(::stat(path.c_str(), &was), 0);
        // A write that is skipped because nothing changes also counts as success.
        EXPECT_TRUE(writePrivateProfileString("s", c.key, c.value, path)) << c.what;
        struct stat is {};
        ASSERT_EQ(::stat(path.c_str(), &is), 0);
        EXPECT_EQ(is.st_ino != was.st_ino, c.rewritten) << c.what;
        EXPECT_EQ(read(), c.after) << c.what;
    }
}

TEST_F(ProfileFile, AMissingFileIsCreatedOnWrite) {
    // The folder sub is absent too, so the write has to create it before the file.
    fs::path p = dir / "sub" / "new.ini";
    ASSERT_TRUE(writePrivateProfileString("main", "KRepMax", "730", p));
    EXPECT_EQ(readFileBytes(p).value(), "[main]\r\nKRepMax=730\r\n");
}

TEST_F(ProfileFile, AFailedWriteLeavesTheOldFileReadable) {
    write(kIni);
    setWriteFaultForTesting(10);  // as a disk that fills up after 10 bytes
    EXPECT_FALSE(writePrivateProfileString("main", "KRepMin", "300", path));
    // Lifts the fault again, so that later writes are not cut short as well.
    setWriteFaultForTesting(std::nullopt);
    EXPECT_EQ(read(), kIni);
    EXPECT_EQ(getPrivateProfileInt("main", "KRepMin", 0, path), 250);
    // No temporary file is left behind.
    int files = 0;
    for (auto& e : fs::directory_iterator(dir))
        (void)e, ++files;
    EXPECT_EQ(files, 1);
}

TEST_F(ProfileFile, AnOversizedSettingsFileGivesDefaultsAndIsNeverReplaced) {
    // A settings file far beyond any real one: its keys are not read (defaults, as for a file
    // that cannot be loaded), and a write must not replace it with the one new key.
    std::string big = "[main]\r\nKRepMin=300\r\n";
    // One byte above the limit is enough. The padding forms a single comment line, so the file is
    // otherwise valid and KRepMin=300 could be read; getting 250 below shows that the size alone
    // makes it fall back to the default.
    big.resize(Profile::kMaxFileBytes + 1, ';');
    write(big);
    EXPECT_EQ(getPrivateProfileInt("main", "KRepMin", 250, path), 250);
    EXPECT_FALSE(writePrivateProfileString("main", "KRepMax", "730", path));
    std::string err;
    // Loading and saving through Profile directly must be refused too, with an error that names
    // the file.
    EXPECT_FALSE(Profile::load(path).save(path, &err));
    EXPECT_NE(err.find(path.string()), std::string::npos) << err;
    EXPECT_EQ(read(), big);
}

TEST(Profile, KeysListsASectionInFileOrder) {
    Profile p = Profile::parse("[nuklib]\r\nlib0 =a>b\r\nlib1 =c>d\r\n[x]\r\ny=1\r\n");
    // Names come back without the blank before the equals sign.
    EXPECT_EQ(p.keys("NUKLIB"), (std::vector<std::string>{"lib0", "lib1"}));
    // The key matches after trimming, and only its own line goes; the blank in "lib1 =c>d"
    // survives serialising.
    p.removeKey("nuklib", "lib0 ");
    EXPECT_EQ(p.serialize(), "[nuklib]\r\nlib1 =c>d\r\n[x]\r\ny=1\r\n");
}

}  // namespace
}  // namespace zev
