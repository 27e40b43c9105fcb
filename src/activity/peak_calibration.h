#pragma once
// The efficiency calibration by peaks: the operations of its dialog, and the line editing that
// the activity-by-peaks dialog shares. The dialog works on the Signal-background spectrum and
// its peak list.
#include <string>

#include "activity/activity_env.h"

namespace zev {

class Frame_qel;
class NukLib;
struct TPic;
class TPicList;

// Energy tolerance within which a new efficiency point replaces a stored one, MeV.
inline constexpr double kPointTolerance = 0.05;
// Tolerance of the match between a typed line energy and a library line, MeV.
inline constexpr double kLibraryTolerance = 0.001;

// One line of the calibration dialog's peak list ("Канал ... МэВ ... nuclide").
std::string calibrationPeakLine(const TPic& p);
// One line of the activity dialog's peak list (tab-separated).
std::string activityPeakLine(const TPic& p);
// Field texts of the sample: mass in kg with "%5.4f" (the first refresh of the activity dialog
// uses "%6.4f"), volume with "%4.3f" at initialisation and "%4.1f" at the first refresh.
std::string massFieldText(const Frame_qel* signal, const char* format = "%5.4f");
std::string volumeFieldText(const Frame_qel* signal, const char* format = "%4.3f");

// Stores the point (E, ln eps) into the values of vector 1: it replaces the first stored point
// closer than 0.05 MeV or at energy 0, else it is appended; a 26th point is dropped. Returns
// false when it was dropped.
bool storeEfficiencyPoint(ParamVector& v1, double energy, double lnEfficiency);

struct PeakCalibrationInput {
    Frame_qel* signal = nullptr;
    Frame_qel* signalFon = nullptr;
    const TPicList* peaks = nullptr;  // the Signal-background peak list
    std::string massText;             // kg
    std::string volumeText;           // cm3
    std::string activityText;         // Bq
};

struct PeakCalibrationResult {
    bool done = false;  // the points were measured and copied into the spectra
    int pointsStored = 0;
    double deadTimeFactor = 1.0;  // the dialog keeps it
};

// "Градуировка": measures the efficiency points of the identified peaks.
PeakCalibrationResult calibrateByPeaks(ActivityEnv& env, const PeakCalibrationInput& in);

// "Редактировать": asks for the line energy of peak `p` and assigns it with the library's
// nuclide (the last matching nuclide wins). False when the box was cancelled.
bool editPeakLine(Interaction& ui, const NukLib& library, TPic& p);

}  // namespace zev
