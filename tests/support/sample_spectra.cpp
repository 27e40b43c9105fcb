/*
 * Turns rates per second into expected counts, then into a record or a file, and builds
 * calibration vectors to go with them. The presets only fill a SampleSpectrum; makeSpectrum()
 * multiplies its rates by the live time, adds the lines and has drawCounts() draw from the sum.
 * writeSpectrumFile() puts the parameter vectors into that record before it is encoded.
 */
#include "support/sample_spectra.h"

#include <cmath>

#include "platform/atomic_file.h"
#include "spectrum/qel_file.h"
#include "support/synthetic_spectra.h"

namespace zev::test {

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
    // Comes on top of the background's own line at this energy: 0.6 + 3.0 = 3.6 counts per second
    // in the peak.
    s.lines.push_back({1.461, 3.0, 6.0});
    return s;
}

Frame_qel makeSpectrum(const SampleSpectrum& s, const std::string& comment, SpectrumEnv* env) {
    const int n = s.channels;
    const double step = 4.0 / (n - 1);
    std::vector<double> mu(static_cast<std::size_t>(n), 0.0);
    double norm = 0;
    // Dividing by this sum makes the falling part hold continuumRate * liveTime counts over the
    // whole spectrum, whatever the number of channels: 15 per second for 1000 s gives 15000.
    for (int c = 0; c < n; ++c)
        norm += std::exp(-c * step / 0.4);
    for (int c = 0; c < n; ++c)
        mu[static_cast<std::size_t>(c)] =
            s.continuumRate * s.liveTime * std::exp(-c * step / 0.4) / norm +
            s.flatRate * s.liveTime;
    for (const GammaSource& l : s.lines)
        addGammaLine(mu, l.energy, l.peakRate * s.liveTime, l.shelfRate * s.liveTime);
    Frame_qel f = countsRecord(drawCounts(mu, s.seed, s.noise), s.liveTime, env);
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
    std::array<double, 10> sensitivities{};
    if (natural)
        sensitivities = {0.004, 0.001, 0.002, 0.003, 0.005, 0.002, 0.004, 0.001, 0.002, 0.01};
    return testCalibration(massGrams, volume, {0.2, 0.5, 0.662, 1.0, 1.5, 2.6}, sensitivities);
}

ParamVectors resetVectors(double massGrams, double volume) {
    ParamVectors v = calibrationVectors(massGrams, volume, false);
    // The count of 12 from six energies drops to one pair of zeros; the old values behind it stay
    // in the array but lie beyond the count.
    v[1].count = 2;
    v[1].values[0] = v[1].values[1] = 0;
    return v;
}

std::string calibrationFileText(double massGrams, double volume, bool natural) {
    return formatParamVectors(calibrationVectors(massGrams, volume, natural));
}

}  // namespace zev::test
