#pragma once
// Stabilization of the spectrometric path: after an accumulation the artificial reference peak
// is found again in the new spectrum, compared with its channel at calibration, a temperature
// model is added, and the spectrum's scale is rebuilt from the calibration points moved
// accordingly. Every call starts from the calibration, so corrections never accumulate; points
// at or below 0.1 MeV (the origin) never move. Temperatures in degrees C, count rates in 1/s.
#include <filesystem>

#include "nuclides/reference_zone.h"

namespace zev {

class Frame_qel;
class Interaction;
class Kal_qel;
struct PeakEnv;

enum StabilizationResult : int {
    kStabilized = 1,          // done, or switched off / nothing to do
    kStabilizationError = 0,  // called without an object or a spectrum
    kReferenceUnusable = -1,  // model 1: no reference peak, a bad temperature or model
    kChannelsOutside = -2,    // the moved points leave the spectrum
};

struct StabilizationContext {
    PeakEnv& peakEnv;               // search parameters for the reference peak search
    ReferenceZone zone;             // KRepMin ... KRepMax, SRepMin ... SRepMax
    std::filesystem::path stabIni;  // ZEV_STAB.INI, section TempStabil, a0 ... a3
};

// The caller shows "Стабилизация не состоялась" for a negative result.
int stabilize(Kal_qel* kal, Frame_qel* spectrum, double temperature,
              const StabilizationContext& context, Interaction& ui);

// The channel of the reference peak in `spectrum`: the highest peak of a fresh search when it
// lies within KRepMin ... KRepMax and its count rate within SRepMin ... SRepMax (bounds
// included), else -1.
double findReferenceChannel(Frame_qel& spectrum, PeakEnv& peakEnv, const ReferenceZone& zone);

}  // namespace zev
