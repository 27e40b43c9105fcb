/*
 * Turns CP1251 INI text into a list of lines, each tagged as header, key or other, and answers
 * lookups by scanning that list. Each line keeps its own text, and serialize() writes only that
 * text, so an edit touches one line and leaves the rest alone. Reads by path share parsed profiles
 * through loadShared(), while a write parses its own copy, changes it and saves it. A flag set by
 * load() and loadShared() makes save() refuse when the source existed but could not be read.
 */
#include "platform/profile.h"

#include <unistd.h>

#include <mutex>

#include "platform/atomic_file.h"
#include "platform/codepage.h"
#include "platform/file_cache.h"
#include "platform/numbers.h"
#include "platform/words.h"

namespace zev {

namespace {

// Profile values lose spaces and tabs at both ends, and the CR of a CR LF line at the end; other
// control bytes are part of the value.
std::string_view profileTrim(std::string_view s) {
    const auto spaceOrTab = [](unsigned char c) { return c == ' ' || c == '\t'; };
    const auto spaceTabOrCr = [](unsigned char c) { return c == ' ' || c == '\t' || c == '\r'; };
    return trimRight(trimLeft(s, spaceOrTab), spaceTabOrCr);
}

// Line breaks are dropped, not replaced by a space: "a", CR, LF, "b" becomes "ab".
std::string stripLineBreaks(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s)
        if (c != '\r' && c != '\n') out.push_back(c);
    return out;
}

// Takes off one matching pair only. A lone quote is too short to be a pair and stays, as do quotes
// that differ; two quotes with nothing between give an empty string.
std::string unquote(std::string_view v) {
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return std::string(v.substr(1, v.size() - 2));
    return std::string(v);
}

}  // namespace

// Text that ends in LF gives no extra empty line, and a last line without LF is still taken.
Profile Profile::parse(std::string_view bytes) {
    Profile p;
    std::string_view rest = bytes;
    while (!rest.empty()) {
        size_t nl = rest.find('\n');
        std::string_view raw = rest.substr(0, nl);
        // Without the npos case, nl + 1 would wrap to 0, rest would never shrink and the loop
        // would not end.
        rest = nl == std::string_view::npos ? std::string_view{} : rest.substr(nl + 1);
        if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
        Line line;
        line.text = cp1251ToUtf8(raw);
        // t points into line.text, so the section, key and value must be copied out before the
        // line is moved into the list.
        std::string_view t = profileTrim(line.text);
        if (!t.empty() && t.front() == '[') {
            size_t close = t.find(']');
            line.kind = Line::Section;
            // For "[Main] x" close is 5, so 4 characters from position 1 give "Main". Without a
            // closing bracket the rest of the line is the name.
            line.section = std::string(profileTrim(
                t.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1)));
        } else if (!t.empty() && t.front() != ';') {
            // The first '=' splits the line, so "a=b=c" has the key "a" and the value "b=c". A
            // line without one stays Other: written back, but never found.
            size_t eq = t.find('=');
            if (eq != std::string_view::npos) {
                line.kind = Line::Key;
                line.key = std::string(profileTrim(t.substr(0, eq)));
                line.value = std::string(profileTrim(t.substr(eq + 1)));
            }
        }
        p.lines_.push_back(std::move(line));
    }
    return p;
}

Profile Profile::load(const std::filesystem::path& path) {
    ReadFailure why = ReadFailure::None;
    const auto bytes = readFileShared(path, kMaxFileBytes, &why);
    if (!bytes) {
        Profile empty;
        // A missing file leaves the flag false, so save() may create it.
        empty.unreadableSource_ = why != ReadFailure::Missing;
        return empty;
    }
    return parse(*bytes);
}

std::shared_ptr<const Profile> Profile::loadShared(const std::filesystem::path& path) {
    ReadFailure why = ReadFailure::None;
    const auto bytes = readFileShared(path, kMaxFileBytes, &why);
    if (!bytes) {
        // Failures are not kept: each call gets its own empty profile, and the next call tries the
        // file again.
        auto empty = std::make_shared<Profile>();
        empty->unreadableSource_ = why != ReadFailure::Missing;
        return empty;
    }
    // Keyed by the kept reading itself: the same bytes object is handed out only while the
    // file stands still, and holding it here keeps its address from being reused.
    struct Parsed {
        std::shared_ptr<const std::string> bytes;
        std::shared_ptr<const Profile> profile;
    };
    static std::mutex m;
    static std::vector<Parsed> kept;  // most recently parsed last
    constexpr std::size_t kKept = 16;
    {
        std::lock_guard<std::mutex> lock(m);
        // Compares pointers, not contents, so a hit costs no pass over the text.
        for (const Parsed& k : kept)
            if (k.bytes == bytes) return k.profile;
    }
    // Parsed outside the lock, so other lookups need not wait. Two threads may therefore parse the
    // same bytes and both add an entry; later calls get the earlier one.
    auto parsed = std::make_shared<const Profile>(parse(*bytes));
    std::lock_guard<std::mutex> lock(m);
    // A hit does not move its entry, so the one parsed longest ago goes first. Callers still
    // holding that profile keep it alive through their own pointer.
    if (kept.size() >= kKept) kept.erase(kept.begin());
    kept.push_back({bytes, parsed});
    return parsed;
}

