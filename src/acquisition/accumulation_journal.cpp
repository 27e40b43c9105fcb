/*
 * Turns the state of a running accumulation into one string of bytes and back, and moves a
 * leftover journal into an archive. journalBytes writes a text header followed by a complete .QEL
 * image, and readJournal takes the two apart again, accepting them only when the stated size,
 * channel count and live time agree. keepJournalAside uses that verdict to choose between saving a
 * plain spectrum and saving the raw bytes. The journal file is removed only after its copy has
 * been written.
 */
#include "acquisition/accumulation_journal.h"

#include <charconv>
#include <cmath>
#include <system_error>

#include "platform/atomic_file.h"
#include "platform/numbers.h"
#include "platform/paths.h"
#include "spectrum/qel_file.h"
#include "spectrum/spectrum_record.h"

namespace zev {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kFileName = "NAKOP.JRN";

// The whole text has to be the number: from_chars stops at the first character it cannot use, so
// "12x" leaves p short of end and is refused. An overflowing number sets ec and is refused too.
bool parseInt64(std::string_view text, int64_t& out) {
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && p == end && !text.empty();
}

// One header line "key=value" out of `rest`; false at a line without its CR LF.
bool nextLine(std::string_view& rest, std::string_view& key, std::string_view& value) {
    const auto eol = rest.find("\r\n");
    if (eol == std::string_view::npos) return false;
    const std::string_view line = rest.substr(0, eol);
    // Past the "qel=" line this leaves `rest` exactly at the first byte of the image.
    rest.remove_prefix(eol + 2);
    const auto eq = line.find('=');
    // Without a '=' eq is npos and substr takes the whole line, which is how the magic line
    // arrives as a key with an empty value.
    key = line.substr(0, eq);
    value = eq == std::string_view::npos ? std::string_view{} : line.substr(eq + 1);
    return true;
}

}  // namespace

int32_t AccumulationJournal::remaining() const {
    // Widened before subtracting, because realTime is unsigned: preset 100 and real time 130 must
    // give -30 and so 0, not a huge wrapped number.
    const int64_t left = static_cast<int64_t>(preset) - static_cast<int64_t>(realTime);
    return left > 0 ? static_cast<int32_t>(left) : 0;
}

fs::path accumulationJournalPath(const Paths& paths) {
    return paths.resolve(kFileName);
}

std::string journalBytes(const AccumulationJournal& j, const Frame_qel& spectrum) {
    // The .QEL writer stores the measured array; the journal's counts are the ones still growing.
    Frame_qel copy = spectrum;
    copy.measuredCounts = copy.displayCounts;
    const std::string qel = writeQel(copy);
    std::string out;
    out.reserve(qel.size() + 256);
    out += j.kMagic;
    out += "\r\n";
    auto put = [&](std::string_view key, const std::string& value) {
        out += key;
        out += '=';
        out += value;
        out += "\r\n";
    };
    put("preset", std::to_string(j.preset));
    put("real", std::to_string(j.realTime));
    put("live", std::to_string(j.liveTime));
    put("channels", std::to_string(j.channels));
    put("stabmodel", std::to_string(j.stabilizationModel));
    if (j.temperature) put("temperature", formatG(*j.temperature));
    // The module name comes from the settings file; a line break in it must not end the header.
    std::string device = j.device;
    for (char& c : device)
        if (c == '\r' || c == '\n') c = ' ';
    put("device", device);
    // Has to stay the last key: the reader ends its header here and takes what follows as the
    // image.
    put("qel", std::to_string(qel.size()));
    out += qel;
    return out;
}

LoadStatus readJournal(std::string_view bytes, AccumulationJournal& j, Frame_qel& record) {
    std::string_view rest = bytes;
    std::string_view key, value;
    if (!nextLine(rest, key, value) || key != j.kMagic) return LoadStatus::BadFormat;
    // Filled apart from `j`, so a refused file leaves the caller's journal as it was. `record` is
    // handed to readQel directly and has no such protection.
    AccumulationJournal read;
    // One flag for each key that must be present; device and temperature may be missing.
    bool seen[5] = {};
    int64_t qelSize = -1;
    // The header is short; a file of endless lines is not a journal.
    for (int lines = 0; lines < 64 && qelSize < 0; ++lines) {
        if (!nextLine(rest, key, value)) return LoadStatus::BadFormat;
        int64_t v = 0;
        if (key == "device") {
            read.device = std::string(value);
            continue;
        }
        if (key == "temperature") {
            const double t = textToNumber(value);
            if (std::isfinite(t)) read.temperature = t;
            continue;
        }
        if (!parseInt64(value, v)) continue;  // an unknown or unreadable key of a later version
        // A value out of range matches no branch and leaves its flag unset, so the file is refused
        // after the loop. For a repeated key the last acceptable value wins.
        if (key == "preset" && v >= 0 && v <= INT32_MAX) {
            read.preset = static_cast<int32_t>(v), seen[0] = true;
        } else if (key == "real" && v >= 0 && v <= UINT32_MAX) {
            read.realTime = static_cast<uint32_t>(v), seen[1] = true;
        } else if (key == "live" && v >= 0 && v <= UINT32_MAX) {
            read.liveTime = static_cast<uint32_t>(v), seen[2] = true;
        } else if (key == "channels" && v >= Frame_qel::kMinChannels &&
                   v <= Frame_qel::kMaxChannels) {
            read.channels = static_cast<int32_t>(v), seen[3] = true;
        } else if (key == "stabmodel") {
            read.stabilizationModel = v != 0, seen[4] = true;
        } else if (key == "qel" && v > 0) {
            qelSize = v;
        }
    }
    for (bool s : seen)
        if (!s) return LoadStatus::BadFormat;
    // Equality refuses a cut image and trailing bytes alike. The sign is tested first because the
    // cast would turn -1 into a huge size.
    if (qelSize < 0 || static_cast<uint64_t>(qelSize) != rest.size()) return LoadStatus::BadFormat;
    const LoadStatus st = readQel(record, rest);
    if (st != LoadStatus::Ok) return st;
    if (record.channelCount != read.channels || record.liveTime != read.liveTime)
        return LoadStatus::BadFormat;
    record.displayCounts = record.measuredCounts;
    j = std::move(read);
    return LoadStatus::Ok;
}

std::optional<fs::path> keepJournalAside(const fs::path& journalFile, const fs::path& archiveDir,
                                         Frame_qel& scratch, std::string* error) {
    const auto bytes = readFileBytes(journalFile);
    if (!bytes) {
        if (error) *error = "the journal cannot be read";
        return std::nullopt;
    }
    AccumulationJournal j;
    std::string kept;
    const char* extension = ".QEL";
    if (readJournal(*bytes, j, scratch) == LoadStatus::Ok) {
        kept = writeQel(scratch);
    } else {
        // A journal this program cannot read any more is still the user's data: kept byte for
        // byte, so nothing is thrown away on a guess.
        kept = *bytes;
        extension = ".JRN";
    }
    std::error_code ec;
    // An error is not reported from here; a directory that could not be made shows itself in the
    // steps below.
    fs::create_directories(archiveDir, ec);
    const fs::path target = firstFreeNumberedName(archiveDir, "NAKOP", extension);
    if (target.empty()) {
        if (error) *error = "no free file name in the archive";
        return std::nullopt;
    }
    if (!writeFileAtomic(target, kept, error)) return std::nullopt;
    // Only after the write has succeeded: in the other order a failed write would lose the data.
    fs::remove(journalFile, ec);
    return target;
}

}  // namespace zev
