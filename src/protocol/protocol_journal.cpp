/*
 * Stores the unsaved protocol text in a journal file with its time and byte length, reads it back,
 * and can move it into the archive as a file of its own. Writer and reader depend on the same
 * field order: magic, time, length, text. ProtocolJournalKeeper remembers the text last written,
 * so calls with unchanged text cause no new write.
 */
#include "protocol/protocol_journal.h"

#include <charconv>
#include <system_error>

#include "platform/atomic_file.h"
#include "platform/paths.h"
#include "protocol/protocol_file.h"

namespace zev {

namespace fs = std::filesystem;

namespace {

// "key=" at the start of `rest` up to its CR LF; the value, and `rest` moved past the line.
std::optional<std::string_view> field(std::string_view& rest, std::string_view key) {
    // With key "text" and rest "text=5\r\nhello", eol is 6, the value is the 6 - 4 - 1 = 1 byte
    // "5", and rest becomes "hello". On a mismatch rest stays where it was. Keys hold no CR LF, so
    // a matched "=" lies before eol and the length cannot wrap.
    const auto eol = rest.find("\r\n");
    if (eol == std::string_view::npos || rest.substr(0, key.size()) != key ||
        rest.substr(key.size(), 1) != "=")
        return std::nullopt;
    const std::string_view value = rest.substr(key.size() + 1, eol - key.size() - 1);
    rest.remove_prefix(eol + 2);
    return value;
}

std::optional<long long> number(std::string_view text) {
    long long v = 0;
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, v);
    // The whole text must be one number: "12x" stops before the end, and an overflow sets ec. A
    // minus sign is accepted, so callers check the sign.
    if (ec != std::errc() || p != end || text.empty()) return std::nullopt;
    return v;
}

}  // namespace

fs::path protocolJournalPath(const Paths& paths) {
    return paths.resolve("ZEV_PROT.JRN");
}

std::string protocolJournalBytes(const ProtocolJournal& j) {
    std::string out(ProtocolJournal::kMagic);
    out += "\r\nsaved=" + std::to_string(static_cast<long long>(j.savedAt));
    out += "\r\ntext=" + std::to_string(j.text.size()) + "\r\n";
    out += j.text;
    return out;
}

std::optional<ProtocolJournal> readProtocolJournal(std::string_view bytes) {
    const std::string magic = std::string(ProtocolJournal::kMagic) + "\r\n";
    if (bytes.substr(0, magic.size()) != magic) return std::nullopt;
    std::string_view rest = bytes.substr(magic.size());
    const auto saved = field(rest, "saved");
    const auto size = field(rest, "text");
    if (!saved || !size) return std::nullopt;
    const auto when = number(*saved);
    const auto length = number(*size);
    // The length must match exactly, so a journal cut short or with bytes added is rejected. The
    // sign is tested before the cast, which would turn a negative length into a huge one.
    if (!when || !length || *length < 0 || static_cast<unsigned long long>(*length) != rest.size())
        return std::nullopt;
    return ProtocolJournal{static_cast<std::time_t>(*when), std::string(rest)};
}

std::optional<fs::path> keepProtocolJournalAside(const fs::path& journalFile,
                                                 const fs::path& archiveDir, std::string* error) {
    const auto bytes = readFileBytes(journalFile);
    if (!bytes) {
        if (error) *error = "the journal cannot be read";
        return std::nullopt;
    }
    const std::optional<ProtocolJournal> j = readProtocolJournal(*bytes);
    std::error_code ec;
    fs::create_directories(archiveDir, ec);
    const fs::path target = firstFreeNumberedName(archiveDir, "PROT", j ? ".TXT" : ".JRN");
    if (target.empty()) {
        if (error) *error = "no free file name in the archive";
        return std::nullopt;
    }
    if (!writeFileAtomic(target, j ? protocolFileBytes(j->text) : *bytes, error))
        return std::nullopt;
    // Removed only after the copy is written. A failed removal is ignored, and the path is still
    // returned.
    fs::remove(journalFile, ec);
    return target;
}

void ProtocolJournalKeeper::update(bool modified, std::string_view text, std::time_t now) {
    if (!modified) {
        std::error_code ec;
        fs::remove(file_, ec);
        // Forgetting the text makes the next modified call write again, even for the same text,
        // since its file has been removed.
        journaled_.reset();
        return;
    }
    if (journaled_ && *journaled_ == text) return;
    // A journal that cannot be written now is tried again at the next period.
    if (writeFileAtomic(file_, protocolJournalBytes({now, std::string(text)})))
        journaled_ = std::string(text);
}

}  // namespace zev
