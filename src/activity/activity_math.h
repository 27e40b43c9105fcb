#pragma once
// The small formulas the efficiency calibrations and the activity computations share.
// Energies in MeV, rates in counts per second, densities in g/cm3.
#include <cstdint>
#include <span>

namespace zev {

// Corrected total rate a0 + a1 c + a2 c^2 of a measured total rate c; the correction only applies
// above kDeadTimeThreshold and only when switched on ("Kil" of AKPROB.INI).
struct DeadTimeCoefficients {
    double a0 = 0.00038;
    double a1 = 1.01594;
    double a2 = 6.7556e-06;
};
inline constexpr double kDeadTimeThreshold = 1000.0;

// The factor k = corrected rate / c, or 1.
double deadTimeFactor(double totalRate, bool correctionOn, const DeadTimeCoefficients& coeffs = {});

// Total count rate of a spectrum: the sum of its counts divided by the live time; 0 without a
// live time.
double totalCountRate(std::span<const int32_t> counts, double liveTime);

// Mass attenuation coefficient of water, cm2/g: exp(c0 + c1 x + c2 x^2 + c3 x^3) with x = ln E.
double waterAttenuation(double energyMeV);

// Effective sample thickness of the self-absorption correction. The calibration files in the
// field were made with the single-precision value, so it stays a float.
inline constexpr float kEffectiveThickness = 1.7f;

// exp((density - 1) mu 1.7): the efficiency of a sample of this density relative to water.
// The calibration multiplies a measured efficiency by it; the activity divides by it.
double selfAbsorptionFactor(double density, double mu);

// Rounding to a step s: s * floor(x / s + 0.5).
double roundToStep(double x, double step);

}  // namespace zev
