#include "activity/synthetic_spectrum.h"

#include <cmath>
#include <random>

namespace zev::test {

double syntheticFwhm(double energy) {
    return 0.08 * 0.662 * std::sqrt(energy / 0.662);
}

std::vector<double> expectedCounts(const SyntheticSpectrum& s) {
    const int n = s.channels;
    const double step = 4.0 / (n - 1);
    std::vector<double> mu(static_cast<std::size_t>(n), s.flatRate * s.liveTime);
    for (const auto& line : s.lines) {
        const double sigma = syntheticFwhm(line.energy) / std::sqrt(8.0 * std::log(2.0));
        const double edge = line.energy * (1.0 - 1.0 / (1.0 + 2.0 * line.energy / 0.511));
        for (int c = 0; c < n; ++c) {
            const double lo = (c - 0.5) * step, hi = (c + 0.5) * step;
            const double cdf = 0.5 * (std::erf((hi - line.energy) / (sigma * std::sqrt(2.0))) -
                                      std::erf((lo - line.energy) / (sigma * std::sqrt(2.0))));
            double v = line.peakRate * s.liveTime * cdf;
            const double covered = std::max(0.0, std::min(hi, edge) - std::max(lo, 0.0));
            if (edge > 0) v += line.comptonRate * s.liveTime * covered / edge;
            mu[static_cast<std::size_t>(c)] += v;
        }
    }
    return mu;
}

Frame_qel makeFrame(const SyntheticSpectrum& s, SpectrumEnv* env) {
    Frame_qel f(s.channels, Repers{}, 0, env);
    const auto mu = expectedCounts(s);
    std::mt19937 rng(s.seed);
    uint32_t integral = 0;
    for (int c = 0; c < s.channels; ++c) {
        const double m = mu[static_cast<std::size_t>(c)];
        int32_t v;
        if (!s.noise) {
            v = static_cast<int32_t>(std::lround(m));
        } else {
            std::poisson_distribution<int32_t> p(m > 0 ? m : 1e-12);
            v = m > 0 ? p(rng) : 0;
        }
        f.displayCounts[static_cast<std::size_t>(c)] = v;
        f.measuredCounts[static_cast<std::size_t>(c)] = v;
        integral += static_cast<uint32_t>(v);
    }
    f.liveTime = static_cast<uint32_t>(s.liveTime);
    f.integral = integral;
    f.integralSigma = static_cast<float>(std::sqrt(double(integral)));
    return f;
}

}  // namespace zev::test
