#pragma once
// Radiometry: the emission of a point, plane or spherical source seen behind up to three
// absorbing layers, from the count rate below 3 MeV of a spectrum. Lengths in cm, surfaces in
// cm², attenuation coefficients in 1/cm, count rates per second.
#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "radiometry/mater_dat.h"

namespace zev {

class Frame_qel;
class Interaction;

// The second exponential integral in the system's approximation: 15 series terms with
// Euler's constant 0.5772 below 5, and E1 ~ 0.0263 exp(-1.1 x) from 5 on.
double expIntegralE2(double x);

// μt = μ1 t1 + μ2 t2 + μ3 t3; a layer without a material counts 0.
double attenuationThickness(const RadiometrySettings& s);

// Σ displayCounts over the channels below the channel of 3.0 MeV, in single precision.
float countsBelow3MeV(const Frame_qel& spectrum);
// Counts per second and cm²: the counts below 3 MeV / S / live time; 0 when either is 0.
double countRateBelow3MeV(const Frame_qel& spectrum, double effectiveSurface);

struct RadiometryResult {
    double value = 0.0;
    std::string quantity;           // "Поток" or "Удельрый поток"
    std::string unit;               // "[1/сек]" or "[1/сек/см2]"
    std::string valueText() const;  // "%9.3g"
};

// The result for count rate q. A sphere without absorber with the distance not greater than the
// radius shows its message and gives 0.
RadiometryResult radiometryResult(const RadiometrySettings& s, double q, Interaction& ui);
RadiometryResult computeRadiometry(const RadiometrySettings& s, const Frame_qel& spectrum,
                                   Interaction& ui);

// "Радиометрия - " and the part of the spectrum window's title after its first "- ".
std::string radiometryCaption(std::string_view windowTitle);

// The settings dialog: changing the geometry keeps the shown effective surface for the old
// geometry and returns the one to show for the new one.
std::string switchGeometry(RadiometrySettings& s, int newGeometry, std::string_view shownSurface);

// The materials dialog. "Добавить": the name (cut at any "="), "=" and the coefficient text are
// appended; returns the new entry's index.
int addMaterialEntry(std::vector<std::string>& list, std::string_view nameText,
                     std::string_view coefficientText);
// "Удалить": asks, then removes the entry; false when nothing was removed.
bool deleteMaterialEntry(std::vector<std::string>& list, int index, Interaction& ui);
// Acceptance: the edited list becomes the material list of every layer; layer 1 takes the entry
// selected in the dialog, layers 2 and 3 find the entries they showed again (none when gone).
void acceptMaterialList(RadiometrySettings& s, std::vector<std::string> edited, int selectedIndex);

// The result window: loads "mater.dat" when it opens, recomputes when new settings are accepted
// and writes the file then and when it closes.
class RadiometryWindow {
  public:
    RadiometryWindow(std::filesystem::path materDat, const Frame_qel& spectrum, Interaction& ui);
    const RadiometrySettings& settings() const { return settings_; }
    const RadiometryResult& result() const { return result_; }
    // "Режим..." accepted. Returns false when the file could not be written.
    bool acceptSettings(RadiometrySettings settings);
    // "Закрыть". Returns false when the file could not be written.
    bool close();

  private:
    std::filesystem::path path_;
    const Frame_qel& spectrum_;
    Interaction& ui_;
    RadiometrySettings settings_;
    RadiometryResult result_;
};

}  // namespace zev
