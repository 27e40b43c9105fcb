/*
 * Checks the journal that holds a running accumulation: a text header followed by a spectrum
 * image, written by journalBytes and read back by readJournal. The helpers build a spectrum and a
 * header that agree with each other, and the tests then alter one side or damage the bytes. The
 * last three tests work on files in a temporary directory, where keepJournalAside moves a leftover
 * journal into the archive and the original must vanish only if a copy was made.
 */
#include <gtest/gtest.h>

#include "acquisition/accumulation_journal.h"
#include "platform/atomic_file.h"
#include "platform/codepage.h"
#include "spectrum/qel_file.h"
#include "spectrum/spectrum_record.h"
#include "support/temp_dir.h"

namespace zev {
namespace {

namespace fs = std::filesystem;

// A spectrum whose counts are still growing: only displayCounts hold them.
Frame_qel growing(int n) {
    Frame_qel s(n, Repers{}, 0);
    // Neighbouring channels differ (0, 919, 838, ...), so shifted or swapped channels show up in a
    // comparison. The largest product, 16382 * 7919, still fits an int.
    for (int i = 0; i < n; ++i)
        s.displayCounts[static_cast<size_t>(i)] = (i * 7919) % 1000;
    s.liveTime = 1987;
    std::tm tm{};
    tm.tm_year = 126, tm.tm_mon = 11, tm.tm_mday = 24, tm.tm_wday = 4;
    tm.tm_hour = 23, tm.tm_min = 59;
    s.stamp.setText(Mtime::format(tm));
    s.setCommentBytes("sample 12");
    return s;
}

// The live time must equal the one in growing(), since a journal whose two live times disagree is
// rejected. A test with a spectrum of another size than 1024 has to set channels itself.
AccumulationJournal header() {
    AccumulationJournal j;
    j.preset = 36000;
    j.realTime = 2000;
    j.liveTime = 1987;
    j.channels = 1024;
    j.stabilizationModel = 1;
    j.temperature = 23.5;
    j.device = "libzev_sim.so";
    return j;
}

TEST(AccumulationJournal, RoundTripKeepsTheGrowingCountsTimesAndState) {
    for (int n : {4, 1024, 16383}) {
        SCOPED_TRACE(n);
        Frame_qel s = growing(n);
        AccumulationJournal j = header();
        j.channels = n;
        const std::string bytes = journalBytes(j, s);

        AccumulationJournal back;
        // Starts at 1024 channels whatever n is, so reading has to shrink it for 4 and enlarge it
        // for 16383.
        Frame_qel r(1024, Repers{}, 0);
        ASSERT_EQ(readJournal(bytes, back, r), LoadStatus::Ok);
        EXPECT_EQ(back.preset, 36000);
        EXPECT_EQ(back.realTime, 2000u);
        EXPECT_EQ(back.liveTime, 1987u);
        EXPECT_EQ(back.channels, n);
        EXPECT_EQ(back.stabilizationModel, 1);
        EXPECT_EQ(back.temperature, 23.5);
        EXPECT_EQ(back.device, "libzev_sim.so");
        // 36000 preset less 2000 of real time; the live time of 1987 plays no part.
        EXPECT_EQ(back.remaining(), 34000);
        EXPECT_EQ(r.channelCount, n);
        EXPECT_EQ(r.displayCounts, s.displayCounts);
        // The growing counts come back in both arrays, although growing() filled only
        // displayCounts.
        EXPECT_EQ(r.measuredCounts, s.displayCounts);
        EXPECT_EQ(r.liveTime, 1987u);
        EXPECT_EQ(r.stamp.textBytes(), s.stamp.textBytes());
        EXPECT_EQ(r.commentBytes(), "sample 12");
    }
}

TEST(AccumulationJournal, ADeviceNameCannotBreakTheHeader) {
    Frame_qel s = growing(16);
    AccumulationJournal j = header();
    j.channels = 16;
    // Written as it stands, the line break would start a header line of its own, "qel=5". CR and
    // LF each become a space, hence the two spaces expected below.
    j.device = "evil\r\nqel=5";
    AccumulationJournal back;
    Frame_qel r(16, Repers{}, 0);
    ASSERT_EQ(readJournal(journalBytes(j, s), back, r), LoadStatus::Ok);
    EXPECT_EQ(back.device, "evil  qel=5");
}

TEST(AccumulationJournal, AnythingInconsistentIsABadJournal) {
    Frame_qel s = growing(64);
    AccumulationJournal j = header();
    j.channels = 64;
    const std::string good = journalBytes(j, s);
    // Changes the first match only. The text must occur in the good journal, because replace()
    // throws when find() returns npos.
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string b = good;
        b.replace(b.find(from), from.size(), to);
        return b;
    };
    struct Case {
        const char* why;
        std::string bytes;
    };
    // Each case spoils one thing in an otherwise good journal or offers bytes that are none. The
    // edits of live time and channel count keep the length, so only the disagreement with the
    // image can give them away.
    const Case cases[] = {
        {"empty", ""},
        {"another file", "64\r\n1024\r\n"},
        {"truncated image", good.substr(0, good.size() - 10)},
        {"trailing bytes", good + "x"},
        {"live time disagrees", replaced("live=1987", "live=1986")},
        {"channel count disagrees", replaced("channels=64", "channels=65")},
        {"no preset", replaced("preset=36000\r\n", "")},
        {"negative real time", replaced("real=2000", "real=-1")},
        {"header never ends",
         std::string(AccumulationJournal::kMagic) + "\r\n" + std::string(200, 'a') + "\r\n"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.why);
        AccumulationJournal back;
        Frame_qel r(1024, Repers{}, 0);
        // Any status but Ok will do; which one is left open.
        EXPECT_NE(readJournal(k.bytes, back, r), LoadStatus::Ok);
    }
}

TEST(AccumulationJournal, KeptAsideAsTheNextFreeSpectrumFileOfTheArchive) {
    test::TempDir dir;
    const fs::path journal = dir.path() / "NAKOP.JRN";
    const fs::path arch = dir.path() / "ARCH";
    Frame_qel s = growing(32);
    AccumulationJournal j = header();
    j.channels = 32;
    ASSERT_TRUE(writeFileAtomic(journal, journalBytes(j, s)));
    fs::create_directories(arch);
    // Takes number 001, so the journal has to go to 002 and leave these bytes alone.
    test::writeBytes(arch / "NAKOP001.QEL", "taken");

    Frame_qel scratch(32, Repers{}, 0);
    const auto kept = keepJournalAside(journal, arch, scratch);
    ASSERT_TRUE(kept);
    EXPECT_EQ(*kept, arch / "NAKOP002.QEL");
    EXPECT_FALSE(fs::exists(journal));
    EXPECT_EQ(*readFileBytes(arch / "NAKOP001.QEL"), "taken");
    // The kept file must load as an ordinary spectrum, with the journal's counts as its measured
    // ones.
    const Result<Frame_qel> rRead = loadQelFile(*kept, Frame_qel(1024, Repers{}, 0));
    ASSERT_TRUE(rRead.ok());
    const Frame_qel& r = *rRead;
    EXPECT_EQ(r.measuredCounts, s.displayCounts);
    EXPECT_EQ(r.liveTime, 1987u);
}

TEST(AccumulationJournal, AnUnreadableJournalIsKeptByteForByte) {
    test::TempDir dir;
    const fs::path journal = dir.path() / "NAKOP.JRN";
    test::writeBytes(journal, "half a journal");
    Frame_qel scratch(32, Repers{}, 0);
    // ARCH does not exist yet, so the call has to create it. Bytes that don't parse keep the JRN
    // extension instead of passing for a spectrum.
    const auto kept = keepJournalAside(journal, dir.path() / "ARCH", scratch);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->filename(), "NAKOP001.JRN");
    EXPECT_EQ(*readFileBytes(*kept), "half a journal");
    EXPECT_FALSE(fs::exists(journal));
}

TEST(AccumulationJournal, AJournalThatCannotBeCopiedStaysWhereItIs) {
    test::TempDir dir;
    const fs::path journal = dir.path() / "NAKOP.JRN";
    test::writeBytes(journal, "data");
    // The archive is a file, so nothing can be written into it.
    test::writeBytes(dir.path() / "ARCH", "");
    Frame_qel scratch(32, Repers{}, 0);
    std::string why;
    EXPECT_FALSE(keepJournalAside(journal, dir.path() / "ARCH", scratch, &why));
    EXPECT_FALSE(why.empty());
    // The failed copy must leave the only record of the accumulation untouched.
    EXPECT_EQ(*readFileBytes(journal), "data");
}

}  // namespace
}  // namespace zev
