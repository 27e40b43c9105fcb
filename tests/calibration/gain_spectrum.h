#pragma once
// Synthetic spectra of a scintillation detector whose gain differs from the calibration: every
// line and the pulser reference peak sit `gain` times further out than at nominal gain, where
// channel c of N has energy 4.0 c / (N - 1) MeV and the pulser sits at 715/1024 of the range.
#include <cstdint>

#include "spectrum/energy_scale.h"
#include "spectrum/spectrum_record.h"

namespace zev::test {

struct GainSpectrumOptions {
    double gain = 1.0;
    bool pulser = true;
    double pulserRate = 45.0;  // counts/s
    uint32_t liveTime = 300;   // s
    int channels = 1024;
    unsigned seed = 12345;
};

// Channel of energy e at nominal gain.
double nominalChannel(double energy, int channels = 1024);

// Cs-137, Co-60 and K-40 lines on a falling continuum with Poisson noise, on the scale `points`.
Frame_qel gainSpectrum(const GainSpectrumOptions& options, const Repers& points);

}  // namespace zev::test
