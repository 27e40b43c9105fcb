#pragma once
// Identification: library gamma lines are assigned to the peaks of a peak list when the peak's
// energy lies within a tolerance of the line (energies in MeV, tolerance in % of the line
// energy). Once a nuclide is recognised by one peak its other lines are looked for among the
// lower peaks, with a check of their areas against the first one scaled by yield and detection
// efficiency; a lower peak that a line of another nuclide matches strictly closer is left to its
// own direct match. Assignments are never cleared: repeated runs only add.
#include <functional>
#include <string>
#include <vector>

#include "nuclides/nuclide_library.h"
#include "nuclides/reference_zone.h"
#include "spectrum/param_vectors.h"
#include "spectrum/peak_list.h"

namespace zev {

class Interaction;
class Profile;

inline constexpr double kDefaultTolerance = 5.0;  // %
inline constexpr double kMaxTolerance = 20.0;

// A tolerance read or typed: <= 0 gives 0, >= 20 gives 20.
double clampTolerance(double tolerance);
// "Ident"/"dopusk" of the main settings file, default "5.0".
double readTolerance(const Profile& mainSettings);
// Written at exit with "%f".
void writeTolerance(Profile& mainSettings, double tolerance);

// The tolerance in % for a line of energy e: the setting, or 0.45 / e (a fixed 4.5 keV) where
// the setting would give a narrower window. Lines at e <= 0 match nothing.
double effectiveTolerance(double tolerance, double lineEnergy);
bool peakMatchesLine(double tolerance, double peakEnergy, double lineEnergy);

// Area of a Gaussian of the peak's height and resolution: sqrt(2 pi) sigma_E height.
double peakAreaEstimate(const TPic& peak);

// The detection efficiency curve of the program-wide efficiency calibration (vector 1: pairs of
// energy and ln efficiency), fitted as a polynomial in ln E of degree min(p - 1, 3). When there
// is no usable calibration every efficiency is -1, which makes every ratio 1.
class IdentEfficiency {
  public:
    static IdentEfficiency fromVectors(const ParamVectors& vectors);
    bool valid() const { return valid_; }
    double at(double energy) const;
    // eff(e2) / eff(e1); 1 without a calibration.
    double ratio(double e2, double e1) const;
    const std::vector<double>& coefficients() const { return coeffs_; }

  private:
    bool valid_ = false;
    std::vector<double> coeffs_;  // c0 + c1 x + c2 x^2 + ..., x = ln E
};

struct IdentSettings {
    double tolerance = kDefaultTolerance;
    ReferenceZone zone;
};

// Assigns lines of `library` to the unidentified peaks of `peaks` and returns the number of
// assignments. An empty library asks whether to edit it and calls `openLibraryDialog` on OK.
int identify(TPicList& peaks, const NukLib& library, const IdentSettings& settings,
             const ParamVectors& globalVectors, Interaction& ui,
             const std::function<void()>& openLibraryDialog = {});

// Names the stabilization reference peak "репер": from the last peak down, the first above
// KRepMin with SRepMin <= count rate < SRepMax (never the peak at index 0). Nothing with
// NoReperFlag.
int markReference(TPicList& peaks, const ReferenceZone& zone);

// The identification command: an empty list says so; otherwise identify and mark the
// reference. False when the list was empty.
bool identificationCommand(TPicList& peaks, const NukLib& library, const IdentSettings& settings,
                           const ParamVectors& globalVectors, Interaction& ui,
                           const std::function<void()>& openLibraryDialog = {});

// The tolerance command: an input box with the current value; OK stores the typed value, limited
// to 0 ... 20 (text that is not a number gives 0). False on Cancel.
bool toleranceCommand(IdentSettings& settings, Interaction& ui);

// x rounded to n significant digits the report's way: p = the smallest 0 <= p < n with
// 10^p >= x (n when none), step 10^(p - n).
double significantRound(double x, int n);

// The identification report for the protocol (UTF-8, "\n" line ends): the table, or with
// `detailed` the parameter block of every peak.
std::string identificationReport(const TPicList& peaks, bool detailed);
// One row of the table.
std::string identificationReportRow(int number, const TPic& peak);

}  // namespace zev
