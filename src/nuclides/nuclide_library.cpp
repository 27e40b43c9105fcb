/*
 * Holds nuclides and their gamma lines in sorted order and converts a library to and from its file
 * text. Loading runs readFileBytes, then parseLibrary, which fills a fresh NukLib through
 * insertLine and insert, so the order in the file does not matter. Saving passes
 * serializeLibrary's text to an atomic write. Parser and serializer have to agree on the item
 * sequence: the count, then for each nuclide its half-life, name, number of lines and three items
 * a line.
 */
#include "nuclides/nuclide_library.h"

#include <algorithm>

#include "nuclides/token_reader.h"
#include "platform/atomic_file.h"
#include "platform/codepage.h"
#include "platform/interaction.h"
#include "platform/numbers.h"

namespace zev {

std::size_t Nuk::insertLine(GammaLine line) {
    // Adding 0.5 to 0.5 and 0.7 gives index 1, behind the line already there.
    auto it = std::upper_bound(
        lines.begin(), lines.end(), line,
        [](const GammaLine& a, const GammaLine& b) { return a.lineEnergy < b.lineEnergy; });
    return static_cast<std::size_t>(lines.insert(it, line) - lines.begin());
}

// Exact comparison finds a value that was stored as this float; a recomputed energy may miss.
int Nuk::findLine(float energy) const {
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i].lineEnergy == energy) return static_cast<int>(i);
    return -1;
}

bool nuclideNameLess(std::string_view a, std::string_view b) {
    const std::string ca = utf8ToCp1251(a), cb = utf8ToCp1251(b);
    return std::lexicographical_compare(
        ca.begin(), ca.end(), cb.begin(), cb.end(), [](char x, char y) {
            // With signed char the Cyrillic bytes would be negative and sort ahead of Latin.
            // Unlike the order of the library list, case counts here.
            return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
        });
}

std::size_t NukLib::insert(const Nuk& nuk) {
    Nuk copy = nuk;
    // Lines ascend by energy, so the ones cut off are those of highest energy.
    if (copy.lines.size() > kMaxLinesKept) copy.lines.resize(kMaxLinesKept);
    auto it = std::upper_bound(nuks_.begin(), nuks_.end(), copy, [](const Nuk& a, const Nuk& b) {
        return nuclideNameLess(a.name, b.name);
    });
    return static_cast<std::size_t>(nuks_.insert(it, std::move(copy)) - nuks_.begin());
}

void NukLib::removeAt(std::size_t i) {
    if (i < nuks_.size()) nuks_.erase(nuks_.begin() + static_cast<std::ptrdiff_t>(i));
}

int NukLib::find(std::string_view name) const {
    for (std::size_t i = 0; i < nuks_.size(); ++i)
        if (nuks_[i].name == name) return static_cast<int>(i);
    return -1;
}

LibraryParse parseLibrary(std::string_view bytes) {
    LibraryParse out;
    TokenReader in(bytes);
    int64_t c = 0;
    if (!in.readInt(c)) {
        // An empty file is an empty library; anything else that does not start with a count
        // is not a library.
        out.malformed = TokenReader(bytes).word().size() > 0;
        return out;
    }
    // A negative count gives no nuclides; with 35 the first 20 are read and the rest of the text
    // is left alone.
    const int64_t nukCount = std::clamp<int64_t>(c, 0, kMaxLibraryNuclides);
    for (int64_t k = 0; k < nukCount; ++k) {
        Nuk nuk;
        int64_t m = 0;
        if (!in.readFloat(nuk.halfLife)) break;
        std::string_view name = in.word();
        if (name.empty()) break;
        nuk.name = cp1251ToUtf8(name);
        if (!in.readInt(m)) break;
        const int64_t lineCount = std::max<int64_t>(m, 0);
        // With m = 45, 40 lines are read and 5 x 3 = 15 items skipped. insertLine has sorted the
        // 40 by then, so insert keeps the 20 of lowest energy, not the first 20 in the file.
        const int64_t taken = std::min<int64_t>(lineCount, kMaxLinesRead);
        for (int64_t i = 0; i < taken; ++i) {
            GammaLine line;
            if (in.word().empty()) break;  // the label "name:i" only marks the line
            if (!in.readFloat(line.lineEnergy) || !in.readFloat(line.yield)) break;
            nuk.insertLine(line);
        }
        // Lines beyond those read are skipped, so the next nuclide is read from its own items.
        for (int64_t i = taken; i < lineCount && !in.failed(); ++i)
            in.skip(3);
        if (in.failed()) break;
        out.library.insert(nuk);
    }
    out.malformed = in.failed();
    return out;
}

std::string serializeLibrary(const NukLib& lib) {
    std::string text;
    auto item = [&text](std::string_view s) {
        text += s;
        text += "\r\n";
    };
    item(cformat("%zu", lib.count()));
    for (const Nuk& nuk : lib.nuclides()) {
        const std::string name = utf8ToCp1251(nuk.name);
        // "%g" keeps six digits: 30 years is 227991360 in memory and 2.27991e+08 in the file,
        // which the editor still shows as 30.
        item(formatG(nuk.halfLife));
        item(name);
        item(cformat("%zu", nuk.lines.size()));
        for (std::size_t i = 0; i < nuk.lines.size(); ++i) {
            // The padding blanks are white space to the reader, which takes the label as one word
            // and drops it.
            item(name + cformat(":%-3d", static_cast<int>(i)));
            item(formatG(nuk.lines[i].lineEnergy));
            item(formatG(nuk.lines[i].yield));
        }
    }
    return text;
}

bool loadLibrary(const std::filesystem::path& path, NukLib& lib, Interaction* ui) {
    // Cleared before reading, so a failure cannot leave the previous library's nuclides behind.
    lib.clear();
    std::optional<std::string> bytes = readFileBytes(path, kMaxLibraryFileBytes);
    if (!bytes) return false;
    LibraryParse parsed = parseLibrary(*bytes);
    lib = std::move(parsed.library);
    if (parsed.malformed && ui) {
        const std::string shown = path.string();
        // The path is part of the key, so two damaged files are each reported.
        ui->messageOnce("nuclide-library:" + shown,
                        cformat("Невозможно загрузить файл %s", shown.c_str()),
                        "Библиотеки нуклидов", Buttons::Ok, Icon::Exclamation);
    }
    return true;
}

bool saveLibrary(const std::filesystem::path& path, const NukLib& lib) {
    return writeFileAtomic(path, serializeLibrary(lib));
}

}  // namespace zev
