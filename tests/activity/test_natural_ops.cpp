/*
 * Checks the calibration by natural standards and the activity computed from it, on flat spectra
 * whose window sums can be worked out by hand. A typical test builds a fixture, queues the user's
 * answers in f.ui, calls calibrateNatural or computeNaturalActivity, and then reads back the
 * stored vectors, AKPROB.REP, the results and the messages. The answers must be queued before the
 * call and in the order of the questions, since the operations ask while they run. Calibration
 * fills the ten sensitivities in parameter vector 2; the activity tests put their own numbers
 * there instead.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "activity/activity_rig.h"
#include "activity/calibration_store.h"
#include "activity/natural_ops.h"
#include "spectrum/spectrum_record.h"
#include "support/scripted_interaction.h"
#include "support/test_records.h"

namespace zev {
namespace {

using test::kResetCalibrationFile;

// Fractional-edge sum of a flat spectrum of `level` counts per channel over [e1, e2] on the
// default scale: the edge quirk covers x2 - x1 + 1 channels.
double flatWindow(double level, double e1, double e2) {
    // The energy width times 1023 / 4 gives channels, and the 1 is the extra channel of the quirk.
    // For 8 counts over 0.6 to 0.75 that is 8 x (38.3625 + 1) = 314.9.
    return level * ((e2 - e1) * 1023.0 / 4.0 + 1.0);
}

// Signal and Signal-background start out identical, with 10 counts per channel over 100 s. The
// background gets no data here, so a calibration asks whether to go on without it unless a test
// fills it or an earlier refusal ends the run.
struct Fixture : test::ActivityRig {
    StandardKind kind = StandardKind::None;
    bool backgroundMissing = false;
    std::vector<bool> recomputed;  // keepNegative of every recomputation

    Fixture() {
        ws.write("AKPROB.REP", kResetCalibrationFile);
        for (auto* s : {&signal, &sigFon}) {
            std::fill(s->displayCounts.begin(), s->displayCounts.end(), 10);
            std::fill(s->measuredCounts.begin(), s->measuredCounts.end(), 10);
            s->liveTime = 100;
        }
    }
    // kind and backgroundMissing go in by address because calibrateNatural writes to both: the
    // kind is cleared after a completed run, and the flag is raised when the user goes on without
    // background. The input points into this fixture and must not outlive it.
    NaturalCalibrationInput calibrationInput(const char* activity = "1000") {
        NaturalCalibrationInput in;
        in.signal = &signal;
        in.signalFon = &sigFon;
        in.background = &background;
        in.kind = &kind;
        in.backgroundMissing = &backgroundMissing;
        in.activityText = activity;
        // The callback logs its argument and recomputes nothing, so sigFon keeps its flat counts
        // throughout a run.
        in.recomputeSignalFon = [this](bool keep) { recomputed.push_back(keep); };
        return in;
    }
};

TEST(NaturalCalibration, AThoriumRunSetsValuesZeroToThree) {
    Fixture f;
    f.kind = standardKindFromButtons(false, false, false, true);
    ASSERT_EQ(f.kind, StandardKind::Thorium);
    f.ui.expectMessage(Answer::Yes);  // without background
    f.ui.expectMessage(Answer::Yes);  // calibrate
    f.ui.expectMessage();             // the reminder
    f.ui.expectMessage(Answer::Yes);  // write
    ASSERT_TRUE(calibrateNatural(f.env, f.calibrationInput()));
    const auto msgs = f.ui.messages();
    EXPECT_EQ(msgs[2].text, "В окне 'Сигнал' должен быть спектр стандартного  образца тория ");
    EXPECT_EQ(msgs[2].caption, "Указание");
    EXPECT_EQ(msgs[2].icon, Icon::Exclamation);
    const ErnSettings w;
    const ParamVector& v2 = f.calibration[2];
    // A sensitivity is the count rate per unit of activity: the window sum / (100 s x activity
    // 1000).
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(v2.values[k], flatWindow(10, w.windows[k].lo, w.windows[k].hi) / (100.0 * 1000),
                    1e-9)
            << k;
    for (int i = 4; i < 10; ++i)
        EXPECT_EQ(v2.values[i], 0.0) << i;
    EXPECT_EQ(f.kind, StandardKind::None);
    EXPECT_TRUE(f.backgroundMissing);
    // Thorium recomputes twice: first with negative channels kept for the measurement, then once
    // more without them.
    EXPECT_EQ(f.recomputed, (std::vector<bool>{true, false}));
    EXPECT_EQ(f.signal.paramVectors, f.calibration);
    EXPECT_EQ(f.sigFon.paramVectors, f.calibration);
    ParamVectors fromFile;
    ASSERT_EQ(loadParamVectorsFromFile(f.ws.paths.akprobRep, fromFile, nullptr), ParamLoad::Ok);
    ASSERT_EQ(fromFile.size(), 3u);
    // Rounding to six significant digits shifts a value by at most 5e-6 of itself, which fits the
    // 1e-5 allowed.
    for (int k = 0; k < 4; ++k)  // "%g" keeps six digits
        EXPECT_NEAR(fromFile[2].values[k], v2.values[k], 1e-5 * v2.values[k]);
}

TEST(NaturalCalibration, ACaesiumRunChangesValueNineOnlyAndTheBackgroundIsScaled) {
    Fixture f;
    // Three vectors of 2, 2 and 10 values. The sensitivities 1 to 10 differ from slot to slot, so
    // a change outside slot nine would show.
    f.ws.write("AKPROB.REP",
               "3\r\n2\r\n1000\r\n1000\r\n2\r\n0\r\n0\r\n10\r\n1 2 3 4 5 6 7 8 9 10\r\n");
    f.background.liveTime = 200;
    std::fill(f.background.displayCounts.begin(), f.background.displayCounts.end(), 4);
    f.kind = standardKindFromButtons(true, true, false, false);  // the later button wins
    ASSERT_EQ(f.kind, StandardKind::Caesium);
    // With a background loaded the question about going on without one is not asked, which leaves
    // three messages: calibrate, reminder, write.
    f.ui.expectMessage(Answer::Yes);
    f.ui.expectMessage();
    f.ui.expectMessage(Answer::No);
    ASSERT_TRUE(calibrateNatural(f.env, f.calibrationInput("500")));
    const ParamVector& v2 = f.calibration[2];
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(v2.values[i], i + 1) << i;
    // Net = signal - background x (100 s / 200 s) = (10 - 2) per channel.
    EXPECT_NEAR(v2.values[9], flatWindow(8, 0.6, 0.75) / (100.0 * 500), 1e-9);
    EXPECT_EQ(f.recomputed, (std::vector<bool>{false}));
    EXPECT_EQ(f.ws.read(f.ws.paths.akprobRep).substr(0, 3), "3\r\n");  // not written: No
    // The new value, 314.9 / (100 x 500) = 0.0063, would bring "0.00" into the file; the text put
    // there at the start does not contain it.
    EXPECT_EQ(f.ws.read(f.ws.paths.akprobRep).find("0.00"), std::string::npos);
}

TEST(NaturalCalibration, AFileWithoutSensitivitiesGetsThemPadded) {
    Fixture f;
    // Only two vectors, so the run has to append a vector 2 of ten values and leave the pair
    // (0.662, -3) as it was.
    f.ws.write("AKPROB.REP", "2\r\n2\r\n1000\r\n1000\r\n2\r\n0.662\r\n-3\r\n");
    f.background.liveTime = 100;
    std::fill(f.background.displayCounts.begin(), f.background.displayCounts.end(), 10);
    f.kind = StandardKind::Potassium;
    f.ui.expectMessage(Answer::Yes);
    f.ui.expectMessage();
    f.ui.expectMessage(Answer::Yes);
    ASSERT_TRUE(calibrateNatural(f.env, f.calibrationInput()));
    ASSERT_EQ(f.calibration.size(), 3u);
    EXPECT_EQ(f.calibration[1].values[0], 0.662);
    EXPECT_EQ(f.calibration[2].count, 10);
    EXPECT_EQ(f.calibration[2].values[7], 0.0);  // background equal to the signal: net 0
    EXPECT_EQ(f.calibration[2].values[0], 0.0);
}

TEST(NaturalCalibration, RefusalsKeepTheirOrder) {
    {
        Fixture f;
        // The live time of Signal-background is checked before the background question, so a
        // single message ends the run.
        f.sigFon.liveTime = 0;
        f.ui.expectMessage();
        EXPECT_FALSE(calibrateNatural(f.env, f.calibrationInput()));
        EXPECT_EQ(f.ui.messages()[0].text,
                  "В окне 'Сигнал-Фон' нет данных.\n  Вычисление активности невозможно! ");
    }
    {
        Fixture f;
        // Declining stops the run before AKPROB.REP is loaded, so the calibration in memory is
        // still empty and the flag stays down.
        f.ui.expectMessage(Answer::No);  // no background, do not go on
        EXPECT_FALSE(calibrateNatural(f.env, f.calibrationInput()));
        EXPECT_FALSE(f.backgroundMissing);
        EXPECT_TRUE(f.calibration.empty());
    }
    {
        // With no kind chosen the message comes after the file was reloaded.
        Fixture f;
        f.ui.expectMessage(Answer::Yes);
        f.ui.expectMessage(Answer::Yes);
        f.ui.expectMessage();
        EXPECT_FALSE(calibrateNatural(f.env, f.calibrationInput()));
        EXPECT_EQ(f.ui.messages()[2].text, "Укажите стандартный образец для градуировки! ");
        // The calibration in memory starts out empty, so equality with the reset contents proves
        // that the file was read before the refusal.
        EXPECT_EQ(f.calibration, resetCalibration());
    }
    {
        Fixture f;
        f.kind = StandardKind::Radium;
        f.ui.expectMessage(Answer::Yes);
        f.ui.expectMessage(Answer::Yes);
        f.ui.expectMessage();
        // "0.000e01" differs from "0" as text but has the value 0, so the check must work on the
        // parsed number.
        EXPECT_FALSE(calibrateNatural(f.env, f.calibrationInput("0.000e01")));
        EXPECT_EQ(f.ui.messages()[2].text, "Для градуировки нужна ненулевая активность! ");
        EXPECT_EQ(f.ui.messages()[2].icon, Icon::Stop);
        // A refused run keeps the chosen kind, unlike a completed one, so the user can correct the
        // activity and try again.
        EXPECT_EQ(f.kind, StandardKind::Radium);
    }
}

// Activity computation on flat spectra: Signal 10 per channel over 100 s, background 4 per
// channel over 200 s, sensitivities chosen so each kind is read off by hand.
struct ActivityFixture : Fixture {
    ActivityFixture() {
        background.liveTime = 200;
        std::fill(background.displayCounts.begin(), background.displayCounts.end(), 4);
        signal.paramVectors = resetCalibration();
        // Slots 0, 4, 7 and 9 have values of their own and the rest share 0.001. A zero will not
        // do as a filler, because a zero coefficient makes the computation refuse.
        const double c[10] = {0.01, 0.001, 0.001, 0.001, 0.02, 0.001, 0.001, 0.03, 0.001, 0.05};
        for (int i = 0; i < 10; ++i)
            signal.paramVectors[2].values[i] = c[i];
    }
    NaturalActivityInput input(const char* mass = "2.0") {
        return {&signal, &background, false, mass};
    }
};

TEST(NaturalActivity, StoresTheResultsAndTheMass) {
    ActivityFixture f;
    f.ui.expectMessage();
    const auto r = computeNaturalActivity(f.env, f.input());
    ASSERT_TRUE(r);
    const ErnSettings w;
    // Thorium: net rate = (10/100 - 4/200) per channel of the window.
    const double rateTh = flatWindow(10, w.windows[0].lo, w.windows[0].hi) / 100 -
                          flatWindow(4, w.windows[0].lo, w.windows[0].hi) / 200;
    // Rate over sensitivity, rounded to steps of 0.1: 12.34 / 0.1 + 0.5 = 123.9, floor 123, times
    // 0.1 = 12.3. The sample mass takes no part in this value.
    EXPECT_FLOAT_EQ(f.results.natural.A[kThorium],
                    float(std::floor(rateTh / 0.01 / 0.1 + 0.5) * 0.1));
    EXPECT_FLOAT_EQ(f.results.natural.mass, 2.0f);
    // The typed 2.0 stays as it is in mass, but is multiplied by 1000 for sampleMass and for
    // vector 0 of the Signal.
    EXPECT_DOUBLE_EQ(f.results.natural.sampleMass, 2000.0);
    EXPECT_EQ(f.signal.paramVectors[0].values[0], 2000.0);
    EXPECT_EQ(f.ui.messages()[0].caption,
              "______________________Результат вычислений______________________");
    EXPECT_EQ(f.ui.messages()[0].text, r->text);
}

TEST(NaturalActivity, WindowsAreReadAtEveryComputation) {
    ActivityFixture f;
    f.ui.allowAnyMessages();
    const auto before = computeNaturalActivity(f.env, f.input());
    // On a flat spectrum a wider window gives a larger sum: 0.5 to 0.8 covers 0.3 x 255.75 + 1 =
    // 77.7 channels, against 39.4 for 0.6 to 0.75. Thorium has its own window, so its activity
    // must not move.
    f.ws.write("ZEV.INI", "[ErnW]\r\nCs0=0.5\r\nCs1=0.8\r\n");
    const auto after = computeNaturalActivity(f.env, f.input());
    ASSERT_TRUE(before && after);
    EXPECT_NE(before->stored.A[kCaesium], after->stored.A[kCaesium]);
    EXPECT_EQ(before->stored.A[kThorium], after->stored.A[kThorium]);
}

TEST(NaturalActivity, RefusalsComeBeforeAnythingIsStored) {
    // Two cases share this text: the flag refuses even though the background holds data, and a
    // background live time of 0 refuses even with the flag down.
    const std::string noBackground =
        "В окно 'Фон' не загружен файл фона.\nВычисление активности невозможно.";
    struct Case {
        const char* what;
        // Takes the input as well as the fixture, because the flag and the mass text are not
        // fixture members.
        std::function<void(ActivityFixture&, NaturalActivityInput&)> setUp;
        std::string text;
    } cases[] = {
        {"empty at opening",
         [](ActivityFixture&, NaturalActivityInput& in) { in.backgroundMissing = true; },
         noBackground},
        {"short signal", [](ActivityFixture& f, NaturalActivityInput&) { f.signal.liveTime = 4; },
         "В окне 'Сигнал' нет данных.\n\rВычисление активности невозможно!"},
        {"no vector 2",
         [](ActivityFixture& f, NaturalActivityInput&) { f.signal.paramVectors.resize(2); },
         "В файле из окна Сигнал нет необходимых градуировочных\n\rкоэффициентов. Вычисление "
         "активности невозможно!"},
        {"zero coefficient",
         [](ActivityFixture& f, NaturalActivityInput&) { f.signal.paramVectors[2].values[6] = 0; },
         "  Градуировочные коэффициенты\n\rнеправильные или отсутствуют.\n\rВычисление "
         "активности невозможно!"},
        {"background under 1 s",
         [](ActivityFixture& f, NaturalActivityInput&) { f.background.liveTime = 0; },
         noBackground},
        {"zero mass", [](ActivityFixture&, NaturalActivityInput& in) { in.massText = "0"; },
         "Масса должна быть ненулевой.\n\rВычисление активности невозможно!"},
    };
    for (auto& c : cases) {
        ActivityFixture f;
        // A marker: a refusal that came after the mass was stored would overwrite the 7.
        f.results.natural.mass = 7.0f;
        auto in = f.input();
        // Applied to a set-up that is otherwise complete, so each refusal has one cause. Changes
        // to the spectra still reach the input, which holds pointers to them.
        c.setUp(f, in);
        f.ui.expectMessage();
        EXPECT_FALSE(computeNaturalActivity(f.env, in)) << c.what;
        ASSERT_EQ(f.ui.messageCount(), 1) << c.what;
        EXPECT_EQ(f.ui.messages()[0].text, c.text) << c.what;
        EXPECT_EQ(f.ui.messages()[0].caption, "Предупреждение") << c.what;
        EXPECT_EQ(f.ui.messages()[0].icon, Icon::Stop) << c.what;
        EXPECT_EQ(f.results.natural.mass, 7.0f) << c.what;
    }
}

TEST(NaturalActivity, MassFieldText) {
    // A spectrum without parameter vectors falls back to 1.0000. Otherwise the first value of
    // vector 0 is divided by 1000, so 250 shows as 0.2500.
    Frame_qel s(1024, Repers{}, 0);
    EXPECT_EQ(naturalMassFieldText(&s), "1.0000");
    s.paramVectors = resetCalibration();
    s.paramVectors[0].values[0] = 250;
    EXPECT_EQ(naturalMassFieldText(&s), "0.2500");
}

}  // namespace
}  // namespace zev
