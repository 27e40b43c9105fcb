/*
 * Checks the activity computed from identified peaks against values worked out by hand. A test
 * puts peaks into the list with line(), queues the user's answers, runs computePeakActivity and
 * reads the nuclide records, their errors and the message texts. Mass and volume are chosen to
 * give a density of 1, and the efficiency is known at the calibration energies, which leaves
 * activity = rate x 100 / (yield x efficiency). The last test formats hand-made result lists
 * without running a computation.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "activity/activity_rig.h"
#include "activity/peak_activity.h"
#include "spectrum/peak_list.h"
#include "spectrum/spectrum_record.h"
#include "support/scripted_interaction.h"
#include "support/test_records.h"

namespace zev {
namespace {

using test::vec;

// Sets the peak's fields directly, so no peak search or fit takes part. net and window are counts,
// rate is per second, the yield is in percent, and the channel is the middle of the window, e.g.
// 295 for 280 to 310.
TPic line(const char* name, float e, float yield, float net, float window, float rate, int left,
          int right) {
    TPic p;
    p.leftChannel = static_cast<int16_t>(left);
    p.rightChannel = static_cast<int16_t>(right);
    p.channel = (left + right) / 2.0f;
    p.energy = p.lineEnergy = e;
    p.lineYield = yield;
    p.netArea = net;
    p.windowArea = window;
    p.countRate = rate;
    p.setNuclide(name);
    return p;
}

struct Fixture : test::ActivityRig {
    Fixture() {
        signal.paramVectors = {vec({1000, 1000}), vec({0, 0})};
        // Vector 1 holds pairs of energy and logarithm of efficiency: 0.01 at 1.173 and 0.008 at
        // 1.332. Signal has only the reset pair (0, 0) and no degree, so both the efficiencies and
        // the degree 3 must come from Signal-background.
        sigFon.paramVectors = {vec({1000, 1000, 3}),
                               vec({1.173, std::log(0.01), 1.332, std::log(0.008)})};
        sigFon.liveTime = 100;
        sigFon.measuredCounts[0] = 100;  // 1 count per second: no dead-time correction
    }
    PeakActivityInput input(const char* mass = "1.000", const char* volume = "1000") {
        return {&signal, &sigFon, &peaks, &background, mass, volume};
    }
};

TEST(PeakActivity, TwoLinesGiveTheWeightedMeanWithoutBackground) {
    Fixture f;
    f.peaks.insert(line("Co60", 1.173f, 99.85f, 2000, 3000, 20, 280, 310));
    f.peaks.insert(line("Co60", 1.332f, 99.98f, 1500, 2500, 15, 325, 355));
    f.ui.expectMessage(Answer::Yes);  // go on without background
    f.ui.expectMessage();             // the result
    ASSERT_TRUE(computePeakActivity(f.env, f.input()));
    ASSERT_EQ(f.results.count(), 1u);
    const TNuklid& co = f.results.records()[0];
    // Density 1 and k = 1: A = rate * 100 / (yield * eps) with eps at the calibration points.
    const double A1 = 20.0 * 100 / (double(99.85f) * 0.01),
                 A2 = 15.0 * 100 / (double(99.98f) * 0.008);
    // The weight is the net area squared over the window area: 1333.3 and 900. With A1 = 2003.0
    // and A2 = 1875.4 the mean is about 1951.6, closer to the heavier line.
    const double w1 = 2000.0 * 2000 / 3000, w2 = 1500.0 * 1500 / 2500;
    const double mean = (w1 * A1 + w2 * A2) / (w1 + w2);
    EXPECT_NEAR(co.activity, mean, 1e-6 * mean);
    // Weighted scatter of the two line activities about their mean, about 43.4 here, which gives
    // an error of about 4.6 percent.
    const double spread = std::sqrt(
        (std::pow((mean - A1) * w1, 2) + std::pow((mean - A2) * w2, 2)) / 1 / std::pow(w1 + w2, 2));
    EXPECT_NEAR(co.error, 206.6 * spread / mean, 1e-5);              // the line energies are floats
    EXPECT_NEAR(co.lastLineError, 206.6 / std::sqrt(1500.0), 1e-9);  // 206.6 / sqrt(N)
    EXPECT_NEAR(co.lineActivities[0], A1, 1e-6 * A1);
    EXPECT_EQ(f.ui.messages()[0].text,
              "В окно 'Фон' не загружен файл фона.\nПроводить вычисления без вычитания фона ?");
    EXPECT_EQ(f.ui.messages()[1].caption,
              "_______________________Результат вычислений________________________");
    // Mass and volume went into the Signal, which also got its degree.
    EXPECT_EQ(f.signal.paramVectors[0], vec({1000, 1000, 3}));
}

TEST(PeakActivity, BackgroundUnderTheWindowEntersTheLineError) {
    Fixture f;
    // A live time makes the background count as loaded, so the question about going on without it
    // is not asked and only the result message is queued.
    f.background.liveTime = 200;
    for (auto& c : f.background.measuredCounts)
        c = 4;
    f.peaks.insert(line("Cs137", 1.2f, 85.1f, 1000, 1500, 10, 160, 180));
    f.ui.expectMessage();
    ASSERT_TRUE(computePeakActivity(f.env, f.input("0.5", "500")));
    // b = 4 counts x 20 channels (the right one excluded) / 200 s.
    const double b = 4.0 * 20 / 200, N = 1000, r = 10;
    // N x b / r = 1000 x 0.4 / 10 = 40, so the error is 206.6 x sqrt(1040) / 1000, about 6.66. The
    // efficiency cancels out, so 1.2 need not be a calibration energy.
    EXPECT_NEAR(f.results.records()[0].error, 206.6 * std::sqrt(N + N * b / r) / N, 1e-9);
    EXPECT_EQ(f.results.sampleMass, 500.0);
    EXPECT_EQ(f.results.sampleVolume, 500.0);
}

TEST(PeakActivity, AShortBackgroundBoundsTheWindowSum) {
    Fixture f;
    f.background = Frame_qel(512, Repers{}, 0);
    f.background.liveTime = 100;
    for (auto& c : f.background.measuredCounts)
        c = 1;
    // The window runs to channel 600 but the background ends at 511, so the sum must stop there
    // and not read past the array. N x b / r = 1000 x 0.12 / 10 = 12.
    f.peaks.insert(line("Cs137", 1.2f, 85.1f, 1000, 1500, 10, 500, 600));
    f.ui.expectMessage();
    ASSERT_TRUE(computePeakActivity(f.env, f.input()));
    const double b = 12.0 / 100;  // channels 500..511 only
    EXPECT_NEAR(f.results.records()[0].error, 206.6 * std::sqrt(1000 + 1000 * b / 10) / 1000, 1e-9);
}

TEST(PeakActivity, LinesThatWouldDivideByZeroAreSkipped) {
    Fixture f;
    f.peaks.insert(line("A", 0.0f, 85.0f, 1000, 1500, 10, 10, 20));  // not identified
    f.peaks.insert(line("B", 0.5f, 0.0f, 1000, 1500, 10, 30, 40));   // no yield
    f.peaks.insert(line("C", 0.5f, 85.0f, 1000, 0, 10, 50, 60));     // no window area
    f.peaks.insert(line("D", 0.5f, 85.0f, 0, 1500, 10, 70, 80));     // no net area
    f.ui.expectMessage(Answer::Yes);
    f.ui.expectMessage();
    // Skipped lines are not a failure: the call returns true with an empty result list, and the
    // message says that there is no data.
    ASSERT_TRUE(computePeakActivity(f.env, f.input()));
    EXPECT_TRUE(f.results.empty());
    EXPECT_EQ(f.ui.messages()[1].text, "Нет данных для расчета активности");
}

TEST(PeakActivity, RefusalsKeepTheirOrderAndTexts) {
    const std::string noCalibration =
        "В файле AKPROB.REP нет необходимых градуировочных\n коэффициентов. Вычисление "
        "активности невозможно! ";
    struct Case {
        const char* what;
        std::function<void(Fixture&)> setUp;
        // The answers also pin the order of the checks. The first three cases end with a single
        // Ok, before the background question; the last two come after a Yes to it.
        std::vector<Answer> answers;
        std::string lastText;
    } cases[] = {
        {"no live time",
         [](Fixture& f) { f.sigFon.liveTime = 0; },
         {Answer::Ok},
         "В окне 'Сигнал-Фон' отсутствуют данные.\nВычисление активности невозможно! "},
        {"zero mass",
         [](Fixture& f) {},
         {Answer::Ok},
         "Для вычисления активности нужны ненулевые масса и обьем!"},
        {"one vector",
         [](Fixture& f) { f.sigFon.paramVectors.resize(1); },
         {Answer::Ok},
         noCalibration},
        {"declined background",
         [](Fixture& f) {},
         {Answer::No},
         "В окно 'Фон' не загружен файл фона.\nПроводить вычисления без вычитания фона ?"},
        {"odd count",
         [](Fixture& f) {
             // Vector 1 is read in pairs, so three values cannot be a calibration.
             f.sigFon.paramVectors[1] = vec({1, 2, 3});
         },
         {Answer::Yes, Answer::Ok},
         noCalibration},
        {"reset placeholder only",
         [](Fixture& f) {
             // The pair (0, 0) is what a reset leaves behind, and it does not count as a
             // calibration point.
             f.sigFon.paramVectors[1] = vec({0, 0});
         },
         {Answer::Yes, Answer::Ok},
         noCalibration},
    };
    for (auto& c : cases) {
        Fixture f;
        f.results.addLine("old", 1, 1, 1, 1, 0);
        c.setUp(f);
        for (Answer a : c.answers)
            f.ui.expectMessage(a);
        // The mass is an argument of input(), out of reach of setUp, so this case is picked out by
        // its name.
        const bool zeroMass = std::string(c.what) == "zero mass";
        EXPECT_FALSE(computePeakActivity(f.env, f.input(zeroMass ? "0" : "1", "1000"))) << c.what;
        ASSERT_FALSE(f.ui.messages().empty()) << c.what;
        EXPECT_EQ(f.ui.messages().back().text, c.lastText) << c.what;
        // An answer left over would mean that the refusal came earlier than expected.
        EXPECT_TRUE(f.ui.allAnswersUsed()) << c.what;
    }
}

TEST(PeakActivity, ResultTextRoundsAndRendersThePercentSign) {
    TNukList list;
    list.sampleMass = 500;
    // With 500 g, 1234.56 Bq becomes 1234.56 x 1000 / 500 = 2469.12 Bq/kg. Divided by 37000 they
    // give 0.033 and 0.067 microcuries, shown as 0.03 and 0.07, and the error 5.26 is shown as
    // 5.3.
    list.addLine("Cs137", 1, 1234.56, 1234.56, 5.26, 0);
    EXPECT_EQ(peakActivityText(list),
              "Активность     Cs137     A=1.23e+03 Бк   \t(  0.03 мкКи)    dA=± 5.3 % \n\r"
              "Удельная активность   A=2.47e+03 Бк/кг\t(  0.07 мкКи/кг ) \n\n\r");
    TNukList many;
    for (int i = 0; i < 40; ++i)
        many.addLine("Nuclide" + std::to_string(i), 1, 1, 1, 1, 0);
    const std::string t = peakActivityText(many);
    EXPECT_GT(t.size(), 1023u);  // nothing is cut
    EXPECT_NE(t.find("Nuclide39"), std::string::npos);
}

}  // namespace
}  // namespace zev
