/*
 * Checks how a spectrum's energy scale is corrected for a drifting gain. The fixture loads a
 * calibration, and spectrum() makes a frame whose peaks are moved by a known gain while its scale
 * still follows that calibration. stabilize() then locates the reference peak inside ctx.zone,
 * computes shifted points by one of two models, and either rewrites the frame's points and table
 * or leaves the table and returns a code. Model 0 uses the polynomials held in Kal_qel, model 1
 * the [TempStabil] values that setStab() writes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "calibration/energy_calibration.h"
#include "calibration/stabilization.h"
#include "gain_spectrum.h"
#include "peaks/peak_engine.h"
#include "platform/atomic_file.h"
#include "support/scripted_interaction.h"
#include "support/temp_dir.h"

namespace zev {
namespace {

namespace fs = std::filesystem;

constexpr double kCs137 = 0.661657;

fs::path workspaceFile(const char* name) {
    return fs::path(ZEV_TEST_DATA).parent_path().parent_path() / "resources/workspace" / name;
}

// The energy of the peak found nearest to `energy` by a fresh search on the spectrum's scale.
double foundEnergy(Frame_qel& s, double energy) {
    PeakEnv env;
    TPicList list;
    Pic_qel(s, list, env).search();
    // -1 marks that nothing has been found yet and is also the result for an empty list, which
    // makes the callers' comparisons fail.
    double best = -1.0;
    for (const TPic& p : list.records())
        if (best < 0 || std::fabs(p.energy - energy) < std::fabs(best - energy)) best = p.energy;
    return best;
}

// Members are built in declaration order whatever the initialiser list says: tmp must precede dir,
// and dir and peakEnv must precede ctx, which is made from them.
class Stabilization : public ::testing::Test {
  protected:
    Stabilization()
        : dir(tmp.path()),
          kal(workspaceFile("ZEV.rep"), workspaceFile("ZEV.pol"), 1024),
          ctx{peakEnv, ReferenceZone{}, dir / "ZEV_STAB.INI"} {
        // The pulser sits at 715; 3 % more gain puts it at 736, above the default KRepMax 730.
        ctx.zone.kRepMax = 760;
        setStab("0", "0", "0", "0");
    }

    // Values are passed as text so that they reach the file exactly as written. ASSERT_TRUE leaves
    // just this helper; the calling test carries on after a failed write.
    void setStab(const char* a0, const char* a1, const char* a2, const char* a3) {
        ASSERT_TRUE(writeFileAtomic(ctx.stabIni, std::string("[TempStabil]\r\na0=") + a0 +
                                                     "\r\na1=" + a1 + "\r\na2=" + a2 +
                                                     "\r\na3=" + a3 + "\r\n"));
    }
    // A gain of 1.03 puts the pulser at 715 * 1.03 = 736.45 while the scale stays that of gain 1,
    // so energies read 3 % high until stabilize() acts.
    Frame_qel spectrum(double gain, bool pulser = true) {
        test::GainSpectrumOptions o;
        o.gain = gain;
        o.pulser = pulser;
        return test::gainSpectrum(o, kal.calibrationPoints);
    }

    test::TempDir tmp{"zev_stab"};
    fs::path dir;
    PeakEnv peakEnv;
    Kal_qel kal;
    StabilizationContext ctx;
    test::ScriptedInteraction ui;
};

TEST_F(Stabilization, TheReferencePeakOfTheSimulatorScaleIsFound) {
    Frame_qel s = spectrum(1.0);
    const double k = findReferenceChannel(s, peakEnv, ctx.zone);
    EXPECT_NEAR(k, 715.0, 1.0);
    EXPECT_NEAR(foundEnergy(s, kCs137), kCs137, 0.005 * kCs137);
    Frame_qel none = spectrum(1.0, false);
    EXPECT_EQ(findReferenceChannel(none, peakEnv, ctx.zone), -1.0);
}

TEST_F(Stabilization, BothModelsBringAThreePercentGainBack) {
    for (int model : {0, 1}) {
        kal.model = static_cast<int16_t>(model);
        Frame_qel s = spectrum(1.03);
        const double uncorrected = foundEnergy(s, kCs137 * 1.03);
        EXPECT_GT(uncorrected, kCs137 * 1.02) << model;  // the gain really moved the line
        if (model == 1) ui.expectMessage();              // a1 = a2 = 0: the file counts as damaged
        // A damaged file does not stop model 1: after its message it still returns kStabilized and
        // meets the same 0.5 % limit as model 0.
        ASSERT_EQ(stabilize(&kal, &s, 20.0, ctx, ui), kStabilized) << model;
        EXPECT_NEAR(foundEnergy(s, kCs137), kCs137, 0.005 * kCs137) << model;
        EXPECT_FLOAT_EQ(s.points.at(0).channel, 0.0f) << model;  // the origin stays
        EXPECT_FLOAT_EQ(s.points.at(0).energy, kOriginEnergy) << model;
        // The calibration itself is untouched, so nothing accumulates.
        EXPECT_FLOAT_EQ(kal.calibrationPoints.at(1).channel, 169.219f) << model;
    }
    ASSERT_EQ(ui.messageCount(), 1);
    EXPECT_EQ(ui.messages()[0].text, "Испорчен или отсутствует файл 'ZEV_STAB.INI' ");
    EXPECT_EQ(ui.messages()[0].caption, "Ошибка");
}

TEST_F(Stabilization, ModelZeroAppliesItsTemperaturePolynomials) {
    kal.model = 0;
    kal.countA = 2;
    kal.coeffA = {0.0, 0.003};  // A = 0.003 dT
    kal.countB = 1;
    kal.coeffB = {0.01};  // B = 0.01
    kal.countC = 3;
    kal.coeffC = {0.0, 0.0, 0.0001};  // C = 0.0001 dT^2
    Frame_qel s = spectrum(1.03);
    const double k = findReferenceChannel(s, peakEnv, ctx.zone);
    // The calibration temperature is 20, so dT = 10 and A = 0.03, B = 0.01, C = 0.0001 * 100 =
    // 0.01. Coefficients stand in ascending powers of dT.
    ASSERT_EQ(stabilize(&kal, &s, 30.0, ctx, ui), kStabilized);
    // A is the drift expected of the reference itself. With k near 736.45 = 715 * 1.03, g is close
    // to 1 and the points move by B + C alone: 169.219 * 1.02 is about 172.60.
    const double g = k / (715.0 * (1.0 + 0.03));
    EXPECT_NEAR(kal.workPoints.at(1).channel, 169.219 * (1.0 + 0.01 + 0.01) * g, 1e-3);
    EXPECT_NEAR(s.points.at(4).channel, 668.661 * 1.02 * g, 1e-3);
}

TEST_F(Stabilization, ModelOneFollowsTheTempStabilFile) {
    kal.model = 1;
    setStab("10", "0.002", "0.00001", "0.0001");
    Frame_qel s = spectrum(1.03);
    // Measured before stabilize() on the same spectrum, because the expected values need the
    // channel the search finds, not the nominal 736.45.
    const double k = findReferenceChannel(s, peakEnv, ctx.zone);
    const double rate = static_cast<double>(s.integral) / s.liveTime;
    ASSERT_EQ(stabilize(&kal, &s, 35.0, ctx, ui), kStabilized);
    auto f = [](double t) { return 1.0 + 0.002 * t + 0.00001 * t * t; };
    // The correction stretches the scale about channel a0 = 10, which stays in place. The factor
    // joins the measured span (k - 10) / 705, the count-rate term with a3, and f(20) / f(35) =
    // 1.044 / 1.08225, about 0.965.
    const double factor = (k - 10.0) * (1.0 + 0.0001 * rate) / (715.0 - 10.0) * f(20.0) / f(35.0);
    EXPECT_NEAR(s.points.at(1).channel, factor * (169.219 - 10.0) + 10.0, 1e-3);
    // The spectrum records this measurement's reference channel and temperature.
    EXPECT_NEAR(s.points.upperChannel, k, 1e-3);
    EXPECT_FLOAT_EQ(s.points.reserveValue, 35.0f);
    EXPECT_FLOAT_EQ(kal.calibrationPoints.reserveValue, 20.0f);
}

TEST_F(Stabilization, UnusableInputsLeaveTheScale) {
    struct Case {
        const char* what;
        int model;
        bool pulser;
        double temperature;
        const char *a0, *a1, *a2, *a3;
        int result;
    };
    // Where a1 = 1e-6 and a2 = 1e-8, the file does not count as damaged and f(T) stays near 1, so
    // the other input decides. a0 = 715 makes the span 715 - a0 zero; f(10) = 1 - 2 + 1 = 0; a3 =
    // -1 turns the rate term negative; a3 = 0.2 stretches the channels past the end.
    const Case cases[] = {
        {"model 0 without a reference peak", 0, false, 20, "0", "1", "1", "0", kChannelsOutside},
        {"model 1 without a reference peak", 1, false, 20, "0", "1e-6", "1e-8", "0",
         kReferenceUnusable},
        {"model 1 at 100 degrees", 1, true, 100, "0", "1e-6", "1e-8", "0", kReferenceUnusable},
        {"model 1 with the origin at the reference", 1, true, 20, "715", "1e-6", "1e-8", "0",
         kReferenceUnusable},
        {"model 1 with f(T) = 0", 1, true, 10, "0", "-0.2", "0.01", "0", kReferenceUnusable},
        {"model 1 folding the scale over", 1, true, 20, "0", "1e-6", "1e-8", "-1",
         kChannelsOutside},
        {"model 1 beyond the spectrum", 1, true, 20, "0", "1e-6", "1e-8", "0.2", kChannelsOutside},
    };
    for (const Case& c : cases) {
        ctx.zone.kRepMax = c.pulser ? 760 : 730;
        kal.model = static_cast<int16_t>(c.model);
        setStab(c.a0, c.a1, c.a2, c.a3);
        Frame_qel s = spectrum(1.03, c.pulser);
        const std::vector<float> table = s.energyTable;
        EXPECT_EQ(stabilize(&kal, &s, c.temperature, ctx, ui), c.result) << c.what;
        EXPECT_EQ(s.energyTable, table) << c.what;
    }
    EXPECT_EQ(ui.messageCount(), 0);

    // With the default zone a pulser moved 3 % up is no longer the reference.
    ctx.zone = ReferenceZone{};
    kal.model = 0;
    Frame_qel s = spectrum(1.03);
    EXPECT_EQ(stabilize(&kal, &s, 20, ctx, ui), kChannelsOutside);
    // 715 * 1.02 = 729.3 still lies below the default limit of 730; 736.45 does not.
    Frame_qel t = spectrum(1.02);
    EXPECT_EQ(stabilize(&kal, &t, 20, ctx, ui), kStabilized);
}

TEST_F(Stabilization, GuardsAndSwitches) {
    Frame_qel s = spectrum(1.03);
    const std::vector<float> table = s.energyTable;
    ui.expectMessage();
    ui.expectMessage();
    EXPECT_EQ(stabilize(nullptr, &s, 20, ctx, ui), 0);
    EXPECT_EQ(stabilize(&kal, nullptr, 20, ctx, ui), 0);
    EXPECT_EQ(ui.messages()[0].text, "Ошибочный вызов функции! /this=0/");
    EXPECT_EQ(ui.messages()[1].text, "Ошибочный вызов функции! /F=0/");

    kal.spectrum = &s;
    setStabilizationEnabled(kal, false);
    // Switched off, stabilize() still returns kStabilized, so the code alone does not tell whether
    // anything moved. The 3 % gain would show in the table if a correction ran. Missing
    // coefficients act the same way even when stabilization is enabled.
    EXPECT_EQ(stabilize(&kal, &s, 20, ctx, ui), kStabilized);
    EXPECT_EQ(s.energyTable, table);
    setStabilizationEnabled(kal, true);
    kal.coefficientsLoaded = 0;
    EXPECT_EQ(stabilize(&kal, &s, 20, ctx, ui), kStabilized);
    EXPECT_EQ(s.energyTable, table);

    selectStabilizationModel(kal, false);
    EXPECT_EQ(kal.model, 0);
    selectStabilizationModel(kal, true);
    EXPECT_EQ(kal.model, 1);
}

TEST_F(Stabilization, TheCountRateBoundsIncludeSRepMax) {
    Frame_qel s = spectrum(1.0);
    TPicList list;
    Pic_qel(s, list, peakEnv).search();
    ASSERT_FALSE(list.empty());
    // The test takes the last record for the pulser. Its rate comes from a search with the same
    // peakEnv, so it can serve as an exact bound.
    const double rate = list.at(list.count() - 1).countRate;
    ReferenceZone z;
    z.sRepMax = rate;
    EXPECT_GT(findReferenceChannel(s, peakEnv, z), 0.0);
    z.sRepMax = rate - 0.01;
    EXPECT_EQ(findReferenceChannel(s, peakEnv, z), -1.0);
    // Back to the defaults, so that the lower bound is tested alone; it includes its limit too.
    z = ReferenceZone{};
    z.sRepMin = rate;
    EXPECT_GT(findReferenceChannel(s, peakEnv, z), 0.0);
}

}  // namespace
}  // namespace zev
