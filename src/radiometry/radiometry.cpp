/*
 * Turns a measured spectrum and the typed source geometry into a source flux. Counts below the
 * upper energy are divided by surface and live time to give a rate q, which radiometryResult
 * scales by a formula for the plane, sphere or point source, allowing for attenuation in three
 * barrier layers. The helpers after that edit the settings and the material list, keeping layer
 * indices matched to their entries. RadiometryWindow ties it together: it loads the settings,
 * computes, and on acceptance stores, saves and recomputes.
 */
#include "radiometry/radiometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/interaction.h"
#include "platform/numbers.h"
#include "spectrum/spectrum_record.h"

namespace zev {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr float kUpperEnergy = 3.0f;  // MeV

}  // namespace

// Uses E2(x) = exp(-x) - x * E1(x). Below 5, E1 comes from its power series cut at 15 terms; from
// 5 on, a fitted exponential replaces it. For x = 1 the sum is about -0.7966, E1 about 0.2194 and
// the result about 0.1485.
double expIntegralE2(double x) {
    // E2(0) is 1, meaning no attenuation. Returning here also keeps zero away from the logarithm
    // and the division by x.
    if (x <= 0.0) return 1.0;
    double e1;
    if (x >= 5.0) {
        e1 = 0.0263 * mexp(-1.1 * x);
    } else {
        double sum = 0.0;
        double power = 1.0;      // (-x)^i
        double factorial = 1.0;  // i!
        for (int i = 1; i <= 15; ++i) {
            power *= -x;
            factorial *= i;
            sum += power / (i * factorial);
        }
        e1 = -(mlog(x) + 0.5772 + sum);
    }
    return x * (mexp(-x) / x - e1);
}

// Sums coefficient times thickness, a dimensionless number: 0.5 1/cm over 2 cm adds 1. A layer
// without a valid material adds nothing, whatever its thickness.
double attenuationThickness(const RadiometrySettings& s) {
    double mut = 0.0;
    for (int layer = 0; layer < 3; ++layer) {
        const std::string* entry = s.layerEntry(layer);
        if (!entry) continue;
        mut += materialCoefficient(*entry) *
               textToNumber(s.thickness[static_cast<std::size_t>(layer)]);
    }
    return mut;
}

float countsBelow3MeV(const Frame_qel& spectrum) {
    const double channel = spectrum.tableEnergyToChannel(kUpperEnergy, 0);
    // The channel is truncated and used as an exclusive end: 700.6 sums channels 0 to 699.
    // Negative values become 0 before the cast to an unsigned type, and the array size bounds the
    // loop even if channelCount is larger.
    const std::size_t n =
        std::min<std::size_t>({static_cast<std::size_t>(std::max(0, truncToInt32(channel))),
                               static_cast<std::size_t>(std::max<int>(0, spectrum.channelCount)),
                               spectrum.displayCounts.size()});
    float c = 0.0f;
    for (std::size_t i = 0; i < n; ++i)
        c += static_cast<float>(spectrum.displayCounts[i]);
    return c;
}

// A zero live time or surface gives a rate of 0 instead of a division by zero. 1200 counts,
// surface 4 and live time 100 give 3.
double countRateBelow3MeV(const Frame_qel& spectrum, double effectiveSurface) {
    if (spectrum.liveTime == 0 || effectiveSurface == 0.0) return 0.0;
    return countsBelow3MeV(spectrum) / effectiveSurface / spectrum.liveTime;
}

std::string RadiometryResult::valueText() const {
    return cformat("%9.3g", value);
}

RadiometryResult radiometryResult(const RadiometrySettings& s, double q, Interaction& ui) {
    RadiometryResult res;
    res.quantity = "Поток";
    res.unit = "[1/сек]";
    const double mut = attenuationThickness(s);
    const double r = textToNumber(s.sphereRadius);
    const double R = textToNumber(s.distance);
    switch (s.effectiveGeometry()) {
        case RadiometrySettings::kPlane: {
            res.quantity = "Удельрый поток";
            res.unit = "[1/сек/см2]";
            const double e2 = expIntegralE2(mut);
            // With no barrier E2 is 1 and the value is simply 2q.
            res.value = e2 != 0.0 ? 2.0 * q / e2 : 0.0;
            break;
        }
        case RadiometrySettings::kSphere:
            // Without attenuation both E2 terms below would be 1 and their difference 0, so that
            // case needs its own formula.
            if (mut != 0.0) {
                double c = 0.0;
                // r + R <= 0 (negative typed values) has no slant path.
                if (r != 0.0 && R != 0.0 && r + R > 0.0) c = std::cos(matan(r / (r + R)));
                // c is the cosine of the slant angle, so mut / c is the longer path through the
                // barrier. For r = R = 1 it is about 0.894. A c left at 0 gives a value of 0
                // instead of a division by zero.
                const double m = c != 0.0 ? expIntegralE2(mut) - expIntegralE2(mut / c) : 0.0;
                res.value = m != 0.0 ? 2.0 * kPi * r * r * q / m : 0.0;
            } else {
                double u = 0.0;
                // R = r would divide by zero in u. After the message u stays 0, so the logarithm
                // is skipped and the value is 0.
                if (R <= r)
                    ui.message("Расстояние до источника должно быть больше радиуса шара !", "",
                               Buttons::Ok, Icon::Exclamation);
                else
                    u = (r + R) / (R - r);
                // For r = 1 and R = 2, u is 3, l is about 0.704 and the value about 23.8 q.
                const double l = u > 0.0 ? 2.0 * r * R - mlog(u) * (R * R - r * r) : 0.0;
                res.value = l > 0.0 ? (4.0 * kPi / 3.0) * r * r * r * 4.0 * q / l : 0.0;
            }
            break;
        default:
            // The rate is spread over a sphere of radius R and raised by the barrier's
            // attenuation: R = 10 without a barrier gives about 1257 q.
            res.value = mexp(mut) * 4.0 * kPi * R * R * q;
            break;
    }
    // Only absurd typed values (a distance of 1e999) get here; the window shows 0 for them.
    if (!std::isfinite(res.value)) res.value = 0.0;
    return res;
}

