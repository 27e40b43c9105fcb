#pragma once
// Measured-looking spectra for the tests and benchmarks of the analysis: gamma lines with the
// detector's resolution (8 % FWHM at 0.662 MeV, growing as sqrt(E)), a flat Compton shelf below
// each line, a falling and a flat continuum, seeded Poisson noise. Channel c of N has energy
// 4.0 c / (N - 1) MeV, the default scale of the workspace.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "spectrum/spectrum_record.h"

namespace zev::test {

struct GammaSource {
    double energy;     // MeV
    double peakRate;   // counts per second in the full-energy peak
    double shelfRate;  // counts per second spread evenly below the Compton edge
};

struct SampleSpectrum {
    int channels = 1024;
    uint32_t liveTime = 1000;   // s
    double continuumRate = 20;  // counts per second in the falling continuum
    double flatRate = 0;        // counts per second in every channel
    std::vector<GammaSource> lines;
    uint32_t seed = 1;
    bool noise = true;  // without, the expected counts rounded
};

// A room background, and a sample of Cs-137 and K-40 on top of it.
SampleSpectrum roomBackground(uint32_t liveTime, uint32_t seed);
SampleSpectrum caesiumSample(uint32_t liveTime, uint32_t seed, double caesiumRate = 20.0);

// The record on the default scale; `comment` goes into its description block. No vectors.
Frame_qel makeSpectrum(const SampleSpectrum& s, const std::string& comment = {},
                       SpectrumEnv* env = nullptr);

// Writes the .QEL file of `s`, with the given parameter vectors (mass, volume, efficiency...).
void writeSpectrumFile(const std::filesystem::path& path, const SampleSpectrum& s,
                       const ParamVectors& vectors, const std::string& comment = {});

// AKPROB.REP text: vector 0 (mass g, volume, degree 3), vector 1 efficiency points following
// 2 % at 0.662 MeV falling as E^-0.8, vector 2 the ten sensitivities (zeros when `natural` is
// false, as a reset calibration leaves them).
std::string calibrationFileText(double massGrams, double volume, bool natural);
ParamVectors calibrationVectors(double massGrams, double volume, bool natural);
// The vectors of a reset calibration with this sample: no efficiency points, no sensitivities.
ParamVectors resetVectors(double massGrams, double volume);

}  // namespace zev::test
