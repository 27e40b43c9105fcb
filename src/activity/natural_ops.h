#pragma once
// The operations of the natural-radionuclide dialogs: the calibration of the sensitivities with
// a standard sample of one kind, and the activity computation of a sample.
#include <functional>
#include <optional>
#include <string>

#include "activity/activity_env.h"
#include "activity/natural_activity.h"
#include "activity/natural_windows.h"

namespace zev {

class Frame_qel;

// Window sum of a spectrum's displayCounts between two energies, by its energy scale.
double spectrumWindowSum(const Frame_qel& s, const EnergyWindow& w, int lastChannel);

// Signal window sum minus the background's scaled by the live-time ratio (no background term
// without a background live time).
double netWindowCounts(const Frame_qel& signal, const Frame_qel* background, const EnergyWindow& w,
                       int lastChannel);

// The kind of standard as the calibration dialog holds it.
enum class StandardKind { None = 0, Potassium = 1, Radium = 2, Thorium = 3, Caesium = 4 };

// The kind chosen by the radio buttons, read in the order potassium, radium, thorium, caesium:
// a later checked button wins.
StandardKind standardKindFromButtons(bool caesium, bool potassium, bool radium, bool thorium);

struct NaturalCalibrationInput {
    Frame_qel* signal = nullptr;
    Frame_qel* signalFon = nullptr;
    const Frame_qel* background = nullptr;
    StandardKind* kind = nullptr;       // the dialog's choice; reset to None on success
    bool* backgroundMissing = nullptr;  // the dialog's flag, set when the user goes without
    std::string activityText;           // field "Активность пробы", Bq
    // Recomputes the Signal-background spectrum, keeping (true) or clipping negative channels.
    std::function<void(bool keepNegative)> recomputeSignalFon;
    ErnSettings windows;  // the fixed windows of the method
};

// "Градуировка" of the natural-radionuclide calibration. True when vector 2 was updated.
bool calibrateNatural(ActivityEnv& env, const NaturalCalibrationInput& in);

struct NaturalActivityInput {
    Frame_qel* signal = nullptr;
    const Frame_qel* background = nullptr;
    bool backgroundMissing = false;  // the background was empty when the dialog opened
    std::string massText;            // field "Масса  пробы", kg
};

// "Вычислить...": the activities, stored in the result list and shown; std::nullopt when a
// prerequisite is missing (its message was shown).
std::optional<NaturalReport> computeNaturalActivity(ActivityEnv& env,
                                                    const NaturalActivityInput& in);

// The mass field text when the dialog opens: "%6.4f" kg from vector 0 of the Signal spectrum.
std::string naturalMassFieldText(const Frame_qel* signal);

}  // namespace zev
