#pragma once
// The nuclide editor's state and operations, without widgets: the dialog shows `nuclideNames()`,
// `lineTexts()`, `halfLifeText()` and `yieldText()`, and forwards its buttons here. Changes go to
// the library in place; the library dialog saves or reloads it afterwards.
#include <string>
#include <string_view>
#include <vector>

#include "nuclides/nuclide_library.h"

namespace zev {

class Interaction;

class NukLibEditor {
  public:
    explicit NukLibEditor(NukLib& library) : lib_(library) {}

    // Opening: the first nuclide, half-life in years.
    void open();

    int nuclideIndex() const { return nuclideIndex_; }
    int lineIndex() const { return lineIndex_; }
    bool days() const { return days_; }
    bool hasNuclide() const { return !lib_.empty(); }
    bool hasLine() const;

    std::vector<std::string> nuclideNames() const;
    // Line energies, "%-9.4f".
    std::vector<std::string> lineTexts() const;
    // The half-life in the chosen unit, "%-9g" without the first "+" (so the field's character
    // filter accepts it); empty for an empty library.
    std::string halfLifeText() const;
    // The current line's yield, "%-9.4f"; empty when the nuclide has no lines.
    std::string yieldText() const;

    // "Лет" / "Суток".
    void setDays(bool days) { days_ = days; }
    // Selection in the nuclide box (a negative position counts as 0); resets the line index.
    void selectNuclide(int position);
    void selectLine(int position);

    // "Добавить" of the nuclide: the name is trimmed and inner blanks become "_" (a name is one
    // word in the file); an empty name adds nothing. Returns false when nothing was added.
    bool addNuclide(std::string_view nameText, std::string_view halfLifeText);
    // "Удалить" of the nuclide, after the question; nothing without a current nuclide.
    void removeNuclide(Interaction& ui);
    // "Добавить" of the line; nothing without a current nuclide. Returns false then.
    bool addLine(std::string_view energyText, std::string_view yieldText);
    // "Удалить" of the line, after the question; nothing without a current line.
    void removeLine(Interaction& ui);

    double unitFactor() const { return days_ ? kHalfLifeDayUnit : kHalfLifeYearUnit; }

  private:
    void fillNuclides();
    void fillLines();
    NukLib& lib_;
    int nuclideIndex_ = 0;
    int lineIndex_ = 0;
    bool days_ = false;
};

// The edit fields hold at most 39 characters.
inline constexpr std::size_t kEditorFieldLength = 39;
// The characters the half-life and yield fields admit: digits, ".", "e", "E", "-" and blank.
bool isEditorNumberChar(char c);

}  // namespace zev
