/*
 * Converts the appearance record to and from its little-endian bytes, reads and writes it as a
 * file, and works out the count scale of a plot. Both byte forms share one 26-byte body of colours
 * and widths, and the record form puts applyToAll in front of it. Decoding checks the size before
 * touching a byte and the widths before returning a record. On the scale side, stepScale changes
 * the index or the decades without touching countMax, so recomputeFullScale has to run before the
 * new scale shows.
 */
#include "display/plot_settings.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/atomic_file.h"
#include "platform/numbers.h"

namespace zev {

namespace {

constexpr std::array<std::string_view, kFullScaleCount> kFullScaleTable = {
    "10",    "20",    "50",    "100",    "200",    "500",    "1000",    "2000",   "5000",
    "10000", "20000", "50000", "100000", "200000", "500000", "1000000", "2000000"};

void put16(uint8_t* p, int16_t v) {
    auto u = static_cast<uint16_t>(v);
    p[0] = static_cast<uint8_t>(u & 0xFF);
    p[1] = static_cast<uint8_t>(u >> 8);
}
void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>((v >> (8 * i)) & 0xFF);
}
// The cast restores the sign that put16 dropped: bytes FF FF give 65535, then -1, so a negative
// width from a file reaches widthsValid as negative and is refused.
int16_t get16(const unsigned char* p) {
    return static_cast<int16_t>(p[0] | (p[1] << 8));
}
// Each byte is widened to unsigned before its shift; a top byte of 0x80 or more shifted by 24 as a
// plain int would run into the sign bit.
uint32_t get32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Colours and widths, the part shared by the record and the file.
void putBody(uint8_t* p, const Ofor& r) {
    // Five colours of 4 bytes and three widths of 2 make 26 bytes. getBody must use the same
    // offsets, or existing files read back wrongly.
    put32(p + 0, r.backgroundColour);
    put32(p + 4, r.curveColour);
    put32(p + 8, r.markerColour);
    put32(p + 12, r.gridColour);
    put32(p + 16, r.peakColour);
    put16(p + 20, r.curveWidth);
    put16(p + 22, r.gridWidth);
    put16(p + 24, r.markerWidth);
}
Ofor getBody(const unsigned char* p) {
    Ofor r;
    r.backgroundColour = get32(p + 0);
    r.curveColour = get32(p + 4);
    r.markerColour = get32(p + 8);
    r.gridColour = get32(p + 12);
    r.peakColour = get32(p + 16);
    r.curveWidth = get16(p + 20);
    r.gridWidth = get16(p + 22);
    r.markerWidth = get16(p + 24);
    return r;
}

}  // namespace

bool Ofor::widthsValid() const {
    auto ok = [](int16_t w) { return w >= 0 && w <= kMaxWidth; };
    return ok(curveWidth) && ok(gridWidth) && ok(markerWidth);
}

std::array<uint8_t, Ofor::kRecordSize> Ofor::toRecordBytes() const {
    std::array<uint8_t, kRecordSize> out{};
    put16(out.data(), applyToAll);
    putBody(out.data() + 2, *this);
    return out;
}

std::array<uint8_t, Ofor::kFileSize> Ofor::toFileBytes() const {
    std::array<uint8_t, kFileSize> out{};
    putBody(out.data(), *this);
    return out;
}

std::optional<Ofor> Ofor::fromRecordBytes(std::string_view bytes) {
    if (bytes.size() != kRecordSize) return std::nullopt;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    // The body starts after the two bytes of applyToAll; the size test above keeps these reads
    // inside the buffer.
    Ofor r = getBody(p + 2);
    r.applyToAll = get16(p);
    if (!r.widthsValid()) return std::nullopt;
    return r;
}

std::optional<Ofor> Ofor::fromFileBytes(std::string_view bytes) {
    if (bytes.size() != kFileSize) return std::nullopt;
    Ofor r = getBody(reinterpret_cast<const unsigned char*>(bytes.data()));
    if (!r.widthsValid()) return std::nullopt;
    return r;
}

