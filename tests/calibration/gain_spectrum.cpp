/*
 * Builds a test spectrum in two stages: expected counts per channel are summed from a continuum
 * and Gaussian peaks, then drawCounts turns them into counts with the given seed. Displayed and
 * measured counts start equal, and the integral is summed once the displayed ones are set.
 */
#include "gain_spectrum.h"

#include <cmath>

#include "peaks/search_parameters.h"
#include "support/synthetic_spectra.h"

namespace zev::test {

double nominalChannel(double energy, int channels) {
    return energy * (channels - 1) / 4.0;
}

Frame_qel gainSpectrum(const GainSpectrumOptions& o, const Repers& points) {
    Frame_qel f(o.channels, points, 0);
    const ResolutionModel model;
    struct Line {
        double energy, counts;
    };
    const Line lines[] = {{0.661657, 30000}, {1.173228, 9000}, {1.332492, 9000}, {1.46082, 4000}};
    std::vector<double> mean(static_cast<size_t>(o.channels), 0.0);
    const double perMeV = (o.channels - 1) / 4.0;
    for (int c = 0; c < o.channels; ++c)
        mean[static_cast<size_t>(c)] = 400.0 * std::exp(-c / (0.6 * perMeV)) + 8.0;
    // Sigma is the width over sqrt(8 ln 2), about 2.355, so 12 channels give about 5.1. A peak cut
    // by the edge of the range loses part of its counts.
    auto addPeak = [&](double centre, double fwhm, double counts) {
        const double sigma = fwhm / std::sqrt(8.0 * std::log(2.0));
        for (int c = 0; c < o.channels; ++c) {
            const double z = (c - centre) / sigma;
            mean[static_cast<size_t>(c)] +=
                counts * std::exp(-0.5 * z * z) / (sigma * std::sqrt(2.0 * M_PI));
        }
    };
    for (const Line& l : lines) {
        // With 1024 channels 0.661657 MeV lies at channel 169.2, and a gain of 1.1 moves it to
        // 186.1.
        const double centre = o.gain * nominalChannel(l.energy, o.channels);
        addPeak(centre, model.fwhm(centre), l.counts);
    }
    if (o.pulser) addPeak(o.gain * 715.0 * o.channels / 1024.0, 12.0, o.pulserRate * o.liveTime);

    f.displayCounts = drawCounts(mean, o.seed);
    f.measuredCounts = f.displayCounts;
    f.integral = f.sumDisplayCounts();
    f.liveTime = o.liveTime;
    return f;
}

}  // namespace zev::test
