// From synthetic spectra of known activities back to those activities: by peaks (search,
// identification, efficiency curve) and by the natural-radionuclide windows (calibration with
// four standards, then a soil sample).
#include <gtest/gtest.h>

#include <cmath>

#include "activity/calibration_store.h"
#include "activity/natural_ops.h"
#include "activity/peak_activity.h"
#include "nuclides/identification.h"
#include "peaks/peak_engine.h"
#include "spectrum/scale_transfer.h"
#include "spectrum/spectrum_record.h"
#include "support/sample_spectra.h"
#include "support/scripted_interaction.h"
#include "support/synthetic_spectra.h"
#include "support/test_workspace.h"

namespace zev {
namespace {

using test::efficiencyPoints;
using test::GammaSource;
using test::makeSpectrum;
using test::SampleSpectrum;
using test::ScriptedInteraction;
using test::testEfficiency;
using test::TestWorkspace;

TEST(EndToEnd, CaesiumActivityByPeaksIsRecoveredWithinItsUncertainty) {
    const double activity = 1500.0;  // Bq
    const double yield = 85.1;       // %
    const double live = 600.0;
    const double peakRate = activity * yield / 100.0 * testEfficiency(0.6617);

    SampleSpectrum bgSpec;
    bgSpec.liveTime = 1800;
    bgSpec.continuumRate = 0;
    bgSpec.flatRate = 0.02;
    bgSpec.lines = {{1.461, 0.4, 0.8}};  // K-40 of the room
    bgSpec.seed = 11;
    SampleSpectrum sigSpec = bgSpec;
    sigSpec.liveTime = live;
    sigSpec.lines.push_back({0.6617, peakRate, 1.2 * peakRate});
    sigSpec.seed = 12;

    Frame_qel background = makeSpectrum(bgSpec);
    Frame_qel signal = makeSpectrum(sigSpec);
    signal.paramVectors = resetCalibration();
    signal.paramVectors[1] = efficiencyPoints({0.2, 0.662, 1.5});
    Frame_qel sigFon = signal;
    sigMinusFon(sigFon, signal, background, SigMinusFonOptions{});
    sigFon.liveTime = signal.liveTime;

    TPicList peaks;
    PeakEnv peakEnv;
    Pic_qel engine(sigFon, peaks, peakEnv);
    ASSERT_EQ(engine.failed, 0);
    ASSERT_GT(engine.search(), 0);

    NukLib lib;
    Nuk cs;
    cs.name = "Cs137";
    cs.insertLine({0.6617f, float(yield)});
    lib.insert(cs);
    ScriptedInteraction ui;
    identify(peaks, lib, IdentSettings{}, signal.paramVectors, ui);
    int identified = 0;
    for (const TPic& p : peaks.records())
        identified += p.lineEnergy > 0;
    ASSERT_EQ(identified, 1);

    TestWorkspace ws;
    ParamVectors calibration;
    TNukList results;
    ActivityEnv env{ws.paths, ui, calibration, results};
    ui.expectMessage();
    PeakActivityInput in{&signal, &sigFon, &peaks, &background, "1.000", "1000"};
    ASSERT_TRUE(computePeakActivity(env, in));
    ASSERT_EQ(results.count(), 1u);
    const TNuklid& r = results.records()[0];
    EXPECT_EQ(r.name, "Cs137");
    // The stated error is 206.6 sigma / A (about two standard deviations).
    const double stated = r.error / 100.0 * r.activity;
    EXPECT_GT(r.error, 0.5);
    EXPECT_LT(r.error, 10.0);
    EXPECT_NEAR(r.activity, activity, stated)
        << "activity " << r.activity << " error " << r.error << " %";
}

// Counts per second per Bq of each kind: full-energy lines and their continuum. Radium has a
// line inside the caesium window, thorium lines in every lower window.
std::vector<GammaSource> kindLines(int kind, double bq) {
    switch (kind) {
        case kThorium:
            return {{2.614, 0.0020 * bq, 0.0040 * bq},
                    {1.588, 0.0006 * bq, 0.0010 * bq},
                    {0.911, 0.0030 * bq, 0.0040 * bq},
                    {0.583, 0.0040 * bq, 0.0030 * bq}};
        case kRadium:
            return {{1.764, 0.0015 * bq, 0.0030 * bq},
                    {1.120, 0.0015 * bq, 0.0020 * bq},
                    {0.609, 0.0040 * bq, 0.0020 * bq}};
        case kPotassium:
            return {{1.461, 0.0010 * bq, 0.0020 * bq}};
        default:
            return {{0.662, 0.0050 * bq, 0.0040 * bq}};
    }
}

SampleSpectrum roomBackground(double live, uint32_t seed) {
    SampleSpectrum s;
    s.liveTime = live;
    s.continuumRate = 0;
    s.flatRate = 0.01;
    s.lines = kindLines(kPotassium, 200.0);
    s.seed = seed;
    return s;
}

SampleSpectrum withSample(SampleSpectrum s, const std::array<double, 4>& bq, uint32_t seed) {
    for (int k = 0; k < 4; ++k)
        if (bq[k] > 0)
            for (const auto& l : kindLines(k, bq[k]))
                s.lines.push_back(l);
    s.seed = seed;
    return s;
}

void naturalRoundTrip(bool noise) {
    TestWorkspace ws;
    ws.write("AKPROB.REP",
             "3\r\n3\r\n1000\r\n1000\r\n3\r\n2\r\n0\r\n0\r\n10\r\n0 0 0 0 0 0 0 0 0 0\r\n");
    ScriptedInteraction ui;
    ui.allowAnyMessages(Answer::Yes);
    ParamVectors calibration;
    TNukList results;
    ActivityEnv env{ws.paths, ui, calibration, results};

    auto bgSpec = roomBackground(7200, 21);
    bgSpec.noise = noise;
    const Frame_qel background = makeSpectrum(bgSpec);

    // One run per standard; each run measures its own kind's shares in its window and below.
    const std::array<double, 4> standardBq = {4000, 4000, 40000, 2000};
    const StandardKind kinds[4] = {StandardKind::Thorium, StandardKind::Radium,
                                   StandardKind::Potassium, StandardKind::Caesium};
    for (int k = 0; k < 4; ++k) {
        std::array<double, 4> bq{};
        bq[k] = standardBq[k];
        auto shape = withSample(roomBackground(3600, 30 + k), bq, 40 + k);
        shape.noise = noise;
        Frame_qel signal = makeSpectrum(shape);
        Frame_qel sigFon = signal;
        sigMinusFon(sigFon, signal, background, SigMinusFonOptions{});
        sigFon.liveTime = signal.liveTime;
        StandardKind kind = kinds[k];
        bool missing = false;
        NaturalCalibrationInput in;
        in.signal = &signal;
        in.signalFon = &sigFon;
        in.background = &background;
        in.kind = &kind;
        in.backgroundMissing = &missing;
        in.activityText = std::to_string(standardBq[k]);
        ASSERT_TRUE(calibrateNatural(env, in)) << k;
    }
    for (int i = 0; i < 10; ++i)
        ASSERT_GT(calibration[2].values[i], 0) << i;

    const std::array<double, 4> soil = {60, 45, 700, 25};  // Bq in 1.5 kg
    auto shape = withSample(roomBackground(36000, 50), soil, 51);
    shape.noise = noise;
    Frame_qel sample = makeSpectrum(shape);
    sample.paramVectors = calibration;
    auto r = computeNaturalActivity(env, NaturalActivityInput{&sample, &background, false, "1.5"});
    ASSERT_TRUE(r);
    for (int k = 0; k < 4; ++k) {
        EXPECT_TRUE(r->present[k]) << k;
        const double A = r->stored.A[k];
        // dA is the relative uncertainty at two standard deviations (sigm = 2), in %.
        const double stated = r->stored.dA[k] / 100.0 * A;
        if (noise) {
            // The stated uncertainty counts the sample's own counts; the background, measured
            // for a fifth of the sample's time and scaled up, and the calibration by noisy
            // standards add about as much again, so over seeds a fair share of results lie
            // beyond it. Twice the stated value holds for every seed tried.
            EXPECT_NEAR(A, soil[k], std::max(2 * stated, 0.1))
                << "kind " << k << " dA " << r->stored.dA[k];
        } else {
            EXPECT_NEAR(A, soil[k], 0.01 * soil[k] + 0.1) << "kind " << k;
        }
        EXPECT_NEAR(r->stored.a[k], A / 1.5, 0.1) << k;  // both rounded to 0.1
    }
    EXPECT_NEAR(
        r->AmAll,
        0.085 * r->stored.a[kPotassium] + r->stored.a[kRadium] + 1.31 * r->stored.a[kThorium],
        1e-3);
}

TEST(EndToEnd, SoilActivitiesByTheWindowMethodWithoutNoise) {
    naturalRoundTrip(false);
}
TEST(EndToEnd, SoilActivitiesByTheWindowMethodWithinTheirUncertainty) {
    naturalRoundTrip(true);
}

}  // namespace
}  // namespace zev
