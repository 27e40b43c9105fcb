/*
 * Checks how a measured spectrum becomes a source flux, from the E2 approximation and the layer
 * attenuation up to the complete calculation, and how the settings and material lists behind it
 * are edited. Expected values are written out as formulas or pinned as literals. The geometry
 * table gets its settings from withLayers, while other tests fill RadiometrySettings directly.
 * Where the code may warn or ask, a ScriptedInteraction is told to expect the message before the
 * call and is inspected afterwards.
 */
#include "radiometry/radiometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "platform/numbers.h"

#include "spectrum/spectrum_record.h"
#include "support/scripted_interaction.h"

namespace zev::test {
namespace {

constexpr double kPi = std::numbers::pi;

TEST(ExpIntegralE2, FollowsTheSystemsApproximation) {
    struct Case {
        double x, e2;
    };
    // Below 5: 15 series terms with Euler's constant 0.5772 (the exact E2(0.5) is 0.326644).
    // From 5 on: exp(-x) - x * 0.0263 exp(-1.1 x).
    const Case cases[] = {{-1.0, 1.0},
                          {0.0, 1.0},
                          {0.5, 0.3266360298737866},
                          {5.0, 0.006200536554927442},
                          {10.0, 4.100738245465025e-05}};
    // The tolerance pins the approximation itself: at 0.5 it lies about 8e-6 from the exact
    // integral, so a more accurate implementation would fail here.
    for (const Case& c : cases)
        EXPECT_NEAR(expIntegralE2(c.x), c.e2, 1e-12) << c.x;
}

// The single material has coefficient 1, so the thickness of layer 1 equals the attenuation
// exponent and mut can be used directly in the expected formulas. Layers 2 and 3 stay at -1, which
// means no material.
RadiometrySettings withLayers(int16_t geometry, const char* r, const char* R, double mut) {
    RadiometrySettings s;
    s.geometry = geometry;
    s.sphereRadius = r;
    s.distance = R;
    s.materials = {"Тест=1"};
    s.layerMaterial = {0, -1, -1};
    s.thickness[0] = cformat("%g", mut);
    return s;
}

TEST(Radiometry, ResultsByGeometry) {
    struct Case {
        const char* what;
        int16_t geometry;
        const char* r;
        const char* R;
        double mut;
        double q;
        double expected;
        bool message;
    };
    // Behind a layer the point result grows by exp(mut), and the plane's 2q is divided by E2(mut):
    // 4 / 0.326636 = 12.246. The refusal of R <= r belongs to the bare sphere: the layered one
    // with R = -5 gives 0 without a message. The last two rows keep results finite: an infinite
    // distance times a zero rate would be NaN, and exp(1e6) overflows, yet 0 is expected.
    const Case cases[] = {
        {"point, no layers", 0, "", "10", 0.0, 2.0, 4 * kPi * 100 * 2, false},
        {"point behind 1.25", 0, "", "10", 1.25, 2.0, 8772.188634936794, false},
        {"unknown geometry is a point", 7, "", "10", 0.0, 2.0, 4 * kPi * 100 * 2, false},
        {"plane, no layers", 1, "", "", 0.0, 2.0, 4.0, false},
        {"plane behind 0.5", 1, "", "", 0.5, 2.0, 12.246046468130338, false},
        // u = 3, l = 4 r^2 - 3 r^2 ln 3
        {"sphere, no layers, R = 2r", 2, "5", "10", 0.0, 1.0,
         (4 * kPi / 3) * 125 * 4 / (100 - 75 * std::log(3.0)), false},
        {"sphere, R = r", 2, "5", "5", 0.0, 1.0, 0.0, true},
        {"sphere, R < r", 2, "5", "2", 0.0, 1.0, 0.0, true},
        // c = cos(atan(5/15)), m = E2(0.5) - E2(0.5 / c)
        {"sphere behind 0.5", 2, "5", "10", 0.5, 1.0, 10679.734244783045, false},
        {"sphere behind, r + R = 0", 2, "5", "-5", 0.5, 1.0, 0.0, false},
        {"sphere behind, r = 0", 2, "0", "10", 0.5, 1.0, 0.0, false},
        {"zero count rate", 0, "", "10", 0.0, 0.0, 0.0, false},
        {"overflowing distance", 0, "", "1e999", 0.0, 0.0, 0.0, false},
        {"overflowing attenuation", 0, "", "10", 1e6, 1.0, 0.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedInteraction ui;
        if (c.message) ui.expectMessage();
        const RadiometryResult res =
            radiometryResult(withLayers(c.geometry, c.r, c.R, c.mut), c.q, ui);
        // The tolerance is relative, so it shrinks to nothing for an expected 0 and those rows
        // demand exactly 0.
        EXPECT_NEAR(res.value, c.expected, std::fabs(c.expected) * 1e-12);
        EXPECT_TRUE(std::isfinite(res.value));
        // ASSERT ends the test here on a wrong count, before messages()[0] could index an empty
        // list.
        ASSERT_EQ(ui.messageCount(), c.message ? 1 : 0);
        if (c.message) {
            EXPECT_EQ(ui.messages()[0].text,
                      "Расстояние до источника должно быть больше радиуса шара !");
            EXPECT_EQ(ui.messages()[0].caption, "");
            EXPECT_EQ(ui.messages()[0].icon, Icon::Exclamation);
        }
        const bool plane = c.geometry == 1;
        EXPECT_EQ(res.quantity, plane ? "Удельрый поток" : "Поток");
        EXPECT_EQ(res.unit, plane ? "[1/сек/см2]" : "[1/сек]");
    }
}

TEST(Radiometry, AttenuationSumsTheLayersWithTheirOwnMaterials) {
    RadiometrySettings s;
    s.materials = {"Свинец=1.25", "Вода=0.0857", "Без коэффициента", "Странный=x=5"};
    s.thickness = {"2", "10", "3"};
    s.layerMaterial = {0, 1, 0};
    // Layers 1 and 3 share material 0 with their own thicknesses: 2.5 + 0.857 + 3.75 = 7.107.
    EXPECT_NEAR(attenuationThickness(s), 1.25 * 2 + 0.0857 * 10 + 1.25 * 3, 1e-12);
    s.layerMaterial = {2, 3, 9};  // no "=", text after "=", index beyond the list
    EXPECT_EQ(attenuationThickness(s), 0.0);
    // Negative indices, down to the smallest int16_t, add nothing, so layer 2 alone remains with
    // 0.0857 * 10.
    s.layerMaterial = {-1, 1, -32768};
    EXPECT_NEAR(attenuationThickness(s), 0.857, 1e-12);
}

TEST(Radiometry, CountRateUsesTheChannelsBelow3MeV) {
    Frame_qel f(1024, Repers{}, 0);  // 0..4 MeV: 3 MeV falls at channel 767.25
    for (int i = 0; i < 1024; ++i)
        f.displayCounts[static_cast<std::size_t>(i)] = i < 767 ? 2 : 1000;
    f.liveTime = 100;
    // Channels 0 to 766 count with 2 each, 1534 in total; including channel 767 would add 1000.
    EXPECT_EQ(countsBelow3MeV(f), 2.0f * 767);
    EXPECT_NEAR(countRateBelow3MeV(f, 4.0), 2.0 * 767 / 4.0 / 100.0, 1e-12);
    // A zero surface, like a zero live time below, gives rate 0 instead of a division by zero.
    EXPECT_EQ(countRateBelow3MeV(f, 0.0), 0.0);
    f.liveTime = 0;
    EXPECT_EQ(countRateBelow3MeV(f, 4.0), 0.0);

    // Single precision: after 2^24 every further count of 1 is lost (a double would give
    // 2^24 + 382 for the channels 1..382 of a 512-channel spectrum).
    Frame_qel big(512, Repers{}, 0);
    big.displayCounts.assign(512, 1);
    big.displayCounts[0] = 1 << 24;
    EXPECT_EQ(countsBelow3MeV(big), 16777216.0f);
}

TEST(Radiometry, ComputeTakesTheSurfaceOfTheCurrentGeometry) {
    Frame_qel f(1024, Repers{}, 0);
    f.displayCounts.assign(1024, 1);
    f.liveTime = 10;
    RadiometrySettings s;
    s.geometry = 1;
    s.effectiveSurface = {"1", "767", "3"};
    ScriptedInteraction ui;
    const RadiometryResult res = computeRadiometry(s, f, ui);
    // 767 counts over the plane's surface of 767 and 10 s give 0.1, which the plane doubles to
    // 0.2. Taking surface 0 would give 153.4.
    EXPECT_NEAR(res.value, 2.0 * 767 / 767 / 10, 1e-12);
    EXPECT_EQ(res.valueText(), "      0.2");
    s.effectiveSurface[1] = "";
    EXPECT_EQ(computeRadiometry(s, f, ui).value, 0.0);
}

TEST(Radiometry, CaptionTakesTheTitleAfterItsFirstDash) {
    EXPECT_EQ(radiometryCaption("PROBA.QEL - Cигнал-фон"), "Радиометрия - Cигнал-фон");
    // The cut is at the first dash, so later ones survive; a title without a dash is used whole.
    EXPECT_EQ(radiometryCaption("A - B - C"), "Радиометрия - B - C");
    EXPECT_EQ(radiometryCaption("Накопление"), "Радиометрия - Накопление");
}

TEST(Radiometry, GeometrySwitchKeepsOneSurfacePerGeometry) {
    RadiometrySettings s;
    s.effectiveSurface = {"10", "20", "30"};
    // The text passed in is stored under the geometry being left, and the text kept for the new
    // one is returned. The switch back therefore yields "11", not the initial "10".
    EXPECT_EQ(switchGeometry(s, 2, "11"), "30");
    EXPECT_EQ(s.effectiveSurface[0], "11");
    EXPECT_EQ(s.geometry, 2);
    EXPECT_EQ(switchGeometry(s, 0, "33"), "11");
    EXPECT_EQ(s.effectiveSurface[2], "33");
}

TEST(Radiometry, MaterialsDialogOperations) {
    std::vector<std::string> list = {"Свинец=1.25", "Железо=0.577", "Медь=0.651"};
    // The name is cut at its "=", the coefficient comes from the third argument, and the result is
    // the index of the new entry.
    EXPECT_EQ(addMaterialEntry(list, "Вольфрам=ignored", "2.2"), 3);
    EXPECT_EQ(list[3], "Вольфрам=2.2");

    ScriptedInteraction ui;
    ui.expectMessage(Answer::No);
    EXPECT_FALSE(deleteMaterialEntry(list, 0, ui));
    EXPECT_EQ(list.size(), 4u);
    ui.expectMessage(Answer::Yes);
    EXPECT_TRUE(deleteMaterialEntry(list, 0, ui));
    EXPECT_EQ(list.front(), "Железо=0.577");
    // An index beyond the list is refused without a question, which is why the message count below
    // stays at 2.
    EXPECT_FALSE(deleteMaterialEntry(list, 17, ui));
    ASSERT_EQ(ui.messageCount(), 2);
    EXPECT_EQ(ui.messages()[0].text, "Удалить запись из списка ?");
    EXPECT_EQ(ui.messages()[0].caption, "qel");
    EXPECT_EQ(ui.messages()[0].buttons, Buttons::YesNo);
    EXPECT_EQ(ui.messages()[0].icon, Icon::Question);

    // Acceptance: layer 1 takes the dialog's selection, layers 2 and 3 look their entries up;
    // a deleted one is no material.
    RadiometrySettings s;
    s.materials = {"Свинец=1.25", "Железо=0.577", "Медь=0.651"};
    s.layerMaterial = {0, 1, 2};
    // Layers are matched by entry text, not by index: copper moves from 2 to 0, and iron is no
    // longer in the list.
    acceptMaterialList(s, {"Медь=0.651", "Вольфрам=2.2"}, 1);
    EXPECT_EQ(s.layerMaterial[0], 1);
    EXPECT_EQ(s.layerMaterial[1], -1);
    EXPECT_EQ(s.layerMaterial[2], 0);
    EXPECT_EQ(s.layerEntry(1), nullptr);
    acceptMaterialList(s, {"Вода=0.0857"}, -1);
    EXPECT_EQ(s.layerEntry(0), nullptr);
}

}  // namespace
}  // namespace zev::test
