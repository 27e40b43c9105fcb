#pragma once
// AKPROB.INI: the dead-time switch ("KilTime"/"Kil") and the dead-time coefficients
// ("RealSum"/"K0".."K9"). Every computation reads the file afresh through these helpers, so the
// calibrations and the activity computations always agree on the correction.
#include <array>
#include <filesystem>

#include "activity/activity_math.h"

namespace zev {

// "Kil" as an integer; 0 (correction off) when the file or the key is missing.
int readKil(const std::filesystem::path& akprobIni);

// K0..K9; a missing key takes its default (K0..K3 of the instrument, K4..K9 zero).
std::array<double, 10> readRealSum(const std::filesystem::path& akprobIni);

// The correction of the calibrations: the built-in polynomial, switched by "Kil".
struct DeadTimeSetting {
    bool on = false;
    DeadTimeCoefficients coeffs;
};
DeadTimeSetting calibrationDeadTime(const std::filesystem::path& akprobIni);
// The correction of the activity by peaks: K0, K1, K2 of "RealSum", switched by "Kil".
DeadTimeSetting activityDeadTime(const std::filesystem::path& akprobIni);

}  // namespace zev
