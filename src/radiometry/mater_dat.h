#pragma once
// The radiometry settings and the barrier material list, kept in "mater.dat" (CP1251, CR LF):
//   1. geometry, layer material 1, 2, 3 (decimal integers)
//   2. sphere radius
//   3. effective surface for geometry 0, 1, 2
//   4. thickness of layer 3, layer 1, layer 2 (in this order)
//   5. distance
//   6. one material entry per line: name "=" coefficient
// Items 1-5 are read as white-space-delimited tokens, then every non-empty line (cut at 80
// bytes) is a material entry. Lengths in cm, coefficients in 1/cm.
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zev {

struct RadiometrySettings {
    static constexpr int16_t kPoint = 0;
    static constexpr int16_t kPlane = 1;
    static constexpr int16_t kSphere = 2;
    static constexpr std::size_t kEntryLength = 80;

    int16_t geometry = kPoint;
    // Index of each layer's material in `materials`; an index outside the list is no material.
    std::array<int16_t, 3> layerMaterial{};
    std::string sphereRadius;                     // r
    std::array<std::string, 3> effectiveSurface;  // S, one per geometry
    std::array<std::string, 3> thickness;         // layers 1, 2, 3
    std::string distance;                         // R
    std::vector<std::string> materials;           // "name=coefficient"

    // The geometry in use: values other than 0..2 count as point source.
    int16_t effectiveGeometry() const {
        return geometry >= kPoint && geometry <= kSphere ? geometry : kPoint;
    }
    // The material entry of a layer (0..2); nullptr for none.
    const std::string* layerEntry(int layer) const;
};

// Reads the file image (CP1251). Tokens that are missing leave their items empty.
RadiometrySettings parseMaterDat(std::string_view bytes);
// A missing or unreadable file gives empty settings.
// The material table is a handful of short lines.
inline constexpr std::size_t kMaxMaterDatBytes = std::size_t{256} << 10;

RadiometrySettings loadMaterDat(const std::filesystem::path& path);

// The file image. A numeric text is written as its first token, and an empty one as "0": the
// value is the same under the text-to-number rule, and the token reader finds every item again.
std::string serializeMaterDat(const RadiometrySettings& settings);
// Atomic; false when the file could not be written.
bool saveMaterDat(const std::filesystem::path& path, const RadiometrySettings& settings);

// The coefficient of an entry: the number after its first "=", 0 without one.
double materialCoefficient(std::string_view entry);
// The name part of an entry: the text before its first "=".
std::string materialName(std::string_view entry);

}  // namespace zev
