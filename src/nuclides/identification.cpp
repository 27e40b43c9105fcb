/*
 * Assigns library lines to the peaks of a spectrum and prints the result as a report. A peak
 * matches when it lies within a relative window around a line; the nuclide found then predicts the
 * areas of its other lines, using their yields and the efficiency calibration, and claims lower
 * peaks that fit. The results live in the peaks themselves, where a line energy of 0 means not
 * assigned, so peaks that already carry a line are left alone. The command runs the identification
 * first and marks the reference peak afterwards, because the mark replaces the nuclide name.
 * Energies are in MeV and tolerances in percent.
 */
#include "nuclides/identification.h"

#include <algorithm>
#include <cmath>

#include "peaks/peak_text.h"
#include "platform/interaction.h"
#include "platform/numbers.h"
#include "platform/profile.h"

namespace zev {

namespace {

// Window width of a 4.5 keV half-window expressed in % of a line energy, and the product of
// tolerance and energy below which it takes over.
constexpr double kLowEnergyWindow = 0.45;
constexpr double kLowEnergyLimit = 0.4;
// Largest deviation from the predicted area, as a multiple of it. For a peak of non-negative area
// only the upper side excludes: up to 4.5 times the prediction passes.
constexpr double kAreaCheck = 3.5;

const double kSqrt2Pi = std::sqrt(2.0 * M_PI);
// A Gaussian's full width at half maximum is sqrt(8 ln 2), about 2.355, times its sigma.
const double kFwhmToSigma = 1.0 / std::sqrt(8.0 * std::log(2.0));

// Solves a small dense system by Gaussian elimination; false when it is singular.
bool solve(std::vector<std::vector<double>> a, std::vector<double> b, std::vector<double>& x) {
    const std::size_t n = b.size();
    double scale = 0.0;
    for (const auto& row : a)
        for (double v : row)
            scale = std::max(scale, std::fabs(v));
    // Refuses a matrix that is all zeros or holds an infinity, for which the relative pivot limit
    // below would be meaningless.
    if (!(scale > 0.0) || !std::isfinite(scale)) return false;
    for (std::size_t col = 0; col < n; ++col) {
        // Takes the largest remaining element of the column as pivot, which limits the growth of
        // rounding errors in the elimination.
        std::size_t pivot = col;
        for (std::size_t r = col + 1; r < n; ++r)
            if (std::fabs(a[r][col]) > std::fabs(a[pivot][col])) pivot = r;
        // Relative to the matrix: fewer distinct energies than coefficients leave a pivot that
        // is zero up to rounding.
        if (std::fabs(a[pivot][col]) <= 1e-12 * scale) return false;
        std::swap(a[col], a[pivot]);
        std::swap(b[col], b[pivot]);
        for (std::size_t r = col + 1; r < n; ++r) {
            const double f = a[r][col] / a[col][col];
            for (std::size_t c = col; c < n; ++c)
                a[r][c] -= f * a[col][c];
            b[r] -= f * b[col];
        }
    }
    x.assign(n, 0.0);
    // The index is unsigned: testing before the decrement visits n-1 down to 0 and stops without
    // wrapping.
    for (std::size_t i = n; i-- > 0;) {
        double s = b[i];
        for (std::size_t c = i + 1; c < n; ++c)
            s -= a[i][c] * x[c];
        x[i] = s / a[i][i];
        // The pivot test looks only at the matrix, so a NaN on the right-hand side is caught here.
        // x may then be partly filled, and the caller has to discard it.
        if (!std::isfinite(x[i])) return false;
    }
    return true;
}

// Fixed-width texts count characters, as the CP1251 bytes of the protocol do.
std::size_t charCount(std::string_view utf8) {
    std::size_t n = 0;
    // Skips UTF-8 continuation bytes (10xxxxxx), so "репер" counts as 5 characters although it
    // takes 10 bytes.
    for (char c : utf8)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
}

// The width is a minimum in characters: longer text is not cut and pushes the rest of its row to
// the right.
std::string padLeft(std::string text, std::size_t width, char fill) {
    const std::size_t n = charCount(text);
    if (n < width) text.insert(0, width - n, fill);
    return text;
}

// A number in the stream's default format with precision p, right-aligned in width w.
std::string num(double v, int p, int w, char fill = '_') {
    return padLeft(formatGeneral(v, p), static_cast<std::size_t>(w), fill);
}

// A line of a nuclide other than `own` that the peak at p matches strictly closer than the line
// at e: such a peak belongs to the direct match of its own turn, not to a further line of `own`.
bool closerLineOfAnother(const NukLib& library, const Nuk& own, double tolerance, double p,
                         double e) {
    const double distance = std::fabs(p - e);
    for (const Nuk& nuk : library.nuclides()) {
        // Compares addresses, so `own` must be the library's own element; a copy would be taken
        // for another nuclide.
        if (&nuk == &own) continue;
        const std::size_t lines = std::min(nuk.lines.size(), kMaxLinesKept);
        for (std::size_t j = 0; j < lines; ++j) {
            const double other = nuk.lines[j].lineEnergy;
            if (peakMatchesLine(tolerance, p, other) && std::fabs(p - other) < distance)
                return true;
        }
    }
    return false;
}

}  // namespace

double clampTolerance(double t) {
    // Written as a negation so that NaN also becomes 0.
    if (!(t > 0.0)) return 0.0;
    if (t >= kMaxTolerance) return kMaxTolerance;
    return t;
}

double readTolerance(const Profile& s) {
    return clampTolerance(textToNumber(s.getString("Ident", "dopusk", "5.0")));
}

void writeTolerance(Profile& s, double tolerance) {
    // Stores the value as given; the limits are applied when readTolerance() reads it back.
    s.setString("Ident", "dopusk", cformat("%f", tolerance));
}

double effectiveTolerance(double tolerance, double e) {
    if (!(e > 0.0)) return 0.0;
    return tolerance * e > kLowEnergyLimit ? tolerance : kLowEnergyWindow / e;
}

bool peakMatchesLine(double tolerance, double p, double e) {
    if (!(e > 0.0)) return false;
    // The deviation is relative to the line, not the peak, and one exactly at the edge of the
    // window does not match.
    return std::fabs((p - e) / e) < effectiveTolerance(tolerance, e) / 100.0;
}

// Area of a Gaussian with the peak's height, taking the resolution as full width at half maximum
// in percent of the energy. For 0.662 MeV, 7 % and height 100, sigma is about 0.0197 MeV and the
// area about 4.93. It is in height times MeV, so it is comparable only with other results of this
// function.
double peakAreaEstimate(const TPic& peak) {
    const double sigmaE = static_cast<double>(peak.energy) * peak.resolution / 100.0 * kFwhmToSigma;
    return kSqrt2Pi * sigmaE * peak.height;
}

// Least-squares polynomial in mlog(energy) through the (energy, value) pairs of the second vector.
// The values are fitted as stored, and at() passes the fitted one through mexp(). A missing, empty
// or odd-length vector gives an object without a calibration.
IdentEfficiency IdentEfficiency::fromVectors(const ParamVectors& vectors) {
    IdentEfficiency eff;
    if (vectors.size() < 2) return eff;
    const ParamVector& v = vectors[1];
    const int count = std::clamp<int>(v.count, 0, ParamVector::kMaxValues);
    if (count % 2 != 0 || count == 0) return eff;
    const int p = count / 2;
    if (p == 1 && v.values[0] == 0.0) return eff;
    // The degree is one less than the number of pairs, up to a cubic: two pairs give a line, four
    // or more a cubic.
    const int d = std::min(p - 1, 3);
    const std::size_t m = static_cast<std::size_t>(d) + 1;
    // The normal equations need the sums of x to the powers 0 to 2m-2, which is 7 sums for a cubic
    // with m = 4.
    std::vector<double> powers(2 * m - 1, 0.0), rhs(m, 0.0);
    for (int i = 0; i < p; ++i) {
        const double e = v.values[static_cast<std::size_t>(2 * i)];
        // A zero energy has no logarithm. The degree was set from all pairs, so three pairs with
        // one skipped leave two points for a quadratic; solve() then finds the system singular and
        // no calibration results.
        if (e == 0.0) continue;
        const double x = mlog(e), y = v.values[static_cast<std::size_t>(2 * i + 1)];
        double xp = 1.0;
        for (std::size_t k = 0; k < powers.size(); ++k) {
            powers[k] += xp;
            if (k < m) rhs[k] += y * xp;
            xp *= x;
        }
    }
    std::vector<std::vector<double>> a(m, std::vector<double>(m));
    for (std::size_t j = 0; j < m; ++j)
        for (std::size_t k = 0; k < m; ++k)
            a[j][k] = powers[j + k];
    if (!solve(std::move(a), std::move(rhs), eff.coeffs_)) {
        eff.coeffs_.clear();
        return eff;
    }
    eff.valid_ = true;
    return eff;
}

double IdentEfficiency::at(double energy) const {
    if (!valid_) return -1.0;
    const double x = mlog(energy);
    double y = 0.0;
    // Horner's scheme, starting from the highest coefficient.
    for (std::size_t k = coeffs_.size(); k-- > 0;)
        y = y * x + coeffs_[k];
    return mexp(y);
}

double IdentEfficiency::ratio(double e2, double e1) const {
    // Without a calibration the areas are predicted from the yields alone.
    if (!valid_) return 1.0;
    return at(e2) / at(e1);
}

// Returns the number of assignments made, not of peaks: a peak passed on to a closer nuclide
// counts each time.
int identify(TPicList& peaks, const NukLib& library, const IdentSettings& settings,
             const ParamVectors& globalVectors, Interaction& ui,
             const std::function<void()>& openLibraryDialog) {
    if (library.empty()) {
        if (ui.message("Текущая библиотека нуклидов дефектна\n желаете редактировать библиотеку?",
                       "Идентификация", Buttons::OkCancel, Icon::Question) == Answer::Ok &&
            openLibraryDialog)
            openLibraryDialog();
        // Returns even if the library was just edited; identification has to be started again.
        return 0;
    }
    const double tol = clampTolerance(settings.tolerance);
    const ReferenceZone& zone = settings.zone;
    const IdentEfficiency eff = IdentEfficiency::fromVectors(globalVectors);
    const int n = peaks.count();
    int assignments = 0;
    // Runs from the last peak down, so a nuclide found at one peak can claim only peaks of lower
    // index, which have not had their own turn yet.
    for (int i = n - 1; i >= 0; --i) {
        TPic& peak = peaks.at(i);
        // The pulser reference at the top of the spectrum has no library line.
        if (i == n - 1 && peak.channel > 700.0f && peak.countRate >= zone.sRepMin &&
            peak.countRate < 60.0f && !zone.noReper)
            continue;
        // Skips peaks claimed as a further line of a higher peak, and those still assigned from an
        // earlier run.
        if (peak.lineEnergy != 0.0f) continue;

        const double p = peak.energy;
        const Nuk* found = nullptr;
        std::size_t foundLine = 0;
        for (const Nuk& nuk : library.nuclides()) {
            const std::size_t lines = std::min(nuk.lines.size(), kMaxLinesKept);
            for (std::size_t j = 0; j < lines; ++j) {
                const double e = nuk.lines[j].lineEnergy;
                if (!peakMatchesLine(tol, p, e)) continue;
                // The first match is taken as it is; a later one must be strictly closer, so at
                // equal distance the earlier nuclide in the library stays.
                if (peak.lineEnergy != 0.0f &&
                    !(std::fabs(p - e) < std::fabs(p - static_cast<double>(peak.lineEnergy))))
                    continue;
                peak.lineEnergy = nuk.lines[j].lineEnergy;
                peak.lineYield = nuk.lines[j].yield;
                peak.setNuclide(nuk.name);
                ++assignments;
                found = &nuk;
                foundLine = j;
                break;
            }
        }
        if (!found) continue;

        const double e1 = found->lines[foundLine].lineEnergy;
        const double y1 = found->lines[foundLine].yield;
        const double a1 = peakAreaEstimate(peak);
        // Without a yield for the line found there is nothing to scale the other lines by.
        if (!(y1 > 0.0)) continue;
        const std::size_t lines = std::min(found->lines.size(), kMaxLinesKept);
        for (std::size_t j = 0; j < lines; ++j) {
            if (j == foundLine) continue;
            const double e2 = found->lines[j].lineEnergy;
            const double y2 = found->lines[j].yield;
            if (!(e2 > 0.0)) continue;
            // Scales the area of the peak found by yield and efficiency. With area 100, yields 0.8
            // and 0.4 and an efficiency ratio of 1.5, the other line should show 75, and a peak of
            // up to 337.5 is accepted for it. A yield of 0 predicts 0 and accepts no peak, since
            // the test below is strict.
            const double x = a1 * y2 / y1 * eff.ratio(e2, e1);
            // Guards against an efficiency of 0 or an overflow in the ratio.
            if (!std::isfinite(x)) continue;
            for (int k = 0; k < i; ++k) {
                TPic& other = peaks.at(k);
                if (other.lineEnergy != 0.0f) continue;
                if (!peakMatchesLine(tol, other.energy, e2)) continue;
                if (!(std::fabs(peakAreaEstimate(other) - x) < kAreaCheck * std::fabs(x))) continue;
                if (closerLineOfAnother(library, *found, tol, other.energy, e2)) continue;
                other.lineEnergy = found->lines[j].lineEnergy;
                other.lineYield = found->lines[j].yield;
                other.setNuclide(found->name);
                ++assignments;
                // One peak per line: the lowest index that passes every test gets it.
                break;
            }
        }
    }
    return assignments;
}

// Returns the index of the marked peak, or -1. The limits come from the zone, while identify()
// skips the top peak by a fixed channel and upper rate, so a peak may pass one test and not the
// other.
int markReference(TPicList& peaks, const ReferenceZone& zone) {
    if (zone.noReper) return -1;
    for (int i = peaks.count() - 1; i >= 0; --i) {
        TPic& p = peaks.at(i);
        if (p.channel > static_cast<float>(zone.kRepMin) && p.countRate >= zone.sRepMin &&
            p.countRate < zone.sRepMax) {
            // The first peak of the list is not marked, and the search ends there.
            if (i == 0) return -1;
            // Changes the name only; a line energy and yield set by identify() remain.
            p.setNuclide("репер");
            return i;
        }
    }
    return -1;
}

// False only when there are no peaks. The reference is marked even if the library was empty or no
// line matched.
bool identificationCommand(TPicList& peaks, const NukLib& library, const IdentSettings& settings,
                           const ParamVectors& globalVectors, Interaction& ui,
                           const std::function<void()>& openLibraryDialog) {
    if (peaks.empty()) {
        ui.message("Нет пиков для идентификации", "Идентификация", Buttons::Ok, Icon::None);
        return false;
    }
    identify(peaks, library, settings, globalVectors, ui, openLibraryDialog);
    markReference(peaks, settings.zone);
    return true;
}

bool toleranceCommand(IdentSettings& settings, Interaction& ui) {
    std::optional<std::string> text = ui.inputBox(
        "Допуск энергии линии (0 - 20 %%)", "Идентификация", cformat("%f", settings.tolerance), 20);
    // Cancelling leaves the settings as they were. A new value is changed in memory only;
    // writeTolerance() is what stores it.
    if (!text) return false;
    settings.tolerance = clampTolerance(textToNumber(*text));
    return true;
}

double significantRound(double x, int n) {
    int p = 0;
    while (p < n && !(powerOfTen(p) >= x))
        ++p;
    const double s = powerOfTen(p - n);
    return s * std::floor(x / s + 0.5);
}

std::string identificationReportRow(int k, const TPic& peak) {
    std::string row;
    row += padLeft(cformat("%d", k), 2, '_');
    row += "___|_";
    row += padLeft(std::string(peak.nuclideName()), 5, '_');
    row += "_|";
    row += num(significantRound(peak.channel, 4), 6, 6);
    row += "_|__";
    row += num(significantRound(peak.energy, 4), 6, 6);
    row += "_|_";
    if (peak.lineEnergy == 0.0f) {
        // Together with the next piece this fills 18 characters, as many as the line energy,
        // separator, sign and deviation of the other branch when they fit their widths.
        row += "________|______";
        row += "___";
    } else {
        row += num(significantRound(peak.lineEnergy, 4), 6, 6);
        row += "__|__";
        // Peak minus line in keV. The sign gets a column of its own, so the magnitude is rounded
        // and padded separately.
        const double d = (static_cast<double>(peak.energy) - peak.lineEnergy) * 1000.0;
        if (d < 0.0) {
            const double a = -d;
            row += "-";
            // One more digit above 1 keeps the step at 0.0001 for deviations up to 10 keV.
            row += num(significantRound(a, a <= 1.0 ? 4 : 5), 6, 6, ' ');
        } else {
            row += "_";
            row += num(significantRound(d, d <= 1.0 ? 4 : 5), 6, 6);
        }
    }
    row += "___|______";
    row += num(significantRound(peak.resolution, 3), 4, 4);
    row += "_____|__";
    row += num(significantRound(peak.netArea, 5), 6, 6);
    row += "_|____";
    // A peak without net area (not one the search makes) gets the error the peak dialog shows
    // for it.
    const double divisor = peak.netArea > 0.0f ? static_cast<double>(peak.netArea) : 0.5;
    // Twice the square root of the window area in percent of the net area: 2500 and 1000 give 200
    // * 50 / 1000 = 10 %.
    row += num(significantRound(200.0 * msqrt(peak.windowArea) / divisor, 3), 4, 4);
    row += "____\n";
    return row;
}

std::string identificationReport(const TPicList& peaks, bool detailed) {
    const std::string rule = std::string(93, '_') + "\n";
    std::string out = "\nОтчет по идентификации:\n";
    out += "Всего пиков\t" + cformat("%d", peaks.count()) + "\n";
    // The detailed form replaces the table: one bracketed parameter block for each peak, then an
    // early return.
    if (detailed) {
        for (int k = 1; k <= peaks.count(); ++k) {
            out += "{{{Пик\t" + cformat("%d", k) + "\n";
            out += peakParameterBlock(peaks.at(k - 1));
            out += "}}}\n";
        }
        return out;
    }
    out += rule;
    out +=
        "Пик: |нуклид | канал | энергия | энергия | отклонение | относительное | площадь | "
        "погрешность\n";
    out +=
        "     |       |  пика |  пика,  |  линии, |    пика,   |   разрешение, |   пика, |   "
        "площади,\n";
    out +=
        "     |       |       |   МэВ   |   МэВ   |     кэВ    |        %      |         |      "
        "(%)\n";
    out += rule;
    // Peaks are numbered from 1 in the report but indexed from 0 in the list.
    for (int k = 1; k <= peaks.count(); ++k)
        out += identificationReportRow(k, peaks.at(k - 1));
    out += rule;
    return out;
}

}  // namespace zev
