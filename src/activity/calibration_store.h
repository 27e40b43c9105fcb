#pragma once
// The program-wide efficiency calibration: the parameter vectors loaded from AKPROB.REP at
// start-up, changed by the calibrations and the reset, written back to the file.
//   vector 0: sample mass (g), volume (cm3), degree of the efficiency polynomial
//   vector 1: efficiency points (E in MeV, ln eps), at most 25 pairs
//   vector 2: the ten sensitivities of the natural-radionuclide method
#include <filesystem>

#include "spectrum/param_vectors.h"

namespace zev {

class Interaction;

inline constexpr int kMaxEfficiencyPoints = 25;
inline constexpr int kNaturalSensitivities = 10;
inline constexpr int kDefaultPolynomialDegree = 3;

// The contents "Очистить" gives: K = 3; (1000, 1000, 3); (0, 0); ten zeros.
ParamVectors resetCalibration();

// Gives `v` at least `count` vectors (at most 7), creating the missing ones as a reset file has
// them: vector 0 with mass and volume 1000, vector 1 with the (0, 0) placeholder, vector 2 with
// ten zeros, further vectors with one zero (a stored vector holds at least one value).
void ensureVectors(ParamVectors& v, int count);

// Vector 2 padded with zeros to its ten values (the vectors before it are created first).
ParamVector& naturalSensitivities(ParamVectors& v);

// Writes the vectors to the file atomically. On failure shows "Невозможно записать файл " and
// the path (caption "ZEV") and returns false; the old file stays as it was.
bool writeCalibrationFile(const std::filesystem::path& rep, const ParamVectors& v, Interaction& ui);

}  // namespace zev
