/*
 * Makes gamma spectra of known content for the tests. From a description of a continuum and lines
 * with their rates, the expected counts of each channel are summed, and Poisson noise from a
 * seeded generator turns them into whole counts. The result is handed over as a record or written
 * to a spectrum file together with calibration vectors. Those vectors hold the efficiency curve
 * defined here, but the line rates are detected counts per second and do not pass through it.
 */
#include "workflow/synthetic_qel.h"

#include <cmath>
#include <random>

#include "platform/atomic_file.h"
#include "spectrum/qel_file.h"

namespace zev::test {

namespace {

double fwhm(double e) {
    return 0.08 * 0.662 * std::sqrt(e / 0.662);
}

double efficiency(double e) {
    return 0.02 * std::pow(e / 0.662, -0.8);
}

}  // namespace

SampleSpectrum roomBackground(uint32_t liveTime, uint32_t seed) {
    SampleSpectrum s;
    s.liveTime = liveTime;
    s.continuumRate = 15;
    s.lines = {{1.461, 0.6, 1.2}, {2.614, 0.15, 0.3}};
    s.seed = seed;
    return s;
}

SampleSpectrum caesiumSample(uint32_t liveTime, uint32_t seed, double caesiumRate) {
    SampleSpectrum s = roomBackground(liveTime, seed);
    s.continuumRate = 25;
    s.lines.push_back({0.6617, caesiumRate, 1.3 * caesiumRate});
    s.lines.push_back({1.461, 3.0, 6.0});
    return s;
}

Frame_qel makeSpectrum(const SampleSpectrum& s, const std::string& comment, SpectrumEnv* env) {
    Frame_qel f(s.channels, Repers{}, 0, env);
    const int n = s.channels;
    const double step = 4.0 / (n - 1);
    std::vector<double> mu(static_cast<std::size_t>(n), 0.0);
    double norm = 0;
    // Dividing by this sum makes the continuum total continuumRate * liveTime whatever the channel
    // count.
    for (int c = 0; c < n; ++c)
        norm += std::exp(-c * step / 0.4);
    for (int c = 0; c < n; ++c)
        mu[static_cast<std::size_t>(c)] =
            s.continuumRate * s.liveTime * std::exp(-c * step / 0.4) / norm;
    for (const GammaSource& l : s.lines) {
        const double sigma = fwhm(l.energy) / std::sqrt(8.0 * std::log(2.0));
        // The Compton edge, where the shelf of the line ends: for 0.6617 MeV it is 0.6617 * (1 - 1
        // / 3.59) = 0.477 MeV.
        const double edge = l.energy * (1.0 - 1.0 / (1.0 + 2.0 * l.energy / 0.511));
        for (int c = 0; c < n; ++c) {
            const double lo = (c - 0.5) * step, hi = (c + 0.5) * step;
            const double share = 0.5 * (std::erf((hi - l.energy) / (sigma * std::sqrt(2.0))) -
                                        std::erf((lo - l.energy) / (sigma * std::sqrt(2.0))));
            double v = l.peakRate * s.liveTime * share;
            // The part of the channel under the shelf, clipped at 0 because channel 0 begins half
            // a step below it. For an edge inside the scale the parts add up to edge, so the shelf
            // totals shelfRate * liveTime.
            const double covered = std::max(0.0, std::min(hi, edge) - std::max(lo, 0.0));
            v += l.shelfRate * s.liveTime * covered / edge;
            mu[static_cast<std::size_t>(c)] += v;
        }
    }
    std::mt19937 rng(s.seed);
    for (int c = 0; c < n; ++c) {
        const double m = mu[static_cast<std::size_t>(c)];
        int32_t v = 0;
        // std::poisson_distribution requires a mean above zero; a channel without one keeps 0.
        if (m > 0) v = std::poisson_distribution<int32_t>(m)(rng);
        f.displayCounts[static_cast<std::size_t>(c)] = v;
        f.measuredCounts[static_cast<std::size_t>(c)] = v;
    }
    f.liveTime = s.liveTime;
    f.integral = f.sumDisplayCounts();
    f.integralSigma = static_cast<float>(std::sqrt(double(f.integral)));
    if (!comment.empty()) f.setCommentBytes(comment);
    return f;
}

void writeSpectrumFile(const std::filesystem::path& path, const SampleSpectrum& s,
                       const ParamVectors& vectors, const std::string& comment) {
    Frame_qel f = makeSpectrum(s, comment);
    f.paramVectors = vectors;
    std::filesystem::create_directories(path.parent_path());
    writeFileAtomic(path, writeQel(f));
}

ParamVectors calibrationVectors(double massGrams, double volume, bool natural) {
    ParamVectors v(3);
    v[0].count = 3;
    v[0].values[0] = massGrams;
    v[0].values[1] = volume;
    v[0].values[2] = 3;
    const double energies[] = {0.2, 0.5, 0.662, 1.0, 1.5, 2.6};
    // Energy and ln(efficiency) alternate, so six energies give a count of 12; the pair at 0.662
    // is 0.662 and ln 0.02 = -3.912.
    for (double e : energies) {
        v[1].values[static_cast<std::size_t>(v[1].count++)] = e;
        v[1].values[static_cast<std::size_t>(v[1].count++)] = std::log(efficiency(e));
    }
    // The count is 10 even when the values are zeros, so a reader has to look at the values to
    // tell whether there are sensitivities.
    v[2].count = 10;
    const double c[10] = {0.004, 0.001, 0.002, 0.003, 0.005, 0.002, 0.004, 0.001, 0.002, 0.01};
    for (int i = 0; i < 10; ++i)
        v[2].values[static_cast<std::size_t>(i)] = natural ? c[i] : 0.0;
    return v;
}

ParamVectors resetVectors(double massGrams, double volume) {
    ParamVectors v = calibrationVectors(massGrams, volume, false);
    // A count of 2 leaves one pair of zeros in use; the older values behind it stay in the array
    // but are not counted.
    v[1].count = 2;
    v[1].values[0] = v[1].values[1] = 0;
    return v;
}

std::string calibrationFileText(double massGrams, double volume, bool natural) {
    return formatParamVectors(calibrationVectors(massGrams, volume, natural));
}

}  // namespace zev::test
