#pragma once
// Activity of Th-232, Ra-226, K-40 and Cs-137 from the net rates in four windows, with the
// triangular sensitivity matrix c0..c9 (counts per second per Bq) of the calibration:
//   Th window: c0 Th;  Ra: c1 Th + c4 Ra;  K: c2 Th + c5 Ra + c7 K;  Cs: c3 Th + c6 Ra + c8 K + c9
//   Cs.
// The higher kinds are stripped from the lower windows in that order, each only when it exceeds
// its minimum detectable activity.
#include <array>
#include <string>

#include "activity/activity_results.h"

namespace zev {

struct NaturalStripping {
    std::array<double, kNaturalKinds> A{};       // Bq, unrounded, may be negative
    std::array<double, kNaturalKinds> sigma{};   // Bq, one standard deviation
    std::array<double, kNaturalKinds> MDA{};     // Bq
    std::array<bool, kNaturalKinds> stripped{};  // exceeded its MDA, so it was removed below
};

// S and B are the window sums of the Signal and the background, Ts and Tb their live times
// (both positive), c the ten sensitivities (all positive), mdaFactor the "sigma" setting.
NaturalStripping stripNatural(const std::array<double, kNaturalKinds>& S,
                              const std::array<double, kNaturalKinds>& B, double Ts, double Tb,
                              const std::array<double, 10>& c, double mdaFactor);

// The results as stored and reported: negatives as 0, rounded, with the effective specific
// activities over all kinds and over the kinds present. massKg > 0.
struct NaturalReport {
    NaturalResults stored;
    std::array<bool, kNaturalKinds> present{};
    double AmAll = 0;      // Bq/kg
    double AmPresent = 0;  // Bq/kg, caesium never counts
    std::string text;      // the result text of the message box
};
NaturalReport reportNatural(const NaturalStripping& s, double uncertaintyFactor, double massKg);

}  // namespace zev
