#pragma once
// Synthetic spectra with a known answer: Gaussian peaks of the detector model's width on a smooth
// continuum, with Poisson counts from a fixed seed, so every run sees the same spectrum.
#include <cstdint>
#include <vector>

#include "spectrum/spectrum_record.h"

namespace zev::test {

struct SynthPeak {
    double channel;            // true position
    double area;               // true counts of the whole Gaussian
    double widthFactor = 1.0;  // FWHM as a multiple of the model width at the position
};

struct SynthSpectrum {
    int channels = 1024;
    // Continuum a * exp(-c / decay) + flat, counts per channel.
    double continuum = 0.0;
    double decay = 400.0;
    double flat = 0.0;
    std::vector<SynthPeak> peaks;
    bool noise = true;
    uint64_t seed = 12345;
    uint32_t liveTime = 100;

    // The model FWHM the peaks are drawn with (8 % at 0.662 MeV, 256 channels per MeV).
    static double modelFwhm(double channel);
    double fwhmOf(const SynthPeak& p) const { return modelFwhm(p.channel) * p.widthFactor; }
    // Expected counts of channel c, the peaks integrated over the channel's width.
    std::vector<double> means() const;
    // Expected counts of peak p alone in channels lo ... hi.
    double peakCountsIn(const SynthPeak& p, int lo, int hi) const;
    std::vector<int32_t> counts() const;
    // A record on the default 0-4 MeV scale holding counts() with the integral set.
    Frame_qel frame() const;
};

}  // namespace zev::test
