/*
 * Runs the file writer and the size-capped reader against real files in temporary folders. Writes
 * are cut short by a fault injected at a byte count and by killing a forked child, and after
 * either the target must hold one whole version. The later tests cover the cleanup of leftover
 * temporaries, which goes by the writer's pid in their names, and the reasons the reader gives for
 * refusing a path.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/atomic_file.h"
#include "support/temp_dir.h"

namespace zev {
namespace {

namespace fs = std::filesystem;

TEST(AtomicFile, AnInjectedFailureAtAnyByteKeepsTheOldFile) {
    const test::TempDir tmp{"zev_atomic"};
    const fs::path dir = tmp.path();
    fs::path p = dir / "file.txt";
    const std::string oldText = "old contents\r\n";
    const std::string newText(100, 'n');
    for (size_t k : {size_t{0}, size_t{1}, size_t{50}, size_t{99}, size_t{100}}) {
        ASSERT_TRUE(writeFileAtomic(p, oldText));
        // With a 100-byte text, 0 fails before anything is written and 100 fails once every byte
        // is out, so even a write complete in length must report failure and leave the target
        // alone.
        setWriteFaultForTesting(k);
        std::string err;
        EXPECT_FALSE(writeFileAtomic(p, newText, &err)) << k;
        EXPECT_FALSE(err.empty());
        // Cleared here because the next turn starts with a write of oldText that has to succeed.
        setWriteFaultForTesting(std::nullopt);
        EXPECT_EQ(readFileBytes(p).value(), oldText) << k;
        // One entry means file.txt alone: the failed write has removed its temporary too.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1) << k;
    }
    ASSERT_TRUE(writeFileAtomic(p, newText));
    EXPECT_EQ(readFileBytes(p).value(), newText);
}

TEST(AtomicFile, AProcessKilledWhileWritingLeavesTheOldOrTheNewFileWhole) {
    const test::TempDir tmp{"zev_atomic"};
    const fs::path dir = tmp.path();
    fs::path p = dir / "ZEV.INI";
    const std::string oldText = "[main]\r\nKRepMin=250\r\n";
    ASSERT_TRUE(writeFileAtomic(p, oldText));
    // 64 MiB, so that a kill after 30 ms is likely to land in the middle of a write.
    const std::string big(64 << 20, 'x');
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child must never leave this loop, or it would go on running the test as a second
        // copy of the parent.
        for (;;)
            writeFileAtomic(p, big);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    ::kill(child, SIGKILL);
    // Waiting for the child's end ensures that no write is still going on when the file is read.
    int status = 0;
    ::waitpid(child, &status, 0);
    auto now = readFileBytes(p);
    ASSERT_TRUE(now.has_value());
    EXPECT_TRUE(*now == oldText || *now == big) << "half-written file of " << now->size();
}

TEST(AtomicFile, AnUnwritableFolderIsReportedAsFailure) {
    std::string err;
    EXPECT_FALSE(writeFileAtomic("/nonexistent-dir/zev/file", "x", &err));
    EXPECT_NE(err.find("cannot create"), std::string::npos);
    EXPECT_FALSE(readFileBytes("/nonexistent-dir/zev/file").has_value());
}

// The pid of a process that has ended and been reaped.
long deadPid() {
    const pid_t child = ::fork();
    // _exit skips the exit handlers and stdio buffers inherited from the test process.
    if (child == 0) ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

TEST(AtomicFile, StartUpRemovesOnlyTheTemporariesOfDeadWriters) {
    const test::TempDir tmp{"zev_stale"};
    const long dead = deadPid();
    // The name is a dot, the file name, ".tmp", the pid, "_" and a number: pid 4321 with 3 gives
    // ".ZEV.INI.tmp4321_3".
    const fs::path stale = tmp.write(atomicTempName("ZEV.INI", dead, 3), "half");
    const fs::path staleToo = tmp.write(atomicTempName("Fon.ofo", dead, 0), "");
    const fs::path mine = tmp.write(atomicTempName("ZEV.INI", ::getpid(), 7), "being written");
    // Each of these misses one condition for removal: a dead writer, the temporary suffix, a
    // numeric pid or the leading dot.
    const fs::path kept[] = {
        mine,
        tmp.write("ZEV.INI", "[main]\r\n"),
        tmp.write(".ZEV.INI.tmp", "no pid"),
        tmp.write(".ZEV.INI.tmpx_1", "not a pid"),
        tmp.write("ZEV.INI.tmp" + std::to_string(dead) + "_1", "no leading dot"),
    };
    EXPECT_EQ(stale.filename().string(), ".ZEV.INI.tmp" + std::to_string(dead) + "_3");
    EXPECT_EQ(removeStaleTempFiles(tmp.path()), 2);
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_FALSE(fs::exists(staleToo));
    for (const fs::path& p : kept)
        EXPECT_TRUE(fs::exists(p)) << p;
    EXPECT_EQ(removeStaleTempFiles(tmp / "no such folder"), 0);
}

TEST(ReadFile, OnlyRegularFilesWithinTheCapAreRead) {
    const test::TempDir tmp{"zev_read"};
    const fs::path fifo = tmp / "fifo";
    // Opening a FIFO for reading normally blocks until a writer appears, so a reader that did so
    // would hang here.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path file = tmp.write("ten", "0123456789");
    struct Case {
        const char* what;
        fs::path path;
        std::size_t cap;
        ReadFailure why;
    };
    for (const Case& c : {
             Case{"a FIFO nobody writes", fifo, kDefaultReadCap, ReadFailure::NotRegular},
             Case{"an endless device", "/dev/zero", kDefaultReadCap, ReadFailure::NotRegular},
             Case{"a folder", tmp.path(), kDefaultReadCap, ReadFailure::NotRegular},
             Case{"a file over the cap", file, 9, ReadFailure::TooLarge},
             Case{"no file", tmp / "none", kDefaultReadCap, ReadFailure::Missing},
             Case{"no folder", tmp / "none/file", kDefaultReadCap, ReadFailure::Missing},
         }) {
        ReadFailure why = ReadFailure::None;
        EXPECT_FALSE(readFileBytes(c.path, c.cap, &why).has_value()) << c.what;
        EXPECT_EQ(why, c.why) << c.what;
    }
    // Starts as a failure so that the check for None proves a successful read resets it.
    ReadFailure why = ReadFailure::Missing;
    EXPECT_EQ(readFileBytes(file, 10, &why).value(), "0123456789");
    EXPECT_EQ(why, ReadFailure::None);
    // The cap is inclusive: 10 bytes pass a cap of 10, and an empty file passes a cap of 0.
    EXPECT_EQ(readFileBytes(tmp.write("empty", ""), 0).value(), "");
}

}  // namespace
}  // namespace zev
