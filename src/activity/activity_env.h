#pragma once
// What the activity operations take from the program: its files, the user, the program-wide
// calibration and the result list. The application owns them; a dialog passes this along with
// the texts of its fields.
#include "activity/activity_results.h"
#include "spectrum/param_vectors.h"
#include "spectrum/scale_transfer.h"

namespace zev {

struct Paths;
class Interaction;
class Frame_qel;

struct ActivityEnv {
    const Paths& paths;  // AKPROB.REP, AKPROB.INI, the main settings file (ErnW)
    Interaction& ui;
    ParamVectors& calibration;  // the program-wide vectors
    TNukList& results;
    // "AllSpChNumber": last channel the activity sums may use
    int lastChannel = kDefaultAllSpChNumber;
};

// Values 0 and 1 of vector 0 of a spectrum as its dialogs show them: mass (g) and volume (cm3)
// when the spectrum has more than one vector and vector 0 more than one value, else 1000, 1000.
struct SampleParameters {
    double massGrams = 1000.0;
    double volume = 1000.0;
};
SampleParameters sampleParameters(const Frame_qel* spectrum);

// Stores mass and volume into vector 0 of a spectrum that has more than one vector, giving
// vector 0 at least two values; a spectrum with fewer vectors is left alone.
void storeSampleParameters(Frame_qel* spectrum, double massGrams, double volume);
void storeSampleMass(Frame_qel* spectrum, double massGrams);

// The number a dialog field holds: its whole text by the program's text-to-number rule (a number
// beyond the range of a double counts as 0).
double fieldValue(const std::string& text);

}  // namespace zev
