/*
 * Keeps a cursor (nuclide position, line position and half-life unit) over a library owned by the
 * caller, and turns the dialog's texts into changes of that library. Adding or removing a nuclide
 * ends in fillNuclides, which goes on to fillLines; line changes and a new nuclide selection run
 * fillLines alone. These two bring the positions back into range, so the text getters can index
 * the library once hasNuclide or hasLine holds.
 */
#include "nuclides/library_editor.h"

#include <algorithm>

#include "platform/codepage.h"
#include "platform/interaction.h"
#include "platform/numbers.h"

namespace zev {

namespace {

// The fields count characters; the names end up as CP1251 bytes in the file.
std::string limitField(std::string_view utf8) {
    // The cut is made in CP1251, where a character is one byte, so it cannot split one as a cut of
    // the UTF-8 text could.
    std::string bytes = utf8ToCp1251(utf8);
    if (bytes.size() > kEditorFieldLength) bytes.resize(kEditorFieldLength);
    return cp1251ToUtf8(bytes);
}

// Position 5 of 3 items becomes 2. The 0 returned for no items points at nothing, so callers still
// need hasNuclide or hasLine.
int clampIndex(int i, std::size_t count) {
    if (count == 0 || i < 0) return 0;
    return std::min(i, static_cast<int>(count) - 1);
}

}  // namespace

bool isEditorNumberChar(char c) {
    return (c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '-' || c == ' ';
}

void NukLibEditor::open() {
    nuclideIndex_ = 0;
    fillNuclides();
}

void NukLibEditor::fillNuclides() {
    // Back to years on each refill, so a half-life typed in days has to be converted before this
    // runs.
    days_ = false;
    lineIndex_ = 0;
    nuclideIndex_ = clampIndex(nuclideIndex_, lib_.count());
    fillLines();
}

void NukLibEditor::fillLines() {
    const std::size_t m =
        hasNuclide() ? lib_.lineCount(static_cast<std::size_t>(nuclideIndex_)) : 0;
    // The line position is kept where the nuclide has that many lines: 4 stays 4 with six lines
    // and becomes 2 with three.
    lineIndex_ = clampIndex(lineIndex_, m);
}

bool NukLibEditor::hasLine() const {
    return hasNuclide() && lib_.lineCount(static_cast<std::size_t>(nuclideIndex_)) > 0;
}

std::vector<std::string> NukLibEditor::nuclideNames() const {
    std::vector<std::string> names;
    for (const Nuk& n : lib_.nuclides())
        names.push_back(n.name);
    return names;
}

std::vector<std::string> NukLibEditor::lineTexts() const {
    std::vector<std::string> texts;
    if (!hasNuclide()) return texts;
    for (const GammaLine& l : lib_.at(static_cast<std::size_t>(nuclideIndex_)).lines)
        texts.push_back(cformat("%-9.4f", static_cast<double>(l.lineEnergy)));
    return texts;
}

std::string NukLibEditor::halfLifeText() const {
    if (!hasNuclide()) return {};
    const double v = lib_.at(static_cast<std::size_t>(nuclideIndex_)).halfLife / unitFactor();
    std::string text = cformat("%-9g", v);
    // 1.25e9 years prints as "1.25e+09 " and leaves here as "1.25e09 ".
    if (std::size_t plus = text.find('+'); plus != std::string::npos) text.erase(plus, 1);
    return text;
}

std::string NukLibEditor::yieldText() const {
    if (!hasLine()) return {};
    const GammaLine& l =
        lib_.line(static_cast<std::size_t>(nuclideIndex_), static_cast<std::size_t>(lineIndex_));
    return cformat("%-9.4f", static_cast<double>(l.yield));
}

void NukLibEditor::selectNuclide(int position) {
    nuclideIndex_ = clampIndex(position, lib_.count());
    fillLines();
}

void NukLibEditor::selectLine(int position) {
    const std::size_t m =
        hasNuclide() ? lib_.lineCount(static_cast<std::size_t>(nuclideIndex_)) : 0;
    lineIndex_ = clampIndex(position, m);
}

bool NukLibEditor::addNuclide(std::string_view nameText, std::string_view halfLifeText) {
    // The 39-character limit applies before trimming, so leading blanks use up part of it.
    std::string name = limitField(nameText);
    const auto blank = [](char c) { return isBlankByte(static_cast<unsigned char>(c)); };
    while (!name.empty() && blank(name.back()))
        name.pop_back();
    std::size_t lead = 0;
    while (lead < name.size() && blank(name[lead]))
        ++lead;
    name.erase(0, lead);
    // An empty or split name would shift every later item of the file on the next reading.
    if (name.empty()) return false;
    std::replace_if(name.begin(), name.end(), blank, '_');

    Nuk nuk;
    nuk.name = name;
    // Uses the unit still chosen in the dialog: "2" in days is stored as 41728.
    nuk.halfLife = static_cast<float>(textToNumber(limitField(halfLifeText)) * unitFactor());
    lib_.insert(nuk);
    nuclideIndex_ = std::max(lib_.find(name), 0);
    fillNuclides();
    return true;
}

void NukLibEditor::removeNuclide(Interaction& ui) {
    if (!hasNuclide()) return;
    if (ui.message("Удалить нуклид из библиотеки ?", "Удалить нуклид", Buttons::YesNo,
                   Icon::Question) != Answer::Yes)
        return;
    // The position stays, so the following nuclide moves under it; after removing the last of
    // three, fillNuclides turns 2 into 1.
    lib_.removeAt(static_cast<std::size_t>(nuclideIndex_));
    fillNuclides();
}

bool NukLibEditor::addLine(std::string_view energyText, std::string_view yieldText) {
    if (!hasNuclide()) return false;
    GammaLine line;
    line.lineEnergy = static_cast<float>(textToNumber(limitField(energyText)));
    line.yield = static_cast<float>(textToNumber(limitField(yieldText)));
    Nuk& nuk = lib_.at(static_cast<std::size_t>(nuclideIndex_));
    nuk.insertLine(line);
    // Sorting may put the line anywhere in the list, so it is looked up by the same float that was
    // stored, which makes the exact comparison hold.
    lineIndex_ = std::max(nuk.findLine(line.lineEnergy), 0);
    fillLines();
    return true;
}

void NukLibEditor::removeLine(Interaction& ui) {
    if (!hasLine()) return;
    if (ui.message("Удалить линию из списка ?", "Удалить линию", Buttons::YesNo, Icon::Question) !=
        Answer::Yes)
        return;
    Nuk& nuk = lib_.at(static_cast<std::size_t>(nuclideIndex_));
    nuk.lines.erase(nuk.lines.begin() + lineIndex_);
    fillLines();
}

}  // namespace zev
