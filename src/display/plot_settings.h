#pragma once
// The display settings of one spectrum plot and its appearance record.
//
// Colours are 32-bit COLORREF values laid out 0x00BBGGRR, the form the appearance files store.
// Pixels are device pixels with y growing downwards; channels count from 0; energies in MeV.
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/result.h"

namespace zev {

constexpr uint32_t rgbColour(int r, int g, int b) {
    return static_cast<uint32_t>(r & 0xFF) | (static_cast<uint32_t>(g & 0xFF) << 8) |
           (static_cast<uint32_t>(b & 0xFF) << 16);
}
constexpr int colourRed(uint32_t c) {
    return static_cast<int>(c & 0xFF);
}
constexpr int colourGreen(uint32_t c) {
    return static_cast<int>((c >> 8) & 0xFF);
}
constexpr int colourBlue(uint32_t c) {
    return static_cast<int>((c >> 16) & 0xFF);
}

// Ofor (оформление, appearance).
// The appearance record: what the appearance dialog edits and the appearance files keep.
struct Ofor {
    // Widths outside this range are refused in files and by the dialog's spin boxes: a huge pen
    // stalls painting.
    static constexpr int kMaxWidth = 10;
    static constexpr std::size_t kRecordSize = 28;  // with applyToAll
    static constexpr std::size_t kFileSize = 26;    // without applyToAll

    int16_t applyToAll = 0;
    uint32_t backgroundColour = rgbColour(0, 0, 128);
    uint32_t curveColour = rgbColour(0, 255, 0);
    uint32_t markerColour = rgbColour(255, 255, 255);
    // Light grey: frame, grid and labels stand out against the navy background (about 9 : 1);
    // the black of the earlier scheme could hardly be read there.
    uint32_t gridColour = rgbColour(192, 192, 192);
    uint32_t peakColour = rgbColour(0, 255, 0);
    int16_t curveWidth = 1;
    int16_t gridWidth = 1;
    int16_t markerWidth = 1;

    bool widthsValid() const;

    // Little-endian bytes in field order: the 28-byte record, or the 26 bytes of a file.
    std::array<uint8_t, kRecordSize> toRecordBytes() const;
    std::array<uint8_t, kFileSize> toFileBytes() const;
    // std::nullopt unless exactly the right number of bytes is given and every width is in
    // 0..kMaxWidth.
    static std::optional<Ofor> fromRecordBytes(std::string_view bytes);
    // The colours and widths of a file image; applyToAll is 0.
    static std::optional<Ofor> fromFileBytes(std::string_view bytes);

    bool operator==(const Ofor&) const = default;
};

// The colour schemes the appearance dialog offers. Readable is the default record; Classic is the
// earlier black grid on navy, for the users who are used to it. A scheme sets the background,
// curve, marker and grid colours and leaves the peak hatching and the widths alone.
enum class ColourScheme { Readable, Classic };
Ofor withScheme(Ofor record, ColourScheme scheme);

// The contrast ratio of two colours by their relative luminance (sRGB), 1 ... 21.
double contrastRatio(uint32_t a, uint32_t b);

// An appearance file is one fixed-size record; a little slack for trailing bytes.
inline constexpr std::size_t kMaxAppearanceFileBytes = std::size_t{64} << 10;

// Reads an appearance file; a failure for a missing, short, long or out-of-range file, which
// leaves the window's appearance as it was.
Result<Ofor> readAppearanceFile(const std::filesystem::path& path);
// Writes the 26 bytes atomically; false when the file could not be written.
bool writeAppearanceFile(const std::filesystem::path& path, const Ofor& record);

// The full-scale table of the linear count axis. Index 16 can be reached by stepping and
// autoscale but is reduced to 15 before painting, so 1000000 is the largest scale shown.
constexpr int kFullScaleCount = 17;
constexpr int kMaxShownScaleIndex = 15;
std::string_view fullScaleText(int index);  // "10" ... "2000000"; index clamped to the table
double fullScaleValue(int index);

// Drawing modes of the curve.
enum DrawMode : int16_t { kDrawLine = 0, kDrawFilled = 1, kDrawBars = 2 };

// Graf_Par (параметры графика): the display settings of one plot.
struct Graf_Par {
    static constexpr int kMinDecades = 3;
    static constexpr int kMaxDecades = 12;

    int16_t scaleIndex = 3;  // linear mode: index into the full-scale table
    int16_t logDecades = 7;  // logarithmic mode: decades shown
    int16_t logMode = 0;
    int16_t drawMode = kDrawLine;
    int16_t gridOn = 1;
    int16_t fastRedraw = 0;   // 1 requests one incremental repaint
    float energyFrom = 0.0f;  // visible window, MeV
    float energyTo = 4.0f;
    int16_t firstChannel = 0;
    int16_t lastChannel = 0;
    float countMin = 0.0f;  // base level of the count axis (compensation)
    float countMax = 100.0f;
    float xScale = 1.0f;      // pixels per channel
    float yScale = 1.0f;      // pixels per count (linear) or per decade (logarithmic)
    int16_t charHeight = 16;  // metrics of the window's font
    int16_t charWidth = 7;
    int16_t plotLeft = 0;
    int16_t plotRight = 0;
    // Sum of displayCounts over the visible channels, from the last curve paint. Held wider than
    // the counts so a long accumulation cannot overflow it.
    int64_t windowSum = 0;
    Ofor appearance;

    // The count scale. Recompute is done before every grid paint.
    void recomputeFullScale();
    void stepScale(int d);
    // The smallest full scale above v, for both modes, whatever the current mode.
    void autoscale(double v);
};

}  // namespace zev
