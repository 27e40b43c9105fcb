#pragma once
// The processing protocol: a text file in the archive directory A that collects one entry per
// processed spectrum. The working file A/ZEV_PROT.TXT starts every session empty (two line
// breaks); a protocol left from the session before is kept as A/ZEV_PROT.BAK first. The window
// shows and edits the working file; its saved copy is named after the Signal spectrum.
// On disk: CP1251 with CR LF. In memory: UTF-8 with "\n".
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zev {

struct Paths;
class Interaction;

inline constexpr const char* kWorkingProtocolName = "ZEV_PROT.TXT";
inline constexpr const char* kProtocolBackupName = "ZEV_PROT.BAK";

// A: "qeldir"/"ArchDir" of the main settings file, read afresh; the default archive directory
// when the key is missing or empty.
std::filesystem::path archiveDirectory(const Paths& paths);

// The name part of a Signal title before its first "." (as a file name: any folders dropped),
// or std::nullopt when the title has no "." or leaves no usable name.
std::optional<std::string> signalBaseName(std::string_view signalTitle);

struct ProtocolNames {
    std::filesystem::path archiveDir;   // A
    std::filesystem::path workingFile;  // A/ZEV_PROT.TXT
    std::string copyName;               // N: "<base>.TXT", or ZEV_PROT.TXT
    std::filesystem::path copyPath;     // A/N
    std::string windowTitle;            // "Протокол-" + N
    std::string imageName;              // "<base>.DIB", or ZEV_PROT.DIB
    std::filesystem::path imagePath;    // A/<imageName>
};
ProtocolNames protocolNames(const std::filesystem::path& archiveDir, std::string_view signalTitle);

// The protocol text as the file holds it: CP1251, every "\n" written as CR LF.
std::string protocolFileBytes(std::string_view utf8Text);
// A copy for other programs: the text as UTF-8 with "\n" line ends, ended by one.
std::string protocolUtf8Bytes(std::string_view utf8Text);
// Names ending in ".utf8.txt" (without regard to case) are such copies.
bool isUtf8ExportName(const std::filesystem::path& path);
// And back: CP1251 to UTF-8, CR LF to "\n".
std::string protocolText(std::string_view fileBytes);

// First opening in a session: keeps a working file with content as ZEV_PROT.BAK, then makes the
// working file hold the two line breaks of an empty protocol (creating A when it is missing).
// On failure shows "Невозможна запись в файл протокола\n<path>" and returns false; a protocol
// that could not be backed up is not emptied.
bool startProtocolFile(const ProtocolNames& names, Interaction& ui);

// Appends an entry: the working file becomes `windowText` (the text of the protocol window,
// when given; else what the file holds) followed by `entry`, in one atomic write. On failure
// shows "Невозможна запись в файл протокола\n<path>" (caption "Ошибка записи файла") and the
// file stays as it was.
bool appendProtocolEntry(const std::filesystem::path& workingFile,
                         const std::optional<std::string>& windowText, std::string_view entry,
                         Interaction& ui);

}  // namespace zev