// Each geometry has its own surface, so the one used must follow effectiveGeometry, as the formula
// choice does.
RadiometryResult computeRadiometry(const RadiometrySettings& s, const Frame_qel& spectrum,
                                   Interaction& ui) {
    const double S =
        textToNumber(s.effectiveSurface[static_cast<std::size_t>(s.effectiveGeometry())]);
    return radiometryResult(s, countRateBelow3MeV(spectrum, S), ui);
}

// Cuts after the first "- ", so "a - b - c" gives "b - c"; a title without it is used whole.
std::string radiometryCaption(std::string_view windowTitle) {
    const auto dash = windowTitle.find("- ");
    const std::string_view part =
        dash == std::string_view::npos ? windowTitle : windowTitle.substr(dash + 2);
    return "Радиометрия - " + std::string(part);
}

std::string switchGeometry(RadiometrySettings& s, int newGeometry, std::string_view shownSurface) {
    // The shown text belongs to the old geometry, so it must be stored before geometry changes;
    // the return value is the text to show for the new one.
    s.effectiveSurface[static_cast<std::size_t>(s.effectiveGeometry())] = std::string(shownSurface);
    s.geometry = static_cast<int16_t>(newGeometry);
    return s.effectiveSurface[static_cast<std::size_t>(s.effectiveGeometry())];
}

int addMaterialEntry(std::vector<std::string>& list, std::string_view nameText,
                     std::string_view coefficientText) {
    // The name is cut at its first "=", so that the coefficient is found after the entry's own
    // separator: "a=b" with "0.5" becomes "a=0.5".
    list.push_back(materialName(nameText) + "=" + std::string(coefficientText));
    return static_cast<int>(list.size()) - 1;
}

// Erasing shifts later entries down by one. Layer indices are not adjusted here;
// acceptMaterialList finds them again by text.
bool deleteMaterialEntry(std::vector<std::string>& list, int index, Interaction& ui) {
    if (index < 0 || static_cast<std::size_t>(index) >= list.size()) return false;
    if (ui.message("Удалить запись из списка ?", "qel", Buttons::YesNo, Icon::Question) !=
        Answer::Yes)
        return false;
    list.erase(list.begin() + index);
    return true;
}

// Layers 2 and 3 keep their material by its text, since indices shift with editing: if C was at 2
// in A, B, C and A was deleted, it is found at 1. The texts must be copied before the list is
// replaced. A removed or changed entry gives -1, and among duplicates the first is taken. Layer 1
// takes the selected entry.
void acceptMaterialList(RadiometrySettings& s, std::vector<std::string> edited, int selectedIndex) {
    std::array<std::string, 2> shown;
    for (int layer = 1; layer < 3; ++layer)
        if (const std::string* e = s.layerEntry(layer))
            shown[static_cast<std::size_t>(layer - 1)] = *e;
    s.materials = std::move(edited);
    const bool selectionValid =
        selectedIndex >= 0 && static_cast<std::size_t>(selectedIndex) < s.materials.size();
    s.layerMaterial[0] = static_cast<int16_t>(selectionValid ? selectedIndex : -1);
    for (int layer = 1; layer < 3; ++layer) {
        const std::string& name = shown[static_cast<std::size_t>(layer - 1)];
        int16_t index = -1;
        if (!name.empty()) {
            const auto it = std::find(s.materials.begin(), s.materials.end(), name);
            if (it != s.materials.end()) index = static_cast<int16_t>(it - s.materials.begin());
        }
        s.layerMaterial[static_cast<std::size_t>(layer)] = index;
    }
}

// settings_ is loaded through path_, so path_ must stay declared before it in the class: members
// are initialized in declaration order.
RadiometryWindow::RadiometryWindow(std::filesystem::path materDat, const Frame_qel& spectrum,
                                   Interaction& ui)
    : path_(std::move(materDat)), spectrum_(spectrum), ui_(ui), settings_(loadMaterDat(path_)) {
    result_ = computeRadiometry(settings_, spectrum_, ui_);
}

// The new settings take effect and the result is recomputed even when the write fails; the return
// value reports the file alone.
bool RadiometryWindow::acceptSettings(RadiometrySettings settings) {
    settings_ = std::move(settings);
    const bool saved = saveMaterDat(path_, settings_);
    result_ = computeRadiometry(settings_, spectrum_, ui_);
    return saved;
}

bool RadiometryWindow::close() {
    return saveMaterDat(path_, settings_);
}

}  // namespace zev
