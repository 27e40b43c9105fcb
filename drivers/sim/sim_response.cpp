/*
 * Turns gamma lines and a smooth background into expected counts per channel. The constructor does
 * the costly work once: it spreads lines and background over fine energy bins, broadens them and
 * sums the result into cdf_. After that channelRates only takes differences of cumulative at the
 * channel edges, so a new gain needs no rebuild. The pulser bypasses the table: addPulser adds it
 * onto an array of channel rates, and since channelRates overwrites its output, an array shared by
 * both must be filled by channelRates first.
 */
#include "sim_response.h"

#include <algorithm>
#include <cmath>

namespace zev::sim {
namespace {

constexpr double kElectronMass = 0.511;
constexpr double kFwhmToSigma = 2.3548200450309493;
constexpr double kBackscatterShare = 0.03;
constexpr double kValleyShare = 0.15;  // multiple scattering between the edge and the peak

double phi(double x) {
    return 0.5 * std::erfc(-x / std::sqrt(2.0));
}

// Klein-Nishina energy transfer distribution (unnormalised) for a photon of energy e
// depositing t in one scattering.
double kleinNishina(double e, double t) {
    // The photon energy in units of the electron's rest energy; s is the fraction of it handed
    // over, and s = 1 would divide by zero below.
    const double eps = e / kElectronMass;
    const double s = t / e;
    if (s >= 1) return 0;
    return 2 + s * s / (eps * eps * (1 - s) * (1 - s)) + s / (1 - s) * (s - 2 / eps);
}

// Adds a Gaussian of total `rate` at `centre` (MeV) with `sigma` into the fine bins exactly.
void addGaussian(std::vector<double>& bins, double centre, double sigma, double rate) {
    const int n = static_cast<int>(bins.size());
    const double step = Response::kStep;
    // Six sigma on either side hold practically the whole rate. What falls below bin 0 or above
    // the last bin is dropped, not piled up at the border. The sigma must be positive.
    int lo = std::max(0, static_cast<int>((centre - 6 * sigma) / step));
    int hi = std::min(n - 1, static_cast<int>((centre + 6 * sigma) / step) + 1);
    double prev = phi((lo * step - centre) / sigma);
    for (int k = lo; k <= hi; ++k) {
        const double next = phi(((k + 1) * step - centre) / sigma);
        bins[k] += rate * (next - prev);
        prev = next;
    }
}

}  // namespace

double fwhmAt(double resolutionPercent, double e) {
    return resolutionPercent / 100.0 * std::sqrt(0.662 * std::max(e, 0.0));
}

// Exactly one half at 0.6 MeV and about 0.47 at 0.662 MeV. The energy must not be negative, which
// the constructor ensures by skipping such lines.
double photoFraction(double e) {
    return 1.0 / (1.0 + std::pow(e / 0.6, 1.2));
}

Response::Response(const std::vector<GammaLine>& lines, double soft, double hard, double flat,
                   double resolutionPercent) {
    const int n = static_cast<int>(kTop / kStep);
    std::vector<double> sharp(n, 0.0);   // already broadened
    std::vector<double> smooth(n, 0.0);  // broadened below, bin by bin
    auto sigmaAt = [&](double e) {
        // At least one fine bin wide, so that a very low energy or a resolution of zero cannot
        // make addGaussian divide by zero.
        return std::max(fwhmAt(resolutionPercent, e) / kFwhmToSigma, kStep);
    };

    for (const GammaLine& line : lines) {
        if (line.rate <= 0 || line.energy <= 0) continue;
        const double e = line.energy;
        const double pf = photoFraction(e);
        addGaussian(sharp, e, sigmaAt(e), line.rate * pf);
        // The split keeps the line's rate. For 100 /s at 0.6 MeV, 50 go to the peak, 1.5 to
        // backscatter, 41.225 to the continuum and 7.275 to the valley.
        const double scattered = line.rate * (1 - pf);
        const double eps = e / kElectronMass;
        // The largest energy one scattering can transfer, by full reversal of the photon. For
        // 0.662 MeV the edge lies near 0.478, which leaves 0.184 for the backscatter peak.
        const double edge = e * 2 * eps / (1 + 2 * eps);
        const double backscatter = e - edge;
        double compton = scattered;
        if (e > 0.15) {
            addGaussian(sharp, backscatter, sigmaAt(backscatter), scattered * kBackscatterShare);
            compton -= scattered * kBackscatterShare;
        }
        // Continuum up to the edge, shaped by Klein-Nishina, and a thin valley up to the peak.
        const int edgeBin = std::min(n - 1, static_cast<int>(edge / kStep));
        const int peakBin = std::min(n - 1, static_cast<int>(e / kStep));
        double norm = 0;
        for (int k = 0; k <= edgeBin; ++k)
            norm += kleinNishina(e, (k + 0.5) * kStep);
        if (norm > 0) {
            const double share = compton * (1 - kValleyShare) / norm;
            for (int k = 0; k <= edgeBin; ++k)
                smooth[k] += share * kleinNishina(e, (k + 0.5) * kStep);
        }
        if (peakBin > edgeBin) {
            const double share = compton * kValleyShare / (peakBin - edgeBin);
            for (int k = edgeBin + 1; k <= peakBin; ++k)
                smooth[k] += share;
        } else {
            // Edge and peak share a bin, so there is no valley to fill; its share goes into that
            // bin and the total stays whole.
            smooth[edgeBin] += compton * kValleyShare;
        }
    }
    for (int k = 0; k < n; ++k) {
        const double e = (k + 0.5) * kStep;
        // The three coefficients are rates per MeV, hence the factor kStep to get the rate of one
        // bin.
        smooth[k] += (soft * std::exp(-e / 0.06) + hard * std::exp(-e / 0.35) + flat) * kStep;
    }
    // Reads smooth and writes sharp, so the peaks already in sharp are not broadened a second
    // time.
    for (int k = 0; k < n; ++k)
        if (smooth[k] > 0)
            addGaussian(sharp, (k + 0.5) * kStep, sigmaAt((k + 0.5) * kStep), smooth[k]);

    cdf_.assign(n + 1, 0.0);
    for (int k = 0; k < n; ++k)
        cdf_[k + 1] = cdf_[k] + sharp[k];
}

double Response::cumulative(double e) const {
    if (cdf_.empty() || e <= 0) return 0;
    const double x = e / kStep;
    // A default-constructed Response has no table and gives 0. Above the table the total is
    // returned; in between the value is interpolated, so 0.6625 MeV lies halfway between entries
    // 662 and 663.
    const size_t last = cdf_.size() - 1;
    if (x >= static_cast<double>(last)) return cdf_[last];
    const size_t k = static_cast<size_t>(x);
    const double f = x - static_cast<double>(k);
    return cdf_[k] + f * (cdf_[k + 1] - cdf_[k]);
}

void Response::channelRates(double gain, std::vector<double>& out) const {
    const size_t n = out.size();
    if (n < 2) {
        std::fill(out.begin(), out.end(), 0.0);
        return;
    }
    const double mevPerChannel = 4.0 / static_cast<double>(n - 1);
    double prev = cumulative(std::max(0.0, -0.5 * mevPerChannel) / gain);
    for (size_t c = 0; c < n; ++c) {
        // Pulse height divided by gain is deposited energy, so a higher gain moves a peak to
        // higher channels. Each upper edge becomes the next lower edge, which leaves neither gap
        // nor overlap. The gain must be positive.
        const double upper = (static_cast<double>(c) + 0.5) * mevPerChannel;
        const double next = cumulative(upper / gain);
        // The lower discriminator: pulses below about 20 keV of pulse height are not converted.
        const double height = static_cast<double>(c) * mevPerChannel;
        // A linear ramp: nothing at 0.012 MeV, half at 0.0185, all from 0.025. It acts on pulse
        // height, so it stays at the same channels when the gain drifts.
        const double pass = std::clamp((height - 0.012) / 0.013, 0.0, 1.0);
        out[c] = (next - prev) * pass;
        prev = next;
    }
}

void addPulser(std::vector<double>& rates, double centre, double fwhmChannels, double rate) {
    if (rate <= 0 || fwhmChannels <= 0) return;
    const double sigma = fwhmChannels / kFwhmToSigma;
    const int n = static_cast<int>(rates.size());
    const int lo = std::max(0, static_cast<int>(centre - 6 * sigma));
    const int hi = std::min(n - 1, static_cast<int>(centre + 6 * sigma) + 1);
    // Channel c covers c - 0.5 to c + 0.5, the same convention as channelRates.
    for (int c = lo; c <= hi; ++c)
        rates[c] += rate * (phi((c + 0.5 - centre) / sigma) - phi((c - 0.5 - centre) / sigma));
}

}  // namespace zev::sim
