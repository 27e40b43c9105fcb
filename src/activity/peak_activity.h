#pragma once
// Activity of the nuclides of a sample from the identified peaks of the Signal-background
// spectrum: per line from the count rate, the yield and the efficiency at the line energy
// (corrected for count losses and self-absorption), per nuclide the weighted mean of its lines.
#include <string>

#include "activity/activity_env.h"

namespace zev {

class Frame_qel;
class TPicList;

struct PeakActivityInput {
    Frame_qel* signal = nullptr;  // receives mass and volume
    const Frame_qel* signalFon = nullptr;
    const TPicList* peaks = nullptr;        // the Signal-background peak list
    const Frame_qel* background = nullptr;  // used when it has a live time
    std::string massText;                   // kg
    std::string volumeText;                 // cm3
};

// The result text of a filled list (what the message box shows).
std::string peakActivityText(const TNukList& list);

// "Вычислить": fills the result list and shows the result. False when a prerequisite was
// missing or the user declined to go on without background (the message was shown).
bool computePeakActivity(ActivityEnv& env, const PeakActivityInput& in);

}  // namespace zev