// Returns the index of the first match, or -1. Every header sets the flag anew, so a section that
// appears twice is searched in both places, and keys above the first header never match.
int Profile::findKey(std::string_view section, std::string_view key) const {
    std::string_view s = profileTrim(section), k = profileTrim(key);
    bool in = false;
    for (size_t i = 0; i < lines_.size(); ++i) {
        const Line& l = lines_[i];
        if (l.kind == Line::Section) {
            in = equalsNoCase(l.section, s);
        } else if (in && l.kind == Line::Key && equalsNoCase(l.key, k)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

bool Profile::has(std::string_view section, std::string_view key) const {
    return findKey(section, key) >= 0;
}

std::string Profile::getString(std::string_view section, std::string_view key,
                               std::string_view defaultValue) const {
    int i = findKey(section, key);
    if (i < 0) return std::string(defaultValue);
    return unquote(lines_[static_cast<size_t>(i)].value);
}

int32_t Profile::getInt(std::string_view section, std::string_view key,
                        int32_t defaultValue) const {
    int i = findKey(section, key);
    // The default stands only for an absent key; a key that is present but empty still goes
    // through textToInt.
    if (i < 0) return defaultValue;
    return textToInt(unquote(lines_[static_cast<size_t>(i)].value));
}

// Sections of the same name are joined, and a key written twice is listed twice.
std::vector<std::string> Profile::keys(std::string_view section) const {
    std::vector<std::string> out;
    bool in = false;
    for (const Line& l : lines_) {
        if (l.kind == Line::Section)
            in = equalsNoCase(l.section, profileTrim(section));
        else if (in && l.kind == Line::Key)
            out.push_back(l.key);
    }
    return out;
}

void Profile::setString(std::string_view section, std::string_view key, std::string_view value) {
    const std::string k = stripLineBreaks(key);
    const std::string v = stripLineBreaks(value);
    Line line;
    line.kind = Line::Key;
    // The text keeps the spaces as given while key and value are trimmed, so lookups before saving
    // agree with those after a reload.
    line.text = k + "=" + v;
    line.key = std::string(profileTrim(k));
    line.value = std::string(profileTrim(v));

    int existing = findKey(section, k);
    if (existing >= 0) {
        // The whole line is replaced, so any spacing the old one had around '=' goes with it.
        lines_[static_cast<size_t>(existing)] = std::move(line);
        return;
    }
    // Insert after the last key line of the section, so blank lines and comments that follow
    // the section stay where they were.
    std::string_view s = profileTrim(section);
    int sectionAt = -1, lastKey = -1;
    for (size_t i = 0; i < lines_.size(); ++i) {
        const Line& l = lines_[i];
        if (l.kind == Line::Section) {
            if (sectionAt >= 0) break;
            // Starting lastKey at the header puts the first key of an empty section directly below
            // it. With the header at 3, keys at 4 and 5 and a blank line at 6, the new key goes in
            // at 6 and the blank moves to 7.
            if (equalsNoCase(l.section, s)) sectionAt = lastKey = static_cast<int>(i);
        } else if (sectionAt >= 0 && l.kind == Line::Key) {
            lastKey = static_cast<int>(i);
        }
    }
    if (sectionAt < 0) {
        Line header;
        header.kind = Line::Section;
        header.section = stripLineBreaks(s);
        header.text = "[" + header.section + "]";
        lines_.push_back(std::move(header));
        lines_.push_back(std::move(line));
        return;
    }
    lines_.insert(lines_.begin() + lastKey + 1, std::move(line));
}

void Profile::removeKey(std::string_view section, std::string_view key) {
    int i = findKey(section, key);
    // Only the first match goes, and the section header stays even when no keys are left under it.
    if (i >= 0) lines_.erase(lines_.begin() + i);
}

std::string Profile::serialize() const {
    std::string out;
    for (const Line& l : lines_) {
        out += utf8ToCp1251(l.text);
        // Every line gets CR LF, including a last line that had no line end when read.
        out += "\r\n";
    }
    return out;
}

bool Profile::save(const std::filesystem::path& path, std::string* error) const {
    if (unreadableSource_) {
        if (error) *error = "cannot read " + path.string() + ", so it is not replaced";
        return false;
    }
    return writeFileAtomic(path, serialize(), error);
}

std::string getPrivateProfileString(std::string_view section, std::string_view key,
                                    std::string_view defaultValue,
                                    const std::filesystem::path& path) {
    return Profile::loadShared(path)->getString(section, key, defaultValue);
}

int32_t getPrivateProfileInt(std::string_view section, std::string_view key, int32_t defaultValue,
                             const std::filesystem::path& path) {
    return Profile::loadShared(path)->getInt(section, key, defaultValue);
}

bool writePrivateProfileString(std::string_view section, std::string_view key,
                               std::string_view value, const std::filesystem::path& path) {
    const auto before = readFileShared(path, Profile::kMaxFileBytes);
    // When the read fails, load() is used because it records why, which parse() cannot; save()
    // needs that to tell a missing file from an unreadable one.
    Profile p = before ? Profile::parse(*before) : Profile::load(path);
    p.setString(section, key, value);
    // A key set to the value it holds would write the same bytes again, and wait for the disk
    // to flush them (the start-up sets several keys to what they were). Where the folder
    // could not take the file, the write is still tried, so that failure is reported as ever.
    if (before && p.serialize() == *before) {
        // A bare file name has an empty parent path, so the current directory is checked instead.
        const std::filesystem::path dir = path.parent_path().empty() ? "." : path.parent_path();
        if (::access(dir.c_str(), W_OK | X_OK) == 0) return true;
    }
    std::error_code ec;
    // The error code keeps this call from throwing and is not looked at; the result comes from
    // save().
    if (!path.parent_path().empty()) std::filesystem::create_directories(path.parent_path(), ec);
    return p.save(path);
}

}  // namespace zev
