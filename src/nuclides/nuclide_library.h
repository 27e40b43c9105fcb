#pragma once
// Nuclide libraries: nuclides with a half-life and their gamma lines (energies in MeV, yields
// in %). The file is a plain list of white-space separated items, CP1251 with CR LF on disk;
// names are UTF-8 in memory.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zev {

class Interaction;

// The stored half-life is days x 20864.0, or years x 7599712.0 (a year of 364.25 days). Files
// in the field use these factors, so they stay as they are.
inline constexpr double kHalfLifeDayUnit = 20864.0;
inline constexpr double kHalfLifeYearUnit = 7599712.0;

inline constexpr std::size_t kMaxLibraryNuclides = 20;  // nuclides taken from a file
inline constexpr std::size_t kMaxLinesRead = 40;        // lines of one nuclide read from a file
inline constexpr std::size_t kMaxLinesKept = 20;        // lines a nuclide keeps in a library

// GammaLine: one line of a nuclide (energy, yield).
struct GammaLine {
    float lineEnergy = 0.0f;  // MeV
    float yield = 0.0f;       // %
};

// Nuk (нуклид): one nuclide of a library.
struct Nuk {
    std::vector<GammaLine> lines;  // ascending by lineEnergy; equal energies in insertion order
    std::string name;              // one word
    float halfLife = 0.0f;         // internal unit, see above

    // Sorted insertion after the lines of equal energy; returns the index of the new line.
    std::size_t insertLine(GammaLine line);
    // Index of the first line of exactly this energy, or -1.
    int findLine(float energy) const;
};

// Byte order of the names in CP1251, the code page the names have on disk.
bool nuclideNameLess(std::string_view a, std::string_view b);

// NukLib (библиотека нуклидов): a nuclide library.
class NukLib {
  public:
    std::size_t count() const { return nuks_.size(); }
    bool empty() const { return nuks_.empty(); }
    const Nuk& at(std::size_t i) const { return nuks_.at(i); }
    Nuk& at(std::size_t i) { return nuks_.at(i); }
    const std::vector<Nuk>& nuclides() const { return nuks_; }

    std::size_t lineCount(std::size_t nuk) const { return nuks_.at(nuk).lines.size(); }
    const GammaLine& line(std::size_t nuk, std::size_t i) const {
        return nuks_.at(nuk).lines.at(i);
    }

    // Sorted by name, after nuclides whose name is not greater; a copy keeps at most the first
    // kMaxLinesKept lines. Duplicate names are allowed. Returns the index of the new nuclide.
    std::size_t insert(const Nuk& nuk);
    void removeAt(std::size_t i);
    void clear() { nuks_.clear(); }
    // Index of the first nuclide with this name, or -1.
    int find(std::string_view name) const;

  private:
    std::vector<Nuk> nuks_;
};

struct LibraryParse {
    NukLib library;
    // The text broke off or held something other than a number where one belongs. Only the
    // nuclides read completely are in `library`.
    bool malformed = false;
};

// Reads the file's bytes. Counts are bounded: the first 20 nuclides, the first 40 lines of each
// (the rest of a longer nuclide is skipped so the items after it stay in step), 20 kept.
LibraryParse parseLibrary(std::string_view cp1251Bytes);
// The file's bytes: every item on a line of its own, CR LF, numbers as "%g".
std::string serializeLibrary(const NukLib& lib);

// Empties `lib` and reads the file into it. False when the file cannot be read (the library is
// then empty, and nothing is said, as before). A malformed file keeps the complete nuclides and
// is reported once per command through `ui` (when given); the file is not touched.
bool loadLibrary(const std::filesystem::path& path, NukLib& lib, Interaction* ui);

// Largest library file read; a library of every known nuclide is a few hundred kilobytes.
inline constexpr std::size_t kMaxLibraryFileBytes = std::size_t{4} << 20;
// Writes the library atomically; false when it cannot be written (the old file stays as it was).
bool saveLibrary(const std::filesystem::path& path, const NukLib& lib);

}  // namespace zev
