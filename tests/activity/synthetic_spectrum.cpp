/*
 * Scales per-second rates by live time into expected counts per channel, from which the record's
 * counts are drawn.
 */
#include "activity/synthetic_spectrum.h"

#include "support/synthetic_spectra.h"

namespace zev::test {

std::vector<double> expectedCounts(const SyntheticSpectrum& s) {
    // A flatRate of 0.5 over 1000 s starts each channel at 500 counts, before the lines.
    std::vector<double> mu(static_cast<std::size_t>(s.channels), s.flatRate * s.liveTime);
    for (const auto& line : s.lines)
        addGammaLine(mu, line.energy, line.peakRate * s.liveTime, line.comptonRate * s.liveTime);
    return mu;
}

Frame_qel makeFrame(const SyntheticSpectrum& s, SpectrumEnv* env) {
    return countsRecord(drawCounts(expectedCounts(s), s.seed, s.noise),
                        static_cast<uint32_t>(s.liveTime), env);
}

}  // namespace zev::test
