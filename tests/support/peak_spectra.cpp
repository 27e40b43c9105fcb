/*
 * means() builds the noiseless curve, counts() turns it into integers and frame() wraps these in a
 * record. Nothing is cached. counts() restarts the generator from seed, so repeated calls agree
 * until a field is changed.
 */
#include "support/peak_spectra.h"

#include <cmath>

#include "support/poisson.h"
#include "support/synthetic_spectra.h"

namespace zev::test {

double SynthSpectrum::modelFwhm(double channel) {
    // About channel 169.5, where the width is 14 channels; at four times that channel it is 28.
    const double r = 0.662f * 256.0;
    return std::sqrt(channel / r) * 14.0;
}

std::vector<double> SynthSpectrum::means() const {
    std::vector<double> m(static_cast<std::size_t>(channels));
    for (int c = 0; c < channels; ++c)
        m[c] = continuum * std::exp(-c / decay) + flat;
    for (const SynthPeak& p : peaks) {
        const double sigma = fwhmOf(p) / std::sqrt(8.0 * std::log(2.0));
        for (int c = 0; c < channels; ++c) {
            // Channels more than 12 sigma + 2 away would get a share of practically zero, so erf
            // is spared there.
            if (std::fabs(c - p.channel) > 12 * sigma + 2) continue;
            m[c] += p.area * gaussianShare(c - 0.5, c + 0.5, p.channel, sigma);
        }
    }
    return m;
}

double SynthSpectrum::peakCountsIn(const SynthPeak& p, int lo, int hi) const {
    const double sigma = fwhmOf(p) / std::sqrt(8.0 * std::log(2.0));
    return p.area * gaussianShare(lo - 0.5, hi + 0.5, p.channel, sigma);
}

std::vector<int32_t> SynthSpectrum::counts() const {
    const std::vector<double> m = means();
    std::vector<int32_t> out(m.size());
    PoissonSource rng(seed);
    for (std::size_t i = 0; i < m.size(); ++i)
        out[i] = noise ? static_cast<int32_t>(rng.next(m[i]))
                       : static_cast<int32_t>(std::floor(m[i] + 0.5));
    return out;
}

Frame_qel SynthSpectrum::frame() const {
    return countsRecord(counts(), liveTime);
}

}  // namespace zev::test
