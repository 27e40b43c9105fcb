#pragma once
// The detector response: each gamma line gives a full-energy peak, a Compton continuum with its
// edge, a backscatter peak, all broadened by the resolution (FWHM proportional to sqrt(E), given
// at 0.662 MeV). The response is built once per scene on a fine energy grid as a cumulative
// table, so the expected counts of a channel at any gain are one difference of two lookups.
//
// Units: energies in MeV of deposited energy; a channel c of an N-channel spectrum at gain g
// spans the deposited energies ((c -/+ 0.5) * 4.0 / (N - 1)) / g.
#include <cstdint>
#include <vector>

#include "sim_scene.h"

namespace zev::sim {

// Relative FWHM at 0.662 MeV in percent -> FWHM in MeV at energy e.
double fwhmAt(double resolutionPercent, double e);

class Response {
  public:
    Response() = default;
    Response(const std::vector<GammaLine>& lines, double soft, double hard, double flat,
             double resolutionPercent);

    // Expected counts per second in each of `out.size()` channels at gain `gain`, with the
    // electronics' lower threshold applied.
    void channelRates(double gain, std::vector<double>& out) const;
    // Total rate deposited between 0 and e.
    double cumulative(double e) const;

    static constexpr double kStep = 0.001;  // MeV per fine bin
    static constexpr double kTop = 4.8;     // above every channel at the highest allowed gain

  private:
    std::vector<double> cdf_;  // cdf_[k]: rate below k * kStep
};

// The full-energy fraction of the interactions at energy e.
double photoFraction(double e);

// Expected per-channel pulser counts per second: a Gaussian at `centre` (channels) with FWHM
// `fwhmChannels`, total `rate`.
void addPulser(std::vector<double>& rates, double centre, double fwhmChannels, double rate);

}  // namespace zev::sim
