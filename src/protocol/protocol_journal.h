#pragma once
// The journal of the protocol window's unsaved text. While the text has changes that are not
// saved, the window writes it (atomically, replacing the previous journal) into one file of the
// workspace every journal period; saving the text, or dropping its changes, removes it. A
// journal found at the next start is text a crash took away, offered back to the user.
//
// The file: "ZEV-PROTOCOL-JOURNAL 1", "saved=<calendar time>", "text=<bytes>" (CR LF each), then
// exactly that many bytes of the text, UTF-8 with "\n".
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zev {

struct Paths;

struct ProtocolJournal {
    static constexpr std::string_view kMagic = "ZEV-PROTOCOL-JOURNAL 1";
    std::time_t savedAt = 0;
    std::string text;
};

// The protocol journal of the workspace.
std::filesystem::path protocolJournalPath(const Paths& paths);

std::string protocolJournalBytes(const ProtocolJournal& journal);
// std::nullopt for anything that is not a whole journal.
std::optional<ProtocolJournal> readProtocolJournal(std::string_view bytes);

// Keeps a journal the user did not take back as a protocol file of `archiveDir`
// ("PROTnnn.TXT", CP1251 with CR LF; a journal that cannot be read: its bytes as "PROTnnn.JRN")
// and removes the journal once the copy is on disk. The path written, or std::nullopt with the
// journal untouched.
std::optional<std::filesystem::path> keepProtocolJournalAside(
    const std::filesystem::path& journalFile, const std::filesystem::path& archiveDir,
    std::string* error = nullptr);

// Keeps the journal up to date with the editor: update() is called every journal period and
// when the text's modified state changes.
class ProtocolJournalKeeper {
  public:
    explicit ProtocolJournalKeeper(std::filesystem::path file) : file_(std::move(file)) {}
    // Modified: the text is journaled unless it is the text journaled last. Not modified: the
    // journal is removed (also one taken back at start, once its text is saved).
    void update(bool modified, std::string_view text, std::time_t now);
    const std::filesystem::path& file() const { return file_; }

  private:
    std::filesystem::path file_;
    std::optional<std::string> journaled_;
};

}  // namespace zev
