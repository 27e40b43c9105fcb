#pragma once
// Private profile (INI) files with the semantics of the Windows profile calls the system was
// built on: sections and keys match without regard to case, names and values are trimmed, a
// value in matching quotes loses them, a missing file, section or key gives the default, and a
// write keeps every other line (comments, blank lines, order) as it was. On disk the files are
// CP1251 with CR LF; in memory UTF-8. Every write is atomic.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zev {

class Profile {
  public:
    // Settings files are a few kilobytes; anything far larger is not one.
    static constexpr std::size_t kMaxFileBytes = std::size_t{1} << 20;

    // A missing or unreadable file gives an empty profile. One that is there but cannot be
    // read (not a regular file, over the cap, no permission) is never replaced by save(): the
    // empty profile would overwrite what the user has.
    static Profile load(const std::filesystem::path& path);
    static Profile parse(std::string_view cp1251Bytes);
    // load() for reading only: while the file is unchanged (the rule of readFileShared) every
    // caller gets the same parsed profile, so a lookup costs no parse.
    static std::shared_ptr<const Profile> loadShared(const std::filesystem::path& path);

    bool has(std::string_view section, std::string_view key) const;
    std::string getString(std::string_view section, std::string_view key,
                          std::string_view defaultValue) const;
    int32_t getInt(std::string_view section, std::string_view key, int32_t defaultValue) const;

    // CR and LF are stripped from the key and the value, so a typed text cannot inject lines.
    void setString(std::string_view section, std::string_view key, std::string_view value);
    void removeKey(std::string_view section, std::string_view key);

    // Key names of a section in file order, as written (untrimmed names are trimmed).
    std::vector<std::string> keys(std::string_view section) const;

    std::string serialize() const;  // CP1251, CR LF
    bool save(const std::filesystem::path& path, std::string* error = nullptr) const;

  private:
    struct Line {
        std::string text;     // the original line (UTF-8, without its line end)
        std::string section;  // for a section header: its trimmed name
        std::string key;      // for a key line: its trimmed name
        std::string value;    // for a key line: its trimmed value (quotes kept)
        enum Kind { Other, Section, Key } kind = Other;
    };
    std::vector<Line> lines_;
    bool unreadableSource_ = false;
    int findKey(std::string_view section, std::string_view key) const;
};

// The Windows calls, reading the file at each call and writing it atomically.
std::string getPrivateProfileString(std::string_view section, std::string_view key,
                                    std::string_view defaultValue,
                                    const std::filesystem::path& path);
int32_t getPrivateProfileInt(std::string_view section, std::string_view key, int32_t defaultValue,
                             const std::filesystem::path& path);
bool writePrivateProfileString(std::string_view section, std::string_view key,
                               std::string_view value, const std::filesystem::path& path);

}  // namespace zev
