/*
 * Checks the protocol on disk: how its names are derived, how its text is converted, and how the
 * working file is started and extended. protocolNames turns an archive folder and a spectrum title
 * into the paths used by the other calls; startProtocolFile must run before entries are appended,
 * as it backs up and empties the old file. Failures are provoked with a write fault or a folder in
 * the file's place, and each must give a message and leave the earlier contents alone.
 */
#include <gtest/gtest.h>

#include "platform/atomic_file.h"
#include "protocol/protocol_file.h"
#include "support/scripted_interaction.h"
#include "support/test_workspace.h"

namespace zev {
namespace {

using test::ScriptedInteraction;
using test::TestWorkspace;

TEST(ProtocolNames, FollowTheSignalTitle) {
    const std::filesystem::path A = "/arch";
    struct Case {
        const char* title;
        const char* copy;
        const char* image;
    } cases[] = {
        {"OBR12.QEL - Сигнал", "OBR12.TXT", "OBR12.DIB"},
        {"Сигнал", "ZEV_PROT.TXT", "ZEV_PROT.DIB"},  // never saved
        {"Проба 7.QEL - Сигнал", "Проба 7.TXT", "Проба 7.DIB"},
        // A title is joined with A only by its name part.
        {"../../etc/passwd.QEL", "ZEV_PROT.TXT", "ZEV_PROT.DIB"},
        {"../etc/passwd", "ZEV_PROT.TXT", "ZEV_PROT.DIB"},
        {"etc/passwd.QEL", "passwd.TXT", "passwd.DIB"},
        {"C:\\ZEV\\ARCH\\S1.QEL", "S1.TXT", "S1.DIB"},
        {".QEL", "ZEV_PROT.TXT", "ZEV_PROT.DIB"},
        {"../.QEL", "ZEV_PROT.TXT", "ZEV_PROT.DIB"},
    };
    // The stem of the title's name part becomes the stem of both names: "C:\ZEV\ARCH\S1.QEL" gives
    // S1.TXT and S1.DIB. A title that begins with a dot or has no extension falls back to
    // ZEV_PROT.
    for (const auto& c : cases) {
        const ProtocolNames n = protocolNames(A, c.title);
        EXPECT_EQ(n.copyName, c.copy) << c.title;
        EXPECT_EQ(n.copyPath, A / c.copy) << c.title;
        EXPECT_EQ(n.windowTitle, std::string("Протокол-") + c.copy) << c.title;
        EXPECT_EQ(n.imageName, c.image) << c.title;
        // The parent must be exactly A, so no folder named in a title may show up in the image
        // path.
        EXPECT_EQ(n.imagePath.parent_path(), A) << c.title;
        // The working file has one name whatever the title, so a session can go on with it when
        // the spectrum is renamed.
        EXPECT_EQ(n.workingFile, A / "ZEV_PROT.TXT");
    }
}

TEST(ProtocolFile, ArchiveDirectoryComesFromTheSettingsEveryTime) {
    TestWorkspace ws;
    EXPECT_EQ(archiveDirectory(ws.paths), ws.paths.defaultArchDir);
    // The same ws.paths gives another folder once the setting is written, so the answer cannot be
    // kept from the first call. The C:\ZEV part of the setting is mapped to the workspace, which
    // makes DATA a folder inside it.
    ws.write("ZEV.INI", "[qeldir]\r\nArchDir=C:\\ZEV\\DATA\r\n");
    EXPECT_EQ(archiveDirectory(ws.paths), ws.dir() / "DATA");
}

TEST(ProtocolFile, TextAndBytesConvert) {
    const std::string bytes = protocolFileBytes("Проба\n№ 1\n");
    // Each letter becomes one CP1251 byte, "№" becomes B9, and each LF becomes CR LF; protocolText
    // undoes both steps.
    EXPECT_EQ(bytes, "\xCF\xF0\xEE\xE1\xE0\r\n\xB9 1\r\n");
    EXPECT_EQ(protocolText(bytes), "Проба\n№ 1\n");
}

TEST(ProtocolFile, AUtf8CopyIsKnownByItsNameAndEndsWithALineBreak) {
    // A final line break is added if the text lacks one and is not doubled if it has one.
    EXPECT_EQ(protocolUtf8Bytes("Проба\n№ 1"), "Проба\n№ 1\n");
    EXPECT_EQ(protocolUtf8Bytes("Проба\n"), "Проба\n");
    // The ending .utf8.txt is matched in either case and needs a name before it, so ".utf8.txt"
    // alone does not count. The first element spells out std::pair because the type of the list is
    // deduced from it.
    for (const auto& [name, utf8] : {std::pair{"day.utf8.txt", true},
                                     {"DAY.UTF8.TXT", true},
                                     {"day.TXT", false},
                                     {".utf8.txt", false},
                                     {"utf8.txt", false}})
        EXPECT_EQ(isUtf8ExportName(name), utf8) << name;
}

TEST(ProtocolFile, StartKeepsTheLastSessionsProtocolAsBak) {
    TestWorkspace ws;
    const ProtocolNames n = protocolNames(ws.dir() / "ARCH", "Сигнал");
    ScriptedInteraction ui;
    // No file and no archive folder yet: both are made.
    ASSERT_TRUE(startProtocolFile(n, ui));
    // A fresh working file is not empty: it holds two line breaks, and a file with no more than
    // these counts as having no entry.
    EXPECT_EQ(ws.read(n.workingFile), "\r\n\r\n");
    EXPECT_FALSE(std::filesystem::exists(n.archiveDir / "ZEV_PROT.BAK"));
    // An empty protocol is not worth a backup; one with an entry is.
    ASSERT_TRUE(startProtocolFile(n, ui));
    EXPECT_FALSE(std::filesystem::exists(n.archiveDir / "ZEV_PROT.BAK"));
    ws.write("ARCH/ZEV_PROT.TXT", "\r\n\r\nentry one\r\n");
    ASSERT_TRUE(startProtocolFile(n, ui));
    EXPECT_EQ(ws.read(n.archiveDir / "ZEV_PROT.BAK"), "\r\n\r\nentry one\r\n");
    EXPECT_EQ(ws.read(n.workingFile), "\r\n\r\n");
    EXPECT_EQ(ui.messageCount(), 0);
}

TEST(ProtocolFile, AppendedEntriesFollowEachOther) {
    TestWorkspace ws;
    const ProtocolNames n = protocolNames(ws.dir() / "ARCH", "S.QEL");
    ScriptedInteraction ui;
    ASSERT_TRUE(startProtocolFile(n, ui));
    // With nullopt the entry goes after what the file already holds; a string, as in the last
    // call, replaces those contents first.
    ASSERT_TRUE(appendProtocolEntry(n.workingFile, std::nullopt, "первая\n", ui));
    ASSERT_TRUE(appendProtocolEntry(n.workingFile, std::nullopt, "вторая\n", ui));
    EXPECT_EQ(protocolText(ws.read(n.workingFile)), "\n\nпервая\nвторая\n");
    // The text of the window (edited by the user) is what the next entry follows.
    ASSERT_TRUE(appendProtocolEntry(n.workingFile, std::string("правка\n"), "третья\n", ui));
    EXPECT_EQ(protocolText(ws.read(n.workingFile)), "правка\nтретья\n");
}

TEST(ProtocolFile, AFailedAppendSaysSoAndKeepsTheFile) {
    TestWorkspace ws;
    const ProtocolNames n = protocolNames(ws.dir() / "ARCH", "S.QEL");
    ScriptedInteraction ui;
    ASSERT_TRUE(startProtocolFile(n, ui));
    ASSERT_TRUE(appendProtocolEntry(n.workingFile, std::nullopt, "первая\n", ui));
    // Taken after the first entry, so that the comparison at the end covers real contents and not
    // just the blank start.
    const std::string before = ws.read(n.workingFile);
    setWriteFaultForTesting(3);
    ui.expectMessage(Answer::Ok);
    EXPECT_FALSE(appendProtocolEntry(n.workingFile, std::string("x\n"), "вторая\n", ui));
    // The fault is cleared straight after the call, before an ASSERT can leave the test with it
    // still set.
    setWriteFaultForTesting(std::nullopt);
    ASSERT_EQ(ui.messageCount(), 1);
    EXPECT_EQ(ui.messages()[0].text,
              "Невозможна запись в файл протокола\n" + n.workingFile.string());
    EXPECT_EQ(ui.messages()[0].caption, "Ошибка записи файла");
    EXPECT_EQ(ui.messages()[0].icon, Icon::Exclamation);
    // Neither the window text "x" nor the new entry has reached the file: an append succeeds as a
    // whole or changes nothing.
    EXPECT_EQ(ws.read(n.workingFile), before);
}

TEST(ProtocolFile, AProtocolThatCannotBeBackedUpIsNotEmptied) {
    TestWorkspace ws;
    const ProtocolNames n = protocolNames(ws.dir() / "ARCH", "S.QEL");
    ws.write("ARCH/ZEV_PROT.TXT", "old entry\r\n");
    ScriptedInteraction ui;
    setWriteFaultForTesting(0);
    ui.expectMessage(Answer::Ok);
    EXPECT_FALSE(startProtocolFile(n, ui));
    setWriteFaultForTesting(std::nullopt);
    EXPECT_EQ(ws.read(n.workingFile), "old entry\r\n");
    // The message names the .BAK file, since the backup is written before the working file is
    // emptied and its failure stops the start there.
    EXPECT_EQ(ui.messages().at(0).text,
              "Невозможна запись в файл протокола\n" + (n.archiveDir / "ZEV_PROT.BAK").string());
}

TEST(ProtocolFile, AWorkingFileThatCannotBeReadIsLeftAlone) {
    TestWorkspace ws;
    const ProtocolNames n = protocolNames(ws.dir() / "ARCH", "S.QEL");
    // The inner folder keeps the directory from being empty, so a plain remove could not clear it
    // out of the way.
    std::filesystem::create_directories(n.workingFile / "inside");  // a folder in its place
    ScriptedInteraction ui;
    ui.expectMessage();
    EXPECT_FALSE(startProtocolFile(n, ui));
    EXPECT_TRUE(std::filesystem::exists(n.workingFile / "inside"));
    EXPECT_EQ(ui.messages()[0].text,
              "Невозможна запись в файл протокола\n" + n.workingFile.string());
}

}  // namespace
}  // namespace zev
