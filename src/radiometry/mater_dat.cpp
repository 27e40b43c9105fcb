/*
 * Converts the radiometry settings between their file image and a RadiometrySettings record.
 * Parsing takes the numeric items as tokens in a fixed order and the remaining lines as materials;
 * serializing writes the same order back, so the two item lists must change together. Numbers stay
 * as text in the record and are converted where they are used. Text is UTF-8 in memory and CP1251
 * in the file.
 */
#include "radiometry/mater_dat.h"

#include "platform/atomic_file.h"
#include "platform/codepage.h"
#include "platform/numbers.h"
#include "platform/words.h"

namespace zev {

namespace {

// Out-of-range values stop at the nearest limit instead of wrapping: 40000 becomes 32767.
int16_t toInt16(std::string_view token) {
    const int32_t v = textToInt(token);
    if (v < INT16_MIN) return INT16_MIN;
    if (v > INT16_MAX) return INT16_MAX;
    return static_cast<int16_t>(v);
}

// Exactly one token must come out, or each later item would be read one place off: "12 5" gives
// "12", and blank text gives "0".
std::string numericToken(std::string_view text) {
    Words t(text);
    std::string_view first;
    if (!t.next(first)) return "0";
    return std::string(first);
}

}  // namespace

const std::string* RadiometrySettings::layerEntry(int layer) const {
    if (layer < 0 || layer > 2) return nullptr;
    const int16_t i = layerMaterial[static_cast<std::size_t>(layer)];
    if (i < 0 || static_cast<std::size_t>(i) >= materials.size()) return nullptr;
    return &materials[static_cast<std::size_t>(i)];
}

RadiometrySettings parseMaterDat(std::string_view bytes) {
    RadiometrySettings s;
    Words tokens(bytes);
    std::string_view tok;
    int16_t* ints[] = {&s.geometry, &s.layerMaterial[0], &s.layerMaterial[1], &s.layerMaterial[2]};
    std::string* texts[] = {
        &s.sphereRadius, &s.effectiveSurface[0], &s.effectiveSurface[1], &s.effectiveSurface[2],
        &s.thickness[2], &s.thickness[0],        &s.thickness[1],        &s.distance};
    // A file that ends early returns what was read so far; the remaining items keep their
    // defaults.
    for (int16_t* v : ints) {
        if (!tokens.next(tok)) return s;
        *v = toInt16(tok);
    }
    for (std::string* v : texts) {
        if (!tokens.next(tok)) return s;
        *v = cp1251ToUtf8(tok);
    }
    // The rest of the distance line is read as a (usually empty) line of its own.
    std::string_view rest = bytes.substr(tokens.position());
    while (!rest.empty()) {
        const std::size_t nl = rest.find('\n');
        std::string_view line = rest.substr(0, nl);
        rest = nl == std::string_view::npos ? std::string_view{} : rest.substr(nl + 1);
        // The CR goes before the empty test, so a blank CR LF line is not taken for a material.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty()) continue;
        // The cut is made on CP1251 bytes, one per character, before the conversion, so it cannot
        // split a UTF-8 sequence.
        if (line.size() > RadiometrySettings::kEntryLength)
            line = line.substr(0, RadiometrySettings::kEntryLength);
        s.materials.push_back(cp1251ToUtf8(line));
    }
    return s;
}

RadiometrySettings loadMaterDat(const std::filesystem::path& path) {
    const auto bytes = readFileBytes(path, kMaxMaterDatBytes);
    if (!bytes) return {};
    return parseMaterDat(*bytes);
}

std::string serializeMaterDat(const RadiometrySettings& s) {
    std::string out = cformat("%d %d %d %d\n", s.geometry, s.layerMaterial[0], s.layerMaterial[1],
                              s.layerMaterial[2]);
    const std::string* texts[] = {
        &s.sphereRadius, &s.effectiveSurface[0], &s.effectiveSurface[1], &s.effectiveSurface[2],
        &s.thickness[2], &s.thickness[0],        &s.thickness[1],        &s.distance};
    for (const std::string* v : texts)
        out += numericToken(*v) + "\n";
    for (const std::string& entry : s.materials) {
        // Line breaks inside an entry are dropped, since the reader would otherwise see two
        // materials. An entry with nothing left is skipped, as the reader skips empty lines.
        std::string line;
        for (char c : entry)
            if (c != '\r' && c != '\n') line += c;
        if (line.empty()) continue;
        out += line + "\n";
    }
    const std::string bytes = utf8ToCp1251(out);
    std::string dos;
    dos.reserve(bytes.size() + 32);
    // CR is added after the conversion; the text built above has bare LF endings, so each line
    // gets exactly one.
    for (char c : bytes) {
        if (c == '\n') dos += '\r';
        dos += c;
    }
    return dos;
}

bool saveMaterDat(const std::filesystem::path& path, const RadiometrySettings& settings) {
    return writeFileAtomic(path, serializeMaterDat(settings));
}

// "A=0.5" gives 0.5.
double materialCoefficient(std::string_view entry) {
    const auto eq = entry.find('=');
    if (eq == std::string_view::npos) return 0.0;
    return textToNumber(entry.substr(eq + 1));
}

// Without "=", find returns npos and substr keeps the whole entry as the name.
std::string materialName(std::string_view entry) {
    return std::string(entry.substr(0, entry.find('=')));
}

}  // namespace zev