Ofor withScheme(Ofor r, ColourScheme scheme) {
    const Ofor readable;
    r.backgroundColour = readable.backgroundColour;
    r.curveColour = readable.curveColour;
    r.markerColour = readable.markerColour;
    r.gridColour = scheme == ColourScheme::Classic ? rgbColour(0, 0, 0) : readable.gridColour;
    return r;
}

// The lighter colour goes on top, so the order of the arguments does not matter. The default grid
// grey (192, 192, 192) on navy (0, 0, 128) has luminances of about 0.527 and 0.016, giving 0.577 /
// 0.066, about 8.8.
double contrastRatio(uint32_t a, uint32_t b) {
    auto luminance = [](uint32_t c) {
        auto linear = [](int v) {
            const double s = v / 255.0;
            return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(colourRed(c)) + 0.7152 * linear(colourGreen(c)) +
               0.0722 * linear(colourBlue(c));
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

Result<Ofor> readAppearanceFile(const std::filesystem::path& path) {
    // An empty path skips the read and ends in the same failure as an unreadable file.
    auto bytes = path.empty() ? std::nullopt : readFileBytes(path, kMaxAppearanceFileBytes);
    if (!bytes)
        return Result<Ofor>::failure(LoadStatus::BadFormat, path.string() + " cannot be read");
    if (auto record = Ofor::fromFileBytes(*bytes)) return *record;
    return Result<Ofor>::failure(
        LoadStatus::BadFormat,
        cformat("%s is not an appearance file of %zu bytes with widths 0..%d",
                path.string().c_str(), Ofor::kFileSize, Ofor::kMaxWidth));
}

bool writeAppearanceFile(const std::filesystem::path& path, const Ofor& record) {
    if (path.empty()) return false;
    auto bytes = record.toFileBytes();
    return writeFileAtomic(
        path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string_view fullScaleText(int index) {
    return kFullScaleTable[static_cast<std::size_t>(std::clamp(index, 0, kFullScaleCount - 1))];
}

double fullScaleValue(int index) {
    return std::stod(std::string(fullScaleText(index)));
}

// In logarithmic mode countMax holds the number of decades, so yScale becomes pixels per decade.
// In linear mode index 3 gives 100, and a base level of 150 would then leave no range, so it drops
// back to 0.
void Graf_Par::recomputeFullScale() {
    if (logMode) {
        logDecades = static_cast<int16_t>(std::clamp<int>(logDecades, kMinDecades, kMaxDecades));
        countMax = static_cast<float>(logDecades);
        return;
    }
    scaleIndex = static_cast<int16_t>(std::clamp<int>(scaleIndex, 0, kMaxShownScaleIndex));
    countMax = static_cast<float>(fullScaleValue(scaleIndex));
    if (!(countMax > countMin)) countMin = 0.0f;
}

void Graf_Par::stepScale(int d) {
    if (logMode) {
        logDecades = static_cast<int16_t>(std::clamp(logDecades + d, kMinDecades, kMaxDecades));
    } else {
        scaleIndex = static_cast<int16_t>(std::clamp(scaleIndex + d, 0, kFullScaleCount - 1));
    }
}

// The comparisons are strict, so a value equal to a full scale takes the next one: 1000 gives 4
// decades and linear index 7 (2000). Zero or less gives the smallest scales, and values past the
// tables stay at the last entry. countMax gets the linear value even in logarithmic mode, until
// recomputeFullScale replaces it.
void Graf_Par::autoscale(double v) {
    int decades = kMinDecades;
    if (v > 0) {
        // 10^12 does not fit 32 bits; the powers are held in 64.
        int64_t power = 1000;
        while (decades < kMaxDecades && !(static_cast<double>(power) > v)) {
            ++decades;
            power *= 10;
        }
    }
    logDecades = static_cast<int16_t>(decades);
    int index = 0;
    if (v > 0) {
        while (index < kFullScaleCount - 1 && !(fullScaleValue(index) > v))
            ++index;
    }
    scaleIndex = static_cast<int16_t>(index);
    countMax = static_cast<float>(fullScaleValue(index));
}

}  // namespace zev
