/*
 * Computes expected counts, draws whole counts from them and packs these into a record, with
 * calibration vectors of a model detector. addGammaLine() adds to what the array holds, so lines
 * can be stacked before drawCounts() and countsRecord() take over. testCalibration() gets its
 * efficiency points from testEfficiency(), so a test can compare results with that formula.
 */
#include "support/synthetic_spectra.h"

#include <algorithm>
#include <cmath>

#include "support/poisson.h"

namespace zev::test {

double detectorFwhm(double energy, double resolutionPercent) {
    // At 2.648 MeV, four times 0.662, a resolution of 8 % gives 0.053 * 2 = 0.106 MeV.
    return resolutionPercent / 100.0 * 0.662 * std::sqrt(energy / 0.662);
}

double gaussianShare(double lo, double hi, double mean, double sigma) {
    const double s = sigma * std::sqrt(2.0);
    return 0.5 * (std::erf((hi - mean) / s) - std::erf((lo - mean) / s));
}

void addGammaLine(std::vector<double>& mu, double energy, double peakCounts, double shelfCounts,
                  double resolutionPercent) {
    const int n = static_cast<int>(mu.size());
    const double step = 4.0 / (n - 1);
    const double sigma = detectorFwhm(energy, resolutionPercent) / std::sqrt(8.0 * std::log(2.0));
    // Compton edge, the most a single scattering leaves in the detector: 0.662 MeV gives 0.662 *
    // (1 - 1 / 3.59) = 0.478 MeV.
    const double edge = energy * (1.0 - 1.0 / (1.0 + 2.0 * energy / 0.511));
    for (int c = 0; c < n; ++c) {
        const double lo = (c - 0.5) * step, hi = (c + 0.5) * step;
        double v = peakCounts * gaussianShare(lo, hi, energy, sigma);
        if (shelfCounts != 0 && edge > 0) {
            // Overlap of the channel with the shelf from 0 to the edge; channel 0 reaches half a
            // step below zero, and that half is cut off.
            const double covered = std::max(0.0, std::min(hi, edge) - std::max(lo, 0.0));
            v += shelfCounts * covered / edge;
        }
        mu[static_cast<std::size_t>(c)] += v;
    }
}

std::vector<int32_t> drawCounts(const std::vector<double>& mu, uint32_t seed, bool noise) {
    PoissonSource rng(seed);
    std::vector<int32_t> counts(mu.size());
    // The channels share one generator, so a changed mean in one can alter the counts drawn after
    // it.
    for (std::size_t c = 0; c < mu.size(); ++c) {
        const double m = mu[c];
        counts[c] = noise && m > 0 ? static_cast<int32_t>(rng.next(m))
                                   : static_cast<int32_t>(std::lround(m));
    }
    return counts;
}

Frame_qel countsRecord(const std::vector<int32_t>& counts, uint32_t liveTime, SpectrumEnv* env) {
    Frame_qel f(static_cast<int>(counts.size()), Repers{}, 0, env);
    f.displayCounts = counts;
    f.measuredCounts = counts;
    f.liveTime = liveTime;
    // Needs displayCounts filled in first.
    f.integral = f.sumDisplayCounts();
    f.integralSigma = static_cast<float>(std::sqrt(static_cast<double>(f.integral)));
    return f;
}

double testEfficiency(double energyMeV) {
    return 0.02 * std::pow(energyMeV / 0.662, -0.8);
}

ParamVector efficiencyPoints(std::initializer_list<double> energies) {
    ParamVector v;
    for (double e : energies) {
        // Each energy takes two places: 0.662 alone gives the values 0.662 and ln 0.02 = -3.912,
        // and a count of 2.
        v.values[static_cast<std::size_t>(v.count++)] = e;
        v.values[static_cast<std::size_t>(v.count++)] = std::log(testEfficiency(e));
    }
    return v;
}

ParamVectors testCalibration(double massGrams, double volume,
                             std::initializer_list<double> energies,
                             const std::array<double, 10>& sensitivities) {
    ParamVectors v(3);
    v[0].count = 3;
    v[0].values[0] = massGrams;
    v[0].values[1] = volume;
    v[0].values[2] = 3;
    v[1] = efficiencyPoints(energies);
    v[2].count = 10;
    for (std::size_t k = 0; k < sensitivities.size(); ++k)
        v[2].values[k] = sensitivities[k];
    return v;
}

}  // namespace zev::test
