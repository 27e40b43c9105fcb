/*
 * Checks the journal that holds unsaved protocol text. Its bytes carry a signature line, the time
 * of saving, the length of the text and the text itself, and the reader refuses whatever does not
 * fit that form exactly. ProtocolJournalKeeper writes and removes the file as the text changes or
 * is saved, and keepProtocolJournalAside moves a journal that is not wanted back into the archive.
 */
#include "protocol/protocol_journal.h"

#include <gtest/gtest.h>

#include "platform/atomic_file.h"
#include "platform/codepage.h"
#include "support/temp_dir.h"

namespace zev {
namespace {

namespace fs = std::filesystem;

TEST(ProtocolJournal, RoundTripKeepsTheTextByteForByte) {
    const ProtocolJournal j{1700000000, "Образец 7\nмасса 0,25 кг\u00a0\n\n"};
    const auto back = readProtocolJournal(protocolJournalBytes(j));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->savedAt, j.savedAt);
    EXPECT_EQ(back->text, j.text);
}

TEST(ProtocolJournal, AnythingButAWholeJournalIsRefused) {
    // The text is three bytes long, so cutting one off or adding "d" contradicts the stored
    // length. The last case has valid fields in the wrong order.
    const std::string good = protocolJournalBytes({5, "abc"});
    for (const std::string& bad :
         {std::string(), std::string("ZEV_PROT"), good.substr(0, good.size() - 1), good + "d",
          std::string("ZEV-PROTOCOL-JOURNAL 1\r\nsaved=x\r\ntext=3\r\nabc"),
          std::string("ZEV-PROTOCOL-JOURNAL 1\r\nsaved=5\r\ntext=-3\r\nabc"),
          std::string("ZEV-PROTOCOL-JOURNAL 1\r\ntext=3\r\nsaved=5\r\nabc")}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(readProtocolJournal(bad));
    }
}

TEST(ProtocolJournal, TheKeeperWritesChangedTextAndRemovesTheJournalWhenSaved) {
    test::TempDir dir;
    const fs::path file = dir.path() / "ZEV_PROT.JRN";
    ProtocolJournalKeeper keeper(file);
    // The first argument says whether the text has unsaved changes; without them no journal is
    // made, whatever the text.
    keeper.update(false, "typed", 1);
    EXPECT_FALSE(fs::exists(file));
    keeper.update(true, "typed", 2);
    ASSERT_TRUE(fs::exists(file));
    EXPECT_EQ(readProtocolJournal(*readFileBytes(file))->text, "typed");
    // The same text is not written again.
    test::writeBytes(file, "marker");
    keeper.update(true, "typed", 3);
    EXPECT_EQ(test::readBytes(file), "marker");
    keeper.update(true, "typed more", 4);
    EXPECT_EQ(readProtocolJournal(*readFileBytes(file))->savedAt, 4);
    keeper.update(false, "typed more", 5);
    EXPECT_FALSE(fs::exists(file));
}

TEST(ProtocolJournal, KeptAsideAsAProtocolFileOfTheArchive) {
    test::TempDir dir;
    const fs::path file = dir.path() / "ZEV_PROT.JRN";
    const fs::path arch = dir.path() / "ARCH";
    test::writeBytes(file, protocolJournalBytes({7, "Проба\nвторая строка\n"}));
    const auto kept = keepProtocolJournalAside(file, arch);
    ASSERT_TRUE(kept);
    EXPECT_EQ(*kept, arch / "PROT001.TXT");
    // A journal keeps UTF-8 with plain LF; the file set aside gets the CP1251 bytes and CR LF of a
    // protocol.
    EXPECT_EQ(test::readBytes(*kept), utf8ToCp1251("Проба\r\nвторая строка\r\n"));
    EXPECT_FALSE(fs::exists(file));

    test::writeBytes(file, "half");
    const auto unreadable = keepProtocolJournalAside(file, arch);
    ASSERT_TRUE(unreadable);
    // A journal that cannot be read is kept byte for byte under its own extension. The number is
    // 001 again, although PROT001.TXT exists.
    EXPECT_EQ(*unreadable, arch / "PROT001.JRN");
    EXPECT_EQ(test::readBytes(*unreadable), "half");
}

}  // namespace
}  // namespace zev
