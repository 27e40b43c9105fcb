#pragma once
// Synthetic spectra for the end-to-end tests: gamma lines with a detector resolution near 8 % at
// 0.662 MeV, a Compton continuum below each line, a flat background, and seeded Poisson noise,
// on the default energy scale (channel c of N at 4.0 c / (N - 1) MeV).
#include <cstdint>
#include <vector>

#include "spectrum/frame_qel.h"

namespace zev::test {

struct SyntheticLine {
    double energy;       // MeV
    double peakRate;     // counts per second in the full-energy peak
    double comptonRate;  // counts per second spread evenly below the Compton edge
};

struct SyntheticSpectrum {
    int channels = 1024;
    double liveTime = 1000;  // s
    double flatRate = 0;     // counts per second per channel
    std::vector<SyntheticLine> lines;
    uint32_t seed = 1;
    bool noise = true;
};

// Expected counts per channel (no noise).
std::vector<double> expectedCounts(const SyntheticSpectrum& s);

// The record: both count arrays, live time and integral set; no parameter vectors.
Frame_qel makeFrame(const SyntheticSpectrum& s, SpectrumEnv* env = nullptr);

}  // namespace zev::test
