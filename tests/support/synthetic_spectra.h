#pragma once
// The pieces every synthetic spectrum of the tests is made of, on the default energy scale
// (channel c of N at 4.0 c / (N - 1) MeV): gamma lines with the detector's resolution, counts
// drawn with seeded Poisson noise, the record that holds them, and the test detector's
// efficiency and calibration vectors.
#include <array>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "spectrum/param_vectors.h"
#include "spectrum/spectrum_record.h"

namespace zev::test {

// FWHM in MeV at `energy`: `resolutionPercent` % at 0.662 MeV, growing as sqrt(E).
double detectorFwhm(double energy, double resolutionPercent = 8.0);

// The part of a Gaussian of `mean` and `sigma` that falls between `lo` and `hi`.
double gaussianShare(double lo, double hi, double mean, double sigma);

// Adds a gamma line to the expected counts per channel `mu` of a spectrum on the default scale:
// `peakCounts` in the full-energy peak, integrated over each channel, and `shelfCounts` spread
// evenly from 0 to the Compton edge.
void addGammaLine(std::vector<double>& mu, double energy, double peakCounts, double shelfCounts,
                  double resolutionPercent = 8.0);

// Counts drawn from the expected ones: Poisson deviates of a PoissonSource seeded with `seed`,
// one draw for each channel of positive mean in order; without noise the rounded means.
std::vector<int32_t> drawCounts(const std::vector<double>& mu, uint32_t seed, bool noise = true);

// A record on the default scale with `counts` in both arrays, the live time, the integral and
// its sigma; no parameter vectors.
Frame_qel countsRecord(const std::vector<int32_t>& counts, uint32_t liveTime,
                       SpectrumEnv* env = nullptr);

// The detector of the tests: efficiency in the peak 2 % at 0.662 MeV, falling as E^-0.8.
double testEfficiency(double energyMeV);

// Efficiency points of testEfficiency(): pairs of energy and the logarithm of the efficiency.
ParamVector efficiencyPoints(std::initializer_list<double> energies);

// The calibration vectors of the test detector as AKPROB.REP holds them: vector 0 the sample
// (mass g, volume, degree 3), vector 1 efficiencyPoints(energies), vector 2 the ten
// sensitivities of the natural-radionuclide windows.
ParamVectors testCalibration(double massGrams, double volume,
                             std::initializer_list<double> energies,
                             const std::array<double, 10>& sensitivities);

}  // namespace zev::test
