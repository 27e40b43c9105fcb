/*
 * Tests the cache of file readings, and the parsed profiles and existence checks that go with it,
 * by changing files on disk between reads. Outside a FileReadingScope a change must show at the
 * next read. Inside one, the first reading stands until the scope ends or this process writes the
 * file through writeFileAtomic. Changes are made both that way and behind the cache's back, and
 * tables of steps run in order, each starting from the file the last one left.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/file_cache.h"
#include "platform/profile.h"
#include "support/temp_dir.h"

namespace zev {
namespace {

namespace fs = std::filesystem;

// Readings are kept at once here; the moment a file must stand still is the subject of no test,
// since it depends on the clock.
class FileCache : public ::testing::Test {
  protected:
    void SetUp() override {
        setFileSettleSecondsForTesting(-1e9);
        // Readings are kept for the whole process, so one left by an earlier test could otherwise
        // answer here.
        forgetFileReadings();
    }
    void TearDown() override {
        // The settle time is process-wide too and would carry over into tests outside this
        // fixture.
        setFileSettleSecondsForTesting(2.0);
        forgetFileReadings();
    }
    const test::TempDir tmp{"zev_file_cache"};
};

// Stands in for another program: it truncates and refills the same file without going through
// writeFileAtomic, so the cache gets no word of it. The stream closes on return, so the bytes are
// out before the next read.
void writeInPlace(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

TEST_F(FileCache, AnUnchangedFileIsReadOnceAndItsBytesShared) {
    const fs::path p = tmp.write("ZEV.INI", "[main]\r\nKRepMin=700\r\n");
    const auto a = readFileShared(p);
    const auto b = readFileShared(p);
    ASSERT_TRUE(a);
    EXPECT_EQ(*a, "[main]\r\nKRepMin=700\r\n");
    // Equal pointers, not just equal text, show that the second call handed out the first reading.
    EXPECT_EQ(a.get(), b.get());
}

TEST_F(FileCache, EveryChangeOnDiskIsSeenAtTheNextRead) {
    const fs::path p = tmp.write("AKPROB.REP", "1\r\n1\r\n5\r\n");
    ASSERT_EQ(*readFileShared(p), "1\r\n1\r\n5\r\n");
    struct Step {
        const char* what;
        std::function<void()> change;
        std::optional<std::string> expected;
    } steps[] = {
        {"written by this process", [&] { writeFileAtomic(p, "1\r\n1\r\n6\r\n"); },
         "1\r\n1\r\n6\r\n"},
        {"rewritten in place by another writer, longer",
         [&] { writeInPlace(p, "1\r\n1\r\n7.5\r\n"); }, "1\r\n1\r\n7.5\r\n"},
        {"replaced by another file",
         [&] {
             // The rename puts a different file under the old name, so the cache can't rely on the
             // one it first read.
             const fs::path other = tmp.write("other", "2\r\n");
             fs::rename(other, p);
         },
         "2\r\n"},
        {"removed", [&] { fs::remove(p); }, std::nullopt},
        {"made again", [&] { tmp.write("AKPROB.REP", "3\r\n"); }, "3\r\n"},
    };
    for (const Step& s : steps) {
        s.change();
        const auto got = readFileShared(p);
        if (s.expected) {
            ASSERT_TRUE(got) << s.what;
            EXPECT_EQ(*got, *s.expected) << s.what;
        } else {
            // A kept reading must not outlive its file: the result is null, not the last known
            // bytes.
            EXPECT_FALSE(got) << s.what;
        }
    }
}

TEST_F(FileCache, AFolderAndAMissingFileAreUnreadable) {
    // Only regular files are read: a folder, like a FIFO or a device, is no settings file.
    ReadFailure why = ReadFailure::None;
    EXPECT_FALSE(readFileShared(tmp.path(), kDefaultReadCap, &why));
    EXPECT_EQ(why, ReadFailure::NotRegular);
    EXPECT_FALSE(readFileBytes(tmp.path()));
    EXPECT_FALSE(readFileShared(tmp / "missing", kDefaultReadCap, &why));
    EXPECT_EQ(why, ReadFailure::Missing);
    EXPECT_FALSE(readFileBytes(tmp / "missing"));
    // A kept reading is not handed to a reader whose cap it exceeds.
    const fs::path ini = tmp.write("ZEV.INI", std::string(100, ';'));
    // This keeps a reading of 100 bytes under the default cap, so the refusal at 99 below is made
    // with the bytes already in memory.
    ASSERT_TRUE(readFileShared(ini));
    EXPECT_FALSE(readFileShared(ini, 99, &why));
    EXPECT_EQ(why, ReadFailure::TooLarge);
}

TEST_F(FileCache, SettingsWrittenKeyByKeyAreReadBackEachTime) {
    const fs::path ini = tmp.write("ZEV.INI", "[Filtr]\r\nNFiltr=0\r\n");
    for (int v = 1; v <= 5; ++v) {
        // The values 1 to 5 have one digit each, so a new value need not change the file's length.
        ASSERT_TRUE(writePrivateProfileString("Filtr", "NFiltr", std::to_string(v), ini));
        EXPECT_EQ(getPrivateProfileInt("Filtr", "NFiltr", -1, ini), v);
    }
}

TEST_F(FileCache, AParsedProfileIsSharedWhileItsFileIsUnchangedAndNoLonger) {
    const fs::path ini = tmp.write("AKPROB.INI", "[KilTime]\r\nKil=1\r\n");
    const auto a = Profile::loadShared(ini);
    // While a holds the first profile, its address can't be reused, so equal pointers mean the
    // same object.
    EXPECT_EQ(a.get(), Profile::loadShared(ini).get());
    EXPECT_EQ(a->getInt("KilTime", "Kil", -1), 1);
    struct Step {
        const char* what;
        std::function<void()> change;
        int expected;
    } steps[] = {
        {"rewritten in place by another writer",
         [&] { writeInPlace(ini, "[KilTime]\r\nKil=2\r\n"); }, 2},
        {"written key by key", [&] { writePrivateProfileString("KilTime", "Kil", "3", ini); }, 3},
        {"removed", [&] { fs::remove(ini); }, -1},
        {"made again", [&] { tmp.write("AKPROB.INI", "[KilTime]\r\nKil=4\r\n"); }, 4},
    };
    // Both ways of reading a key must agree after each step. With the file removed, loadShared
    // still returns a profile that can be asked, and the key falls back to the default of -1.
    for (const Step& s : steps) {
        s.change();
        EXPECT_EQ(Profile::loadShared(ini)->getInt("KilTime", "Kil", -1), s.expected) << s.what;
        EXPECT_EQ(getPrivateProfileInt("KilTime", "Kil", -1, ini), s.expected) << s.what;
    }
    // The first reading is untouched by what came after.
    EXPECT_EQ(a->getInt("KilTime", "Kil", -1), 1);
}

TEST_F(FileCache, InsideAScopeAFileIsCheckedOnceAndWhatThisProcessWritesAtOnce) {
    const fs::path p = tmp.write("AKPROB.REP", "1\r\n1\r\n5\r\n");
    {
        // From here the first reading of p is the one this thread gets, whatever others write to
        // the file.
        const FileReadingScope scope;
        const auto first = readFileShared(p);
        ASSERT_TRUE(first);
        writeInPlace(p, "1\r\n1\r\n6\r\n");
        // Another program's change waits for the next scope...
        EXPECT_EQ(readFileShared(p).get(), first.get());
        {
            const FileReadingScope inner;
            // A nested scope joins the outer one and does not check the file afresh.
            EXPECT_EQ(*readFileShared(p), "1\r\n1\r\n5\r\n");
        }
        // The end of the inner scope must not end the outer one, so the old bytes still stand.
        EXPECT_EQ(*readFileShared(p), "1\r\n1\r\n5\r\n");
        // ...a cap still refuses the kept reading...
        ReadFailure why = ReadFailure::None;
        // The kept reading is 9 bytes long, over the cap of 3.
        EXPECT_FALSE(readFileShared(p, 3, &why));
        EXPECT_EQ(why, ReadFailure::TooLarge);
        // ...and a file this process writes is read again at once.
        writeFileAtomic(p, "1\r\n1\r\n7\r\n");
        EXPECT_EQ(*readFileShared(p), "1\r\n1\r\n7\r\n");
        // The reading taken after our own write is now the one the scope holds, so this outside
        // change stays hidden until the scope ends.
        writeInPlace(p, "1\r\n1\r\n8\r\n");
        EXPECT_EQ(*readFileShared(p), "1\r\n1\r\n7\r\n");
    }
    EXPECT_EQ(*readFileShared(p), "1\r\n1\r\n8\r\n");
    // Another thread's scope is its own: it sees the file as it is now.
    const FileReadingScope scope;
    // Gives this thread's scope a reading of the 8 first; without it, the other thread's 9 would
    // prove nothing about separate scopes.
    ASSERT_EQ(*readFileShared(p), "1\r\n1\r\n8\r\n");
    writeInPlace(p, "1\r\n1\r\n9\r\n");
    std::string seen;
    // The join comes before seen is compared, as the thread fills it by reference.
    std::thread([&] { seen = *readFileShared(p); }).join();
    EXPECT_EQ(seen, "1\r\n1\r\n9\r\n");
}

TEST_F(FileCache, AnotherProgramsChangeBetweenScopesIsSeenByTheNextHoweverItIsMade) {
    // Scopes one after another, as a batch runs them, with the file changed by another writer
    // between two of them; unchanged scopes between the changes take the kept reading. The
    // file is read by its full name, and by a name relative to the working folder as zev-cli's
    // arguments give it.
    const fs::path before = fs::current_path();
    for (const bool relative : {false, true}) {
        SCOPED_TRACE(relative ? "relative name" : "full name");
        // The second round must not start with readings kept by the first.
        forgetFileReadings();
        // Removes the hard link of the first round, since creating it again under an existing name
        // would fail.
        fs::remove_all(tmp / "elsewhere");
        const fs::path p = tmp.write("AKPROB.REP", "1\r\n1\r\n5\r\n");
        fs::create_directory(tmp / "elsewhere");
        // Changes go through p, which keeps its full name, while reads use the relative one. The
        // working folder belongs to the whole process, so it is put back at the end of the round.
        if (relative) fs::current_path(tmp.path());
        const fs::path read = relative ? fs::path("AKPROB.REP") : p;
        // Each call opens and closes a scope of its own, as one file of a batch would. The bytes
        // are copied out, and a missing file becomes nullopt so that it can be compared with a
        // step's expected value.
        const auto inScope = [&] {
            const FileReadingScope scope;
            const auto bytes = readFileShared(read);
            return bytes ? std::optional<std::string>(*bytes) : std::nullopt;
        };
        // The texts ending in 7.5 and 7.6 are both 11 bytes long, so size alone can't reveal the
        // second change.
        struct Step {
            const char* what;
            std::function<void()> change;
            std::optional<std::string> expected;
        } steps[] = {
            {"rewritten in place, longer", [&] { writeInPlace(p, "1\r\n1\r\n7.5\r\n"); },
             "1\r\n1\r\n7.5\r\n"},
            {"rewritten in place, as long", [&] { writeInPlace(p, "1\r\n1\r\n7.6\r\n"); },
             "1\r\n1\r\n7.6\r\n"},
            {"replaced by another file",
             [&] {
                 const fs::path other = tmp.write("other", "2\r\n");
                 fs::rename(other, p);
             },
             "2\r\n"},
            {"written through another of its names",
             [&] {
                 // The write goes through a name in another folder, so watching p's own folder for
                 // changes to its entries would not be enough to notice it.
                 fs::create_hard_link(p, tmp / "elsewhere" / "link");
                 writeInPlace(tmp / "elsewhere" / "link", "3\r\n");
             },
             "3\r\n"},
            {"removed", [&] { fs::remove(p); }, std::nullopt},
            {"made again", [&] { tmp.write("AKPROB.REP", "4\r\n"); }, "4\r\n"},
            {"its folder's other files changed", [&] { tmp.write("ZEV.INI", "x"); }, "4\r\n"},
        };
        ASSERT_EQ(inScope(), "1\r\n1\r\n5\r\n");
        for (const Step& s : steps) {
            // Four unchanged scopes in a row let the cache settle on its kept reading before the
            // change, which is when a stale answer would show.
            for (int i = 0; i < 2; ++i)
                ASSERT_EQ(inScope(), inScope()) << s.what;
            s.change();
            EXPECT_EQ(inScope(), s.expected) << s.what;
        }
        fs::current_path(before);
    }
}

TEST_F(FileCache, AMissingFileIsSeenByTheNextScopeOnceItIsThere) {
    // As a batch asks for the default background before every file: missing, then made in
    // every way, removed again; and one in a folder that is not there yet.
    const fs::path p = tmp / "FON" / "DEF_FON.QEL";
    const fs::path deeper = tmp / "new" / "DEF_FON.QEL";
    fs::create_directory(tmp / "FON");
    // Asks about existence, not content, so a folder under the name counts as there, as one of the
    // steps expects.
    const auto inScope = [](const fs::path& path) {
        const FileReadingScope scope;
        return pathExists(path);
    };
    struct Step {
        const char* what;
        std::function<void()> change;
        bool expected;
    } steps[] = {
        {"written", [&] { writeInPlace(p, "x"); }, true},
        {"removed", [&] { fs::remove(p); }, false},
        {"renamed to its name",
         [&] {
             const fs::path other = tmp.write("FON/other", "y");
             fs::rename(other, p);
         },
         true},
        {"removed again", [&] { fs::remove(p); }, false},
        {"a folder of its name", [&] { fs::create_directory(p); }, true},
        {"the folder removed", [&] { fs::remove(p); }, false},
        {"another file of the folder", [&] { tmp.write("FON/ZEV.INI", "z"); }, false},
    };
    // Carries the expected answer from one step to the next, as the state before a change is what
    // the previous step left.
    bool there = false;
    for (const Step& s : steps) {
        // Asking twice gives the cache a chance to keep the answer, including "missing", before
        // the change has to overturn it.
        for (int i = 0; i < 2; ++i)
            ASSERT_EQ(inScope(p), there) << "before: " << s.what;
        s.change();
        there = s.expected;
        EXPECT_EQ(inScope(p), there) << s.what;
    }
    // Here even the parent folder is missing. Folder and file are then made with no question in
    // between, so the next scope must notice both at once.
    EXPECT_FALSE(inScope(deeper));
    EXPECT_FALSE(inScope(deeper));
    fs::create_directory(tmp / "new");
    writeInPlace(deeper, "x");
    EXPECT_TRUE(inScope(deeper));
}

TEST_F(FileCache, ManyThreadsReadingAndOneWritingAlwaysGetAWholeVersion) {
    // Every version is 3000 copies of one letter, so a mix of two versions shows as a second
    // letter and a cut one as a shorter length.
    const fs::path p = tmp.write("ZEV.INI", std::string(3000, 'a'));
    std::vector<std::thread> readers;
    std::atomic<bool> torn{false};
    for (int t = 0; t < 4; ++t)
        readers.emplace_back([&] {
            for (int i = 0; i < 300; ++i) {
                const auto b = readFileShared(p);
                // The order matters: null is ruled out before the size is read, and the size
                // before the first letter is used. A missing file counts as torn, since replacing
                // it must leave no moment without one.
                if (!b || b->size() != 3000 || b->find_first_not_of((*b)[0]) != std::string::npos)
                    torn = true;
            }
        });
    // Ten versions, b to k, replace the file while the four readers run.
    for (char c = 'b'; c <= 'k'; ++c)
        writeFileAtomic(p, std::string(3000, c));
    // The readers use p and torn by reference, so they must end before the result is checked and
    // the locals go.
    for (std::thread& t : readers)
        t.join();
    EXPECT_FALSE(torn);
    // After the last write, no earlier version may remain in the cache.
    EXPECT_EQ(*readFileShared(p), std::string(3000, 'k'));
}

}  // namespace
}  // namespace zev
