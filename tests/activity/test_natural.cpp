#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <vector>

#include "activity/dead_time_settings.h"
#include "activity/natural_activity.h"
#include "activity/natural_windows.h"
#include "support/temp_dir.h"

namespace zev {
namespace {

// Sensitivities and a sample of known activities; background rates 1, 2, 3, 4 per second.
const std::array<double, 10> kC = {0.01,  0.005, 0.004, 0.003, 0.02,
                                   0.006, 0.005, 0.03,  0.002, 0.05};
constexpr double kT = 100.0;

std::array<double, 4> signalSums(double th, double ra, double k, double cs) {
    const double rTh = kC[0] * th;
    const double rRa = kC[1] * th + kC[4] * ra;
    const double rK = kC[2] * th + kC[5] * ra + kC[7] * k;
    const double rCs = kC[3] * th + kC[6] * ra + kC[8] * k + kC[9] * cs;
    return {(rTh + 1) * kT, (rRa + 2) * kT, (rK + 3) * kT, (rCs + 4) * kT};
}
const std::array<double, 4> kB = {100, 200, 300, 400};

TEST(NaturalStripping, RecoversEveryKindWhenAllArePresent) {
    const auto s = stripNatural(signalSums(1000, 500, 2000, 300), kB, kT, kT, kC, 3.0);
    const double expected[4] = {1000, 500, 2000, 300};
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(s.A[k], expected[k], 1e-9) << k;
        EXPECT_TRUE(s.stripped[k]) << k;
    }
    // By hand: sigma_Th = sqrt(1100/1e4 + 100/1e4) / 0.01, MDA_Th = 3 sqrt(1/100) / 0.01.
    EXPECT_NEAR(s.sigma[kThorium], std::sqrt(0.12) / 0.01, 1e-9);
    EXPECT_NEAR(s.MDA[kThorium], 30.0, 1e-9);
    // Radium carries the uncertainty of the thorium share: u^2 = (sigma_Th * 0.005)^2 = 0.03.
    EXPECT_NEAR(s.sigma[kRadium], std::sqrt(0.17 + 0.02 + 0.03) / 0.02, 1e-9);
    EXPECT_NEAR(s.MDA[kRadium], 3.0 * std::sqrt(0.02 + 0.03) / 0.02, 1e-9);
}

TEST(NaturalStripping, ThoriumBelowItsMdaLeavesTheLowerWindowsUnstripped) {
    // No thorium above background: the radium window keeps the full rate.
    auto S = signalSums(0, 500, 2000, 300);
    const auto s = stripNatural(S, kB, kT, kT, kC, 3.0);
    EXPECT_FALSE(s.stripped[kThorium]);
    EXPECT_NEAR(s.A[kRadium], 500, 1e-9);
    // A small thorium activity below its MDA (30 Bq) is not removed from the radium window.
    S = signalSums(20, 500, 2000, 300);
    const auto t = stripNatural(S, kB, kT, kT, kC, 3.0);
    EXPECT_NEAR(t.A[kThorium], 20, 1e-9);
    EXPECT_FALSE(t.stripped[kThorium]);
    EXPECT_NEAR(t.A[kRadium], 500 + 20 * 0.005 / 0.02, 1e-9);
    EXPECT_NEAR(t.sigma[kRadium], std::sqrt(S[1] / 1e4 + 0.02) / 0.02, 1e-9);  // no u term
}

TEST(NaturalReport, TextRoundingAndPresence) {
    const auto s = stripNatural(signalSums(1000, 500, 2000, 300), kB, kT, kT, kC, 3.0);
    const auto r = reportNatural(s, 2.0, 2.0);
    // dA(Th) = round(2 * 100 * 34.641 / 1000, 0.1) = 6.9; a(Th) = 500.
    EXPECT_EQ(r.text.substr(0, r.text.find("Активность Ra226")),
              "Активность Th232         A=   1000 Бк  dA=± 6.9 % \n\r"
              "Удельная активность   A=    500 Бк/кг    \n\n\r");
    // Am = 0.085 * 1000 + 250 + 1.31 * 500 = 990 Bq/kg; caesium does not count.
    EXPECT_NEAR(r.AmAll, 990.0, 1e-9);
    EXPECT_NEAR(r.AmPresent, 990.0, 1e-9);
    EXPECT_NE(r.text.find(" Удельная эффективная активность по ЕРН              Am=9.9e+02 "
                          "Бк/кг  (   0.03 мкКи/кг )\n\r"),
              std::string::npos)
        << r.text;
    EXPECT_FLOAT_EQ(r.stored.A[kPotassium], 2000.0f);
    EXPECT_FLOAT_EQ(r.stored.a[kCaesium], 150.0f);
    EXPECT_FLOAT_EQ(r.stored.mass, 2.0f);
    EXPECT_DOUBLE_EQ(r.stored.sampleMass, 2000.0);
    EXPECT_DOUBLE_EQ(r.stored.MDA[kThorium], 30.0);
}

TEST(NaturalReport, BelowMdaAndNegativeActivities) {
    // Only caesium: thorium at zero, radium and potassium below background.
    auto S = signalSums(0, 0, 0, 1000);
    S[kRadium] -= 50;
    const auto s = stripNatural(S, kB, kT, kT, kC, 3.0);
    ASSERT_LT(s.A[kRadium], 0);
    const auto r = reportNatural(s, 2.0, 1.0);
    EXPECT_FALSE(r.present[kThorium]);
    EXPECT_FALSE(r.present[kRadium]);
    EXPECT_TRUE(r.present[kCaesium]);
    EXPECT_EQ(r.stored.A[kRadium], 0.0f);   // negative reported as 0
    EXPECT_EQ(r.stored.dA[kRadium], 0.0f);  // with uncertainty 0
    EXPECT_NE(r.text.find("Активность Th232         A=      0 Бк  (<МЗА=  30 Бк)\n\r"),
              std::string::npos)
        << r.text;
    EXPECT_DOUBLE_EQ(r.AmPresent, 0.0);
    EXPECT_NE(r.text.find("(в протокол) Am=     0 Бк/кг  (      0 мкКи/кг )\n\r"),
              std::string::npos)
        << r.text;
}

TEST(FractionalWindowSum, EdgesClippingAndOutsideWindows) {
    std::vector<int32_t> c(20);
    for (int i = 0; i < 20; ++i)
        c[i] = 10 * (i + 1);  // channel i holds 10 (i+1)
    struct Case {
        double x1, x2;
        int last;
        double expected;
    } cases[] = {
        // covered part of channel 5, channels 6 and 7, fraction 0.5 of channel 8
        {5.25, 7.5, 1023, 60 * 0.75 + 70 + 80 + 90 * 0.5},
        {5.0, 5.0, 1023, 60 + 60 * 0.0},        // whole channel 5, fraction 0 of channel 6
        {-3.0, 1.5, 1023, 10 + 20 + 30 * 0.5},  // clipped at channel 0
        {18.5, 40.0, 1023, 190 * 0.5 + 200},    // clipped at the last channel
        {18.5, 40.0, 18, 190 * 0.5},            // and at the setting below it
        {-5.0, -1.0, 1023, 0},                  // entirely below
        {25.0, 30.0, 1023, 0},                  // entirely above
        {5.0, 6.0, -1, 0},
        {NAN, 6.0, 1023, 0},
    };
    for (const auto& k : cases)
        EXPECT_DOUBLE_EQ(fractionalWindowSum(c, k.x1, k.x2, k.last), k.expected)
            << k.x1 << " " << k.x2 << " " << k.last;
}

class SettingsFiles : public ::testing::Test {
  protected:
    std::filesystem::path write(const char* name, const std::string& text) {
        return dir_.write(name, text);
    }
    test::TempDir dir_{"zev_act"};
};

TEST_F(SettingsFiles, ErnWindowsTakeDefaultsForMissingKeys) {
    const auto ini = write("ZEV.INI", "[ErnW]\r\nTh0=2.5\r\nCs1=0.8\r\nsigma=abc\r\n");
    const ErnSettings s = readErnSettings(ini);
    EXPECT_DOUBLE_EQ(s.windows[kThorium].lo, 2.5);
    EXPECT_DOUBLE_EQ(s.windows[kThorium].hi, 2.75);
    EXPECT_DOUBLE_EQ(s.windows[kCaesium].hi, 0.8);
    EXPECT_DOUBLE_EQ(s.windows[kPotassium].lo, 1.35);
    EXPECT_DOUBLE_EQ(s.sigma, 0.0);  // present but not a number: converted as 0
    EXPECT_DOUBLE_EQ(s.sigm, 2.0);
    const ErnSettings none = readErnSettings(dir_ / "missing.ini");
    EXPECT_DOUBLE_EQ(none.windows[kRadium].hi, 1.94);
    EXPECT_DOUBLE_EQ(none.sigma, 3.0);
}

TEST_F(SettingsFiles, KilAndRealSum) {
    EXPECT_EQ(readKil(dir_ / "missing.ini"), 0);
    const auto ini =
        write("AKPROB.INI", "[KilTime]\r\nKil=1\r\n[RealSum]\r\nK0=0.5\r\nK2=2e-6\r\n");
    EXPECT_EQ(readKil(ini), 1);
    const auto k = readRealSum(ini);
    EXPECT_DOUBLE_EQ(k[0], 0.5);
    EXPECT_DOUBLE_EQ(k[1], 1.01594);  // default
    EXPECT_DOUBLE_EQ(k[2], 2e-6);
    EXPECT_DOUBLE_EQ(k[3], 4.76795e-10);
    EXPECT_DOUBLE_EQ(k[9], 0.0);
    const auto act = activityDeadTime(ini);
    EXPECT_TRUE(act.on);
    EXPECT_DOUBLE_EQ(act.coeffs.a0, 0.5);
    const auto cal = calibrationDeadTime(ini);
    EXPECT_TRUE(cal.on);
    EXPECT_DOUBLE_EQ(cal.coeffs.a0, 0.00038);  // the calibrations use the built-in polynomial
    // A changed file is read again by the next computation, however often the old one was.
    write("AKPROB.INI", "[KilTime]\r\nKil=0\r\n[RealSum]\r\nK0=0.25\r\n");
    const auto changed = activityDeadTime(ini);
    EXPECT_FALSE(changed.on);
    EXPECT_DOUBLE_EQ(changed.coeffs.a0, 0.25);
    EXPECT_DOUBLE_EQ(changed.coeffs.a2, 6.7556e-06);
    std::filesystem::remove(ini);
    EXPECT_FALSE(activityDeadTime(ini).on);
}

}  // namespace
}  // namespace zev
