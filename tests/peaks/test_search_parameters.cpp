/*
 * Checks the model that predicts peak width from a resolution and a reference energy, and the way
 * its settings travel between the INI file, the dialog text and the parameters in memory. Loading
 * at start-up filters values by range, while applying dialog text stores whatever number it yields
 * and writes the text itself to the file. The two paths therefore disagree on purpose about the
 * same input, and several tests run one after the other to show it.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "peaks/search_parameters.h"
#include "platform/atomic_file.h"
#include "platform/numbers.h"
#include "platform/profile.h"
#include "support/temp_dir.h"

namespace zev {
namespace {

// The reference channel is 0.662 * 256 = 169.472, and 8 % of it plus 0.5 is cut to the width 14.
// Widths grow with the square root of the channel, so four times the channel doubles 14 to 28. At
// channel 20 the width is 14 * sqrt(20 / 169.472) = 4.81, cut to 4, and the half window is
// computed from that whole number.
TEST(ResolutionModel, DefaultsGiveTheReferenceWidthAndTheSearchStart) {
    const ResolutionModel m;
    EXPECT_NEAR(m.referenceChannel(), 169.472, 1e-4);
    EXPECT_EQ(m.referenceWidth(), 14);
    EXPECT_NEAR(m.fwhm(169.472), 14.0, 1e-4);
    EXPECT_NEAR(m.fwhm(4 * 169.472), 28.0, 1e-4);
    EXPECT_EQ(m.modelWidth(20), 4);  // the search starts at W(20) + 20 = 24
    EXPECT_NEAR(m.halfWindow(20), 4 * 1.8 / 2.3548200450309493, 1e-9);
    EXPECT_EQ(m.modelWidth(1000), 34);
}

// The last pair is positive and still unusable: its reference channel is 0.01 * 256 = 2.56, and 1
// % of that plus 0.5 is cut to 0.
TEST(ResolutionModel, UnusableSettingsGiveZeroWidths) {
    struct Case {
        float resolution, energy;
    } cases[] = {{0.0f, 0.662f}, {8.0f, 0.0f}, {-8.0f, 0.662f}, {8.0f, -1.0f}, {1.0f, 0.01f}};
    for (const Case& c : cases) {
        ResolutionModel m{c.resolution, c.energy};
        for (double x : {0.0, 20.0, 500.0, 1023.0}) {
            EXPECT_EQ(m.fwhm(x), 0.0) << c.resolution << " " << c.energy << " at " << x;
            EXPECT_EQ(m.modelWidth(x), 0);
            EXPECT_EQ(m.halfWindow(x), 0.0);
        }
    }
    // Negative channels are a domain error, not a NaN width.
    EXPECT_EQ(ResolutionModel{}.fwhm(-5.0), 0.0);
    // Absurd but positive values saturate instead of overflowing.
    ResolutionModel huge{3.0e38f, 0.662f};
    EXPECT_GT(huge.modelWidth(20), 0);
}

class SearchParameterSettings : public ::testing::Test {
  protected:
    // Must stay declared before the path, whose initializer uses it.
    test::TempDir dir{"zev_qelpic"};
    std::filesystem::path path = dir / "ZEV.INI";
};

// Each key is judged alone, so a refused 20.0 keeps the default resolution while 1.33 beside it is
// accepted. The upper limits are exclusive: 19.99 and 3.99 pass, 20.0 and 4.0 do not. A leading
// number counts even with text after it, as in 12abc.
TEST_F(SearchParameterSettings, StartUpTakesOnlyValuesInsideTheRanges) {
    struct Case {
        const char *eraz, *eEraz;
        float resolution, energy;
    } cases[] = {
        {"10.5", "1.332", 10.5f, 1.332f}, {"25", "4.0", 8.0f, 0.662f},
        {"0.1", "0.1", 8.0f, 0.662f},     {"19.99", "3.99", 19.99f, 3.99f},
        {"abc", "", 8.0f, 0.662f},        {"12abc", "0.5x", 12.0f, 0.5f},
        {"20.0", "1.33", 8.0f, 1.33f},    {"19.5", "abc", 19.5f, 0.662f},
    };
    for (const Case& c : cases) {
        Profile p = Profile::parse("");
        p.setString("qelpic", "eraz", c.eraz);
        p.setString("qelpic", "e_eraz", c.eEraz);
        PicPar params;
        loadSearchParameters(p, params);
        EXPECT_FLOAT_EQ(params.resolution, c.resolution) << c.eraz;
        EXPECT_FLOAT_EQ(params.referenceEnergy, c.energy) << c.eEraz;
    }
}

TEST_F(SearchParameterSettings, TheDialogStoresWithoutRangeCheckAndWritesAsTyped) {
    PicPar params;
    EXPECT_EQ(formatSearchParameter(params.referenceEnergy), " 0.6620");
    EXPECT_EQ(formatSearchParameter(params.resolution), " 8.0000");
    // The energy text comes first, then the resolution. Text without a leading number becomes 0,
    // which turns the model widths to 0 as well.
    ASSERT_TRUE(applySearchParameters("5.5 MeV", "abc", params, path));
    EXPECT_FLOAT_EQ(params.referenceEnergy, 5.5f);
    EXPECT_FLOAT_EQ(params.resolution, 0.0f);
    EXPECT_EQ(params.modelWidth(500), 0);
    const Profile p = Profile::load(path);
    EXPECT_EQ(p.getString("qelpic", "e_eraz", "?"), "5.5 MeV");
    EXPECT_EQ(p.getString("qelpic", "eraz", "?"), "abc");

    // A later start-up ignores what the ranges refuse.
    PicPar reloaded;
    loadSearchParameters(p, reloaded);
    // 5.5 was accepted from the dialog but lies above the start-up limit for the energy.
    EXPECT_FLOAT_EQ(reloaded.referenceEnergy, 0.662f);
    EXPECT_FLOAT_EQ(reloaded.resolution, 8.0f);
}

// The field shows a channel only when one is in force; a refused value such as -5 or 99999 leaves
// it blank and the model's start applies. Fractions are cut, so 12.7 gives 12.
TEST_F(SearchParameterSettings, TheLowestSearchChannelDefaultsToTheModelStart) {
    struct Case {
        const char* text;  // nullptr: no key
        float resolution;
        int32_t start;
        const char* shown;  // in the dialog
    } cases[] = {
        {nullptr, 8.0f, 24, ""}, {nullptr, 16.0f, 29, ""},  // W(20) = 9 at 16 %
        {"", 8.0f, 24, ""},      {"10", 8.0f, 10, "10"},   {"10", 16.0f, 10, "10"},
        {"1", 8.0f, 1, "1"},     {"0", 8.0f, 24, ""},      {"-5", 8.0f, 24, ""},
        {"abc", 8.0f, 24, ""},   {"12.7", 8.0f, 12, "12"}, {"99999", 8.0f, 24, ""},
    };
    for (const Case& c : cases) {
        Profile p = Profile::parse("");
        p.setString("qelpic", "eraz", cformat("%g", c.resolution));
        if (c.text) p.setString("qelpic", "KPoiskMin", c.text);
        PicPar params;
        loadSearchParameters(p, params);
        const std::string what = (c.text ? c.text : "no key") + cformat(" at %g %%", c.resolution);
        EXPECT_EQ(params.searchStart(), c.start) << what;
        EXPECT_EQ(formatLowestSearchChannel(params), c.shown) << what;
    }

    // The dialog's value is stored and written as typed; emptied again, the model's start
    // returns. A file that never had the key does not get one for an empty field.
    PicPar params;
    ASSERT_TRUE(applyLowestSearchChannel("", params, path));
    EXPECT_FALSE(std::filesystem::exists(path));
    ASSERT_TRUE(applyLowestSearchChannel("12", params, path));
    EXPECT_EQ(params.searchStart(), 12);
    EXPECT_EQ(Profile::load(path).getString("qelpic", "KPoiskMin", "?"), "12");
    ASSERT_TRUE(applyLowestSearchChannel("", params, path));
    EXPECT_EQ(params.searchStart(), 24);
    EXPECT_EQ(Profile::load(path).getString("qelpic", "KPoiskMin", "?"), "");
}

TEST_F(SearchParameterSettings, AFailedWriteIsReported) {
    PicPar params;
    setWriteFaultForTesting(0);
    const bool written = applySearchParameters("1.0", "7.0", params, path);
    // The fault is global state, so it is lifted before the checks and cannot reach later tests.
    // The new resolution stays in memory although the write failed.
    setWriteFaultForTesting(std::nullopt);
    EXPECT_FALSE(written);
    EXPECT_FLOAT_EQ(params.resolution, 7.0f);
}

}  // namespace
}  // namespace zev
