/*
 * Converts the protocol between the window's UTF-8 text and the bytes on disk, derives its file
 * names from a Signal title and writes it to the archive directory. startProtocolFile and
 * appendProtocolEntry settle what happens to the old content first and then replace the working
 * file whole, refusing when a file is there but cannot be read. Their failures are shown through
 * Interaction and returned as false. startProtocolFile belongs before the session's appends,
 * because it empties the working file.
 */
#include "protocol/protocol_file.h"

#include <system_error>

#include "platform/atomic_file.h"
#include "platform/codepage.h"
#include "platform/interaction.h"
#include "platform/paths.h"
#include "platform/profile.h"

namespace zev {

namespace fs = std::filesystem;

namespace {

void reportWriteFailure(Interaction& ui, const fs::path& path) {
    ui.message("Невозможна запись в файл протокола\n" + path.string(), "Ошибка записи файла",
               Buttons::Ok, Icon::Exclamation);
}

// Both line-end forms count as empty. Such a file is not backed up, so a session without entries
// leaves the earlier backup in place.
bool isEmptyProtocol(std::string_view bytes) {
    return bytes.empty() || bytes == "\r\n\r\n" || bytes == "\n\n";
}

}  // namespace

fs::path archiveDirectory(const Paths& paths) {
    const std::string stored = getPrivateProfileString("qeldir", "ArchDir", "", paths.iniPath);
    if (stored.empty()) return paths.defaultArchDir;
    return paths.mapStoredPath(stored);
}

std::optional<std::string> signalBaseName(std::string_view title) {
    // "DIR/S1.SPE" is cut to "DIR/S1" and then to "S1"; ".SPE" leaves nothing and gives
    // std::nullopt.
    const std::size_t dot = title.find('.');
    if (dot == std::string_view::npos) return std::nullopt;
    std::string_view base = title.substr(0, dot);
    const std::size_t slash = base.find_last_of("/\\");
    if (slash != std::string_view::npos) base = base.substr(slash + 1);
    // A title comes from a file name; only its name part may be joined with A.
    if (base.empty() || base == "." || base == "..") return std::nullopt;
    return std::string(base);
}

ProtocolNames protocolNames(const fs::path& archiveDir, std::string_view signalTitle) {
    ProtocolNames n;
    n.archiveDir = archiveDir;
    n.workingFile = archiveDir / kWorkingProtocolName;
    const auto base = signalBaseName(signalTitle);
    // Without a base name, copyPath is the same file as workingFile.
    n.copyName = base ? *base + ".TXT" : std::string(kWorkingProtocolName);
    n.copyPath = archiveDir / n.copyName;
    n.windowTitle = "Протокол-" + n.copyName;
    n.imageName = (base ? *base : std::string("ZEV_PROT")) + ".DIB";
    n.imagePath = archiveDir / n.imageName;
    return n;
}

std::string protocolFileBytes(std::string_view utf8Text) {
    const std::string cp = utf8ToCp1251(utf8Text);
    std::string out;
    out.reserve(cp.size() + cp.size() / 16);
    for (char c : cp) {
        // The text must hold bare "\n": a "\r" already in it is kept, so "\r\n" would come out as
        // CR CR LF.
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

std::string protocolUtf8Bytes(std::string_view utf8Text) {
    std::string out(utf8Text);
    if (out.empty() || out.back() != '\n') out += '\n';
    return out;
}

bool isUtf8ExportName(const fs::path& path) {
    std::string name = path.filename().string();
    for (char& c : name)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    const std::string_view tail = ".utf8.txt";
    // The strict comparison leaves out a file named just ".utf8.txt"; the size test also keeps the
    // subtraction from wrapping below zero.
    return name.size() > tail.size() &&
           name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
}

std::string protocolText(std::string_view fileBytes) {
    std::string text = cp1251ToUtf8(fileBytes);
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        out += text[i];
    }
    return out;
}

bool startProtocolFile(const ProtocolNames& names, Interaction& ui) {
    std::error_code ec;
    fs::create_directories(names.archiveDir, ec);
    const auto old = readFileBytes(names.workingFile);
    if (!old && (fs::exists(names.workingFile, ec) || ec)) {
        // There but unreadable: it cannot be kept, so it is not emptied either.
        reportWriteFailure(ui, names.workingFile);
        return false;
    }
    // The backup has to succeed before the working file is emptied below, or the old entries would
    // be lost.
    if (old && !isEmptyProtocol(*old)) {
        const fs::path backup = names.archiveDir / kProtocolBackupName;
        if (!writeFileAtomic(backup, *old)) {
            reportWriteFailure(ui, backup);
            return false;
        }
    }
    if (!writeFileAtomic(names.workingFile, protocolFileBytes("\n\n"))) {
        reportWriteFailure(ui, names.workingFile);
        return false;
    }
    return true;
}

bool appendProtocolEntry(const fs::path& workingFile, const std::optional<std::string>& windowText,
                         std::string_view entry, Interaction& ui) {
    std::string bytes;
    // A given window text wins even when it is empty: the file is then not read, and its content
    // is replaced.
    if (windowText) {
        bytes = protocolFileBytes(*windowText);
    } else if (auto old = readFileBytes(workingFile)) {
        bytes = std::move(*old);
    } else {
        std::error_code ec;
        // A file that is there but cannot be read must not be replaced by the entry alone.
        if (fs::exists(workingFile, ec) || ec) {
            reportWriteFailure(ui, workingFile);
            return false;
        }
    }
    // A missing file leaves `bytes` empty here, so the entry starts a new file.
    bytes += protocolFileBytes(entry);
    if (!writeFileAtomic(workingFile, bytes)) {
        reportWriteFailure(ui, workingFile);
        return false;
    }
    return true;
}

}  // namespace zev
