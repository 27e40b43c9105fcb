/*
 * Exercises the calibration from the stored file up to the dialogs: resetting, loading and writing
 * the parameter vectors, editing the polynomial degree, and deriving efficiency points from
 * identified peaks. Each command works on the rig's program-wide calibration, its AKPROB.REP file
 * and the Signal and Signal-minus-background spectra, and the tests check that these change
 * together or stay untouched. User answers are queued before the call that asks for them, so their
 * order is part of what is tested. Vector 0 holds mass in grams, volume and degree; vector 1 holds
 * pairs of energy and logarithm of efficiency; vector 2 holds ten sensitivities.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "activity/activity_math.h"
#include "activity/activity_rig.h"
#include "activity/calibration_commands.h"
#include "activity/calibration_store.h"
#include "activity/dead_time_settings.h"
#include "activity/peak_calibration.h"
#include "nuclides/nuclide_library.h"
#include "platform/atomic_file.h"
#include "platform/interaction.h"
#include "platform/profile.h"
#include "spectrum/peak_list.h"
#include "spectrum/spectrum_record.h"
#include "support/scripted_interaction.h"
#include "support/test_records.h"

namespace zev {
namespace {

using test::kResetCalibrationFile;
using test::linePeak;
using test::ScriptedInteraction;
using test::vec;

using Fixture = test::ActivityRig;

// Declining must leave both the vectors in memory and the file alone. Accepting replaces the
// vectors and writes them in the same step, with no second question.
TEST(CalibrationStore, ResetContentsAndTheirFile) {
    Fixture f;
    f.ui.expectMessage(Answer::No);
    f.calibration = {vec({5})};
    EXPECT_FALSE(resetCalibrationCommand(f.env));
    EXPECT_EQ(f.calibration.size(), 1u);
    EXPECT_EQ(f.rep(), "<missing>");

    f.ui.expectMessage(Answer::Yes);
    EXPECT_TRUE(resetCalibrationCommand(f.env));
    EXPECT_EQ(f.ui.messages()[0].caption, "Внимание");
    EXPECT_EQ(f.ui.messages()[0].buttons, Buttons::YesNo);
    EXPECT_EQ(f.calibration, resetCalibration());
    EXPECT_EQ(f.rep(), kResetCalibrationFile);
}

TEST(CalibrationStore, WriteAsksAndAnythingButNoWrites) {
    // Cancel counts as consent here: only No leaves the file unwritten. A fresh rig per answer
    // keeps one write from hiding the result of the next.
    for (Answer a : {Answer::No, Answer::Yes, Answer::Cancel}) {
        Fixture f;
        f.calibration = resetCalibration();
        f.ui.expectMessage(a);
        writeCalibrationCommand(f.env);
        EXPECT_EQ(f.rep(), a == Answer::No ? "<missing>" : kResetCalibrationFile);
        EXPECT_EQ(f.ui.messages()[0].text,
                  "Вы действительно хотите записать  \n градуировочные коэффициенты на диск ? ");
        EXPECT_EQ(f.ui.messages()[0].icon, Icon::Question);
    }
}

TEST(CalibrationStore, AFailedWriteIsReportedAndKeepsTheOldFile) {
    Fixture f;
    // The file holds the number of vectors, then for each its length and its values. This one has
    // a single vector with the single value 7, which differs from the reset contents, so a partial
    // overwrite would show.
    f.ws.write("AKPROB.REP", "1\r\n1\r\n7\r\n");
    f.calibration = resetCalibration();
    setWriteFaultForTesting(5);
    f.ui.expectMessage(Answer::Ok);
    EXPECT_FALSE(writeCalibrationFile(f.ws.paths.akprobRep, f.calibration, f.ui));
    // The fault is set outside the rig, so it has to be cleared here or it could reach writes made
    // later in the same process.
    setWriteFaultForTesting(std::nullopt);
    EXPECT_EQ(f.ui.messages()[0].text, "Невозможно записать файл " + f.ws.paths.akprobRep.string());
    EXPECT_EQ(f.ui.messages()[0].caption, "ZEV");
    EXPECT_EQ(f.rep(), "1\r\n1\r\n7\r\n");
}

TEST(CalibrationStore, MissingVectorsAreCreatedAsAResetFileHasThem) {
    ParamVectors v;
    // Missing vectors are filled in by position: 1000 and 1000 for mass and volume, then the pair
    // (0, 0), which marks an efficiency curve without points.
    ensureVectors(v, 2);
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[0], vec({1000, 1000}));
    EXPECT_EQ(v[1], vec({0, 0}));
    v = {vec({250, 300, 2}), vec({0.662, -3})};
    // The call returns a reference to vector 2 itself, after adding it if absent. A vector that is
    // too short is padded with zeros to ten values, and the values it already has are kept.
    ParamVector& s = naturalSensitivities(v);
    EXPECT_EQ(s.count, 10);
    EXPECT_EQ(v.size(), 3u);
    EXPECT_EQ(v[1], vec({0.662, -3}));  // the vectors before it are kept
    v[2] = vec({1, 2, 3});
    naturalSensitivities(v);
    EXPECT_EQ(v[2], vec({1, 2, 3, 0, 0, 0, 0, 0, 0, 0}));
}

// The file has three vectors: (1, 2, 3), (0.662, -3) and the numbers 1 to 10. Its mass 1 and
// volume 2 must not reach spectra that have their own, while its degree 3 must.
TEST(CalibrationCommands, LoadAsksFirstAndKeepsTheSampleParameters) {
    Fixture f;
    f.ws.write("AKPROB.REP",
               "3\r\n3\r\n1\r\n2\r\n3\r\n2\r\n0.662\r\n-3\r\n10\r\n1 2 3 4 5 6 7 8 9 10\r\n");
    f.calibration = {vec({1000, 1000, 3}), vec({0, 0}), vec({9, 9, 9, 9, 9, 9, 9, 9, 9, 9})};

    // No Signal vectors: the Signal window is empty.
    f.ui.expectMessage();
    EXPECT_FALSE(loadCalibrationIntoSpectra(f.env, &f.signal, &f.sigFon));
    EXPECT_EQ(f.ui.messages()[0].text, "Окно сигнал пусто.");
    EXPECT_EQ(f.ui.messages()[0].caption, "Ошибка");

    f.signal.paramVectors = {vec({250, 300}), vec({0, 0})};
    f.sigFon.paramVectors = {vec({600, 700})};
    // Answering No keeps the program-wide sensitivities.
    f.ui.expectMessage(Answer::No);
    EXPECT_FALSE(loadCalibrationIntoSpectra(f.env, &f.signal, &f.sigFon));
    EXPECT_EQ(f.calibration[2].values[0], 9);

    f.ui.expectMessage(Answer::Yes);
    EXPECT_TRUE(loadCalibrationIntoSpectra(f.env, &f.signal, &f.sigFon));
    // The program-wide sensitivities are cleared rather than replaced by those of the file. The
    // file's values go to the spectra, as the 10 at the end of the sigFon vector shows below.
    EXPECT_EQ(f.calibration[2].values[0], 0);
    EXPECT_EQ(f.signal.paramVectors[1], vec({0.662, -3}));
    EXPECT_EQ(f.signal.paramVectors[0], vec({250, 300, 3}));
    // Signal-minus-background keeps its own 600 and 700 as long as Signal has both sample values;
    // they are not copied from Signal.
    EXPECT_EQ(f.sigFon.paramVectors[0], vec({600, 700, 3}));
    EXPECT_EQ(f.sigFon.paramVectors[2].values[9], 10);

    // A Signal vector 0 with only one value: both spectra get 1000 and 1000.
    f.signal.paramVectors = {vec({250})};
    f.ui.expectMessage(Answer::Yes);
    EXPECT_TRUE(loadCalibrationIntoSpectra(f.env, &f.signal, &f.sigFon));
    EXPECT_EQ(f.signal.paramVectors[0], vec({1000, 1000, 3}));
    EXPECT_EQ(f.sigFon.paramVectors[0], vec({1000, 1000, 3}));
    EXPECT_TRUE(f.ui.allAnswersUsed());
}

// An out-of-range entry brings a message and then the input again, so 0 and 11 cost two calls each
// and 2.5 ends the loop: five calls in all. The half is rounded up to 3.
TEST(CalibrationCommands, DegreeIsRoundedAndRangeChecked) {
    Fixture f;
    f.calibration = {vec({500, 400})};  // no degree yet
    f.signal.paramVectors = {vec({250, 300, 3}), vec({0, 0})};
    f.sigFon.paramVectors = {vec({250, 300})};
    f.ui.expectInput("0");
    f.ui.expectMessage();
    f.ui.expectInput("11");
    f.ui.expectMessage();
    f.ui.expectInput("2.5");
    EXPECT_TRUE(polynomialDegreeCommand(f.env, &f.signal, &f.sigFon));
    const auto calls = f.ui.calls();
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[0].caption, "Редактирование степени полинома ");
    EXPECT_EQ(calls[0].text, "Введите значение степени полинома");
    EXPECT_EQ(calls[0].initialText, "3");
    EXPECT_EQ(calls[0].maxLength, 20);
    EXPECT_EQ(calls[1].text, "Значение вне диапазона");
    EXPECT_EQ(calls[1].caption, "Сообщение");
    EXPECT_EQ(f.calibration[0], vec({500, 400, 3}));
    EXPECT_EQ(f.signal.paramVectors[0].values[2], 3);
    // A vector without a degree is extended by one value, and its mass and volume stay as they
    // were.
    EXPECT_EQ(f.sigFon.paramVectors[0], vec({250, 300, 3}));
    EXPECT_EQ(f.rep(), "1\r\n3\r\n500\r\n400\r\n3\r\n");

    f.ui.expectInput("7");
    EXPECT_TRUE(polynomialDegreeCommand(f.env, &f.signal, &f.sigFon));
    EXPECT_EQ(f.ui.calls().back().initialText, "3");
    EXPECT_EQ(f.rep(), "1\r\n3\r\n500\r\n400\r\n7\r\n");  // the file keeps the new degree

    // Cancelling the input ends the command without touching the degree 7 stored just before.
    f.ui.expectInput(std::nullopt);
    EXPECT_FALSE(polynomialDegreeCommand(f.env, &f.signal, &f.sigFon));
    EXPECT_EQ(f.calibration[0].values[2], 7);
}

// Both spectra may be null, and the calibration may be empty: vector 0 is then created with the
// default mass and volume before the degree is added as its third value.
TEST(CalibrationCommands, DegreeWithoutAnyCalibrationCreatesVectorZero) {
    Fixture f;
    f.ui.expectInput("4");
    EXPECT_TRUE(polynomialDegreeCommand(f.env, nullptr, nullptr));
    EXPECT_EQ(f.calibration.size(), 1u);
    EXPECT_EQ(f.calibration[0], vec({1000, 1000, 4}));
}

// Points are kept as consecutive pairs, so count is twice the number of points. A new point
// replaces a stored one close to it in energy, which lets a repeated calibration update the curve
// instead of piling up near-duplicates.
TEST(EfficiencyPoints, ReplaceWithinToleranceOrAppend) {
    ParamVector v1 = vec({0, 0});
    EXPECT_TRUE(storeEfficiencyPoint(v1, 0.662, -3.0));  // takes the place of (0, 0)
    EXPECT_EQ(v1, vec({0.662, -3.0}));
    EXPECT_TRUE(storeEfficiencyPoint(v1, 0.6615, -3.1));  // within 0.05 MeV: replaces
    EXPECT_EQ(v1, vec({0.6615, -3.1}));
    EXPECT_TRUE(storeEfficiencyPoint(v1, 1.33, -4.0));
    EXPECT_EQ(v1, vec({0.6615, -3.1, 1.33, -4.0}));
    // 25 points at most; a 26th is dropped.
    for (int i = 0; i < 30; ++i)
        storeEfficiencyPoint(v1, 2.0 + 0.1 * i, -5.0);
    // The loop's energies lie 0.1 MeV apart, beyond the tolerance, so each one is a new point. Two
    // points were there already, 23 more fit, and the last seven are dropped.
    EXPECT_EQ(v1.count, 50);
    EXPECT_FALSE(storeEfficiencyPoint(v1, 9.0, -5.0));
    EXPECT_EQ(v1.count, 50);
    // 1.34 lies 0.01 MeV from the stored 1.33, so the second pair is overwritten and its
    // logarithm, at index 3, becomes -4.5.
    EXPECT_TRUE(storeEfficiencyPoint(v1, 1.34, -4.5));  // replacing still works when full
    EXPECT_EQ(v1.values[3], -4.5);
    // A dangling odd value is dropped rather than pairing every later value wrongly.
    ParamVector odd = vec({0.662, -3.0, 1.0});
    EXPECT_TRUE(storeEfficiencyPoint(odd, 1.5, -4.0));
    EXPECT_EQ(odd, vec({0.662, -3.0, 1.5, -4.0}));
}

// Full path with two confirmations, the first to start and the second to write the file. Five
// peaks go in, and only those with both an identified line and a yield give points.
TEST(PeakCalibration, MeasuresPointsFromTheIdentifiedPeaks) {
    Fixture f;
    f.ws.write("AKPROB.REP", kResetCalibrationFile);
    f.sigFon.liveTime = 100;
    f.sigFon.measuredCounts[10] = 1000;  // 10 counts per second: no dead-time correction
    f.peaks.insert(linePeak(0.662f, 85.1f, 50.0f));   // second in list order: replaces the point
    f.peaks.insert(linePeak(0.6615f, 85.1f, 40.0f));  // of this one
    f.peaks.insert(linePeak(0.0f, 0.0f, 30.0f, "_____"));   // not identified
    f.peaks.insert(linePeak(1.173f, 0.0f, 30.0f, "Co60"));  // no yield: no point
    f.peaks.insert(linePeak(1.332f, 99.98f, 20.0f, "Co60"));
    // The three texts are mass in kg, volume and activity in Bq. 0.5 kg is 500 g in a volume of
    // 500, which gives density 1.
    PeakCalibrationInput in{&f.signal, &f.sigFon, &f.peaks, "0.5", "500", "1000"};
    f.ui.expectMessage(Answer::Yes);
    f.ui.expectMessage(Answer::Yes);
    const auto r = calibrateByPeaks(f.env, in);
    ASSERT_TRUE(r.done);
    EXPECT_EQ(r.deadTimeFactor, 1.0);
    // Three points are stored but only two remain: 0.662 and 0.6615 MeV lie within the tolerance,
    // so the later one overwrites the earlier and still counts as stored.
    EXPECT_EQ(r.pointsStored, 3);
    const ParamVector& v1 = f.calibration[1];
    ASSERT_EQ(v1.count, 4);
    // Density 1: no self-absorption correction; eps = 50 * 100 / (85.1 * 1000).
    EXPECT_NEAR(v1.values[0], 0.662, 1e-6);
    // The yield is a float in the peak, so it is widened from 85.1f. The double 85.1 would shift
    // the logarithm by about 2e-8, more than the tolerance. The efficiency itself is 5000 / 85100
    // = 0.0588.
    EXPECT_NEAR(v1.values[1], std::log(50.0 * 100 / (double(85.1f) * 1000)), 1e-9);
    EXPECT_NEAR(v1.values[2], 1.332, 1e-6);
    EXPECT_EQ(f.calibration[0].values[0], 500.0);  // kg entered, grams stored
    EXPECT_EQ(f.calibration[0].values[1], 500.0);
    EXPECT_EQ(f.signal.paramVectors, f.calibration);
    EXPECT_EQ(f.sigFon.paramVectors, f.calibration);
    auto fromFile = f.calibration;
    ASSERT_EQ(loadParamVectorsFromFile(f.ws.paths.akprobRep, fromFile, nullptr), ParamLoad::Ok);
    EXPECT_EQ(fromFile[1].count, 4);
    EXPECT_EQ(f.ui.messages()[1].text,
              "Градуировка проведена. Записываем\n коэффициенты на диск ?");
}

// 1000 channels with 20 counts each in 10 s make 2000 counts per second, and Kil=1 switches the
// dead-time correction on.
TEST(PeakCalibration, DensityAndDeadTimeEnterThePoint) {
    Fixture f;
    f.ws.write("AKPROB.REP", kResetCalibrationFile);
    f.ws.write("AKPROB.INI", "[KilTime]\r\nKil=1\r\n");
    f.sigFon.liveTime = 10;
    for (int c = 0; c < 1000; ++c)
        f.sigFon.measuredCounts[static_cast<std::size_t>(c)] = 20;  // 2000/s
    f.peaks.insert(linePeak(0.662f, 85.1f, 50.0f));
    PeakCalibrationInput in{&f.signal, &f.sigFon, &f.peaks, "1.5", "1000", "2000"};
    f.ui.expectMessage(Answer::Yes);
    f.ui.expectMessage(Answer::No);  // not written
    const auto r = calibrateByPeaks(f.env, in);
    ASSERT_TRUE(r.done);
    // The polynomial gives the corrected rate, 2058.9, and dividing by the measured 2000 gives the
    // factor 1.0295. The factor multiplies the peak rate, so it raises the efficiency in the same
    // proportion.
    const double k = (0.00038 + 1.01594 * 2000 + 6.7556e-06 * 2000 * 2000) / 2000;
    EXPECT_DOUBLE_EQ(r.deadTimeFactor, k);
    const double eps = k * 50.0 * 100 / (double(85.1f) * 2000);
    const double s = selfAbsorptionFactor(1.5, waterAttenuation(double(0.662f)));
    EXPECT_GT(s, 1.0);
    // The correction for absorption in the sample multiplies the efficiency before the logarithm
    // is taken. At density 1.5 it is above 1.
    EXPECT_NEAR(f.calibration[1].values[1], std::log(s * eps), 1e-12);
    // Answering No to the second question leaves the file alone, but the point is already in the
    // calibration in memory.
    EXPECT_EQ(f.rep(), kResetCalibrationFile);
}

// The order is: live time, confirmation, reload of the file, storing mass and volume, and only
// then the check for zero values. The number of queued answers in each block shows how far the
// call got.
TEST(PeakCalibration, RefusalsAndTheirOrder) {
    {
        Fixture f;  // no live time
        f.ui.expectMessage();
        PeakCalibrationInput in{&f.signal, &f.sigFon, &f.peaks, "1", "1000", "1000"};
        EXPECT_FALSE(calibrateByPeaks(f.env, in).done);
        EXPECT_EQ(f.ui.messages()[0].text,
                  "В окне 'Сигнал-Фон' отсутствуют данные.\nПроведение градуировки невозможно! ");
        EXPECT_EQ(f.ui.messages()[0].icon, Icon::Stop);
    }
    {
        Fixture f;  // declined
        f.sigFon.liveTime = 10;
        f.ui.expectMessage(Answer::No);
        PeakCalibrationInput in{&f.signal, &f.sigFon, &f.peaks, "1", "1000", "1000"};
        EXPECT_FALSE(calibrateByPeaks(f.env, in).done);
        EXPECT_TRUE(f.calibration.empty());  // the file was not even read
    }
    {
        // A long volume text is read whole; a zero activity is refused after the reload,
        // with the sample parameters already stored.
        Fixture f;
        // The 1 and 1 in this file are overwritten by the entered 2 kg and 12000, so vector 0 ends
        // as (2000, 12000) although the calibration is refused.
        f.ws.write("AKPROB.REP", "1\r\n2\r\n1\r\n1\r\n");  // only vector 0
        f.sigFon.liveTime = 10;
        f.peaks.insert(linePeak(0.662f, 85.1f, 50.0f));
        f.ui.expectMessage(Answer::Yes);
        f.ui.expectMessage();
        PeakCalibrationInput in{&f.signal, &f.sigFon, &f.peaks, "2", "12000", "0.000e01"};
        EXPECT_FALSE(calibrateByPeaks(f.env, in).done);
        EXPECT_EQ(f.ui.messages()[1].text,
                  "Для градуировки нужны ненулевые масса,обьем и активность!");
        ASSERT_GE(f.calibration.size(), 2u);
        EXPECT_EQ(f.calibration[0], vec({2000, 12000}));
    }
    {
        // A file with one vector: vector 1 is made before points go into it.
        Fixture f;
        f.ws.write("AKPROB.REP", "1\r\n2\r\n1\r\n1\r\n");
        f.sigFon.liveTime = 10;
        f.peaks.insert(linePeak(0.662f, 85.1f, 50.0f));
        f.ui.expectMessage(Answer::Yes);
        f.ui.expectMessage(Answer::No);
        PeakCalibrationInput in{&f.signal, &f.sigFon, &f.peaks, "1", "1000", "1.234e+05"};
        ASSERT_TRUE(calibrateByPeaks(f.env, in).done);
        ASSERT_EQ(f.calibration.size(), 2u);
        // A count of 2 is a single point: it took the place of the (0, 0) pair that a newly made
        // vector 1 starts with.
        EXPECT_EQ(f.calibration[1].count, 2);
        EXPECT_NEAR(f.calibration[1].values[1], std::log(50.0 * 100 / (double(85.1f) * 1.234e5)),
                    1e-9);
    }
}

// Both nuclides have a line within 0.001 MeV of the typed 0.662: Aaa at 0.6617 and Bbb at 0.6613.
// Bbb wins by coming later, although Aaa is closer. Within Bbb the first match decides, so the
// yield is 20 and not the 30 of the closer 0.6619.
TEST(PeakLineEditing, TheLastMatchingNuclideWins) {
    NukLib lib;
    Nuk a;
    a.name = "Aaa";
    a.insertLine({0.6617f, 10.0f});
    Nuk b;
    b.name = "Bbb";
    b.insertLine({0.6613f, 20.0f});
    b.insertLine({0.6619f, 30.0f});  // the second line within 0.001 is not looked at
    lib.insert(a);
    lib.insert(b);
    ScriptedInteraction ui;
    TPic p = linePeak(0.66f, 1.0f, 1.0f, "_____");
    p.channel = 169.4f;
    ui.expectInput("0.662");
    ASSERT_TRUE(editPeakLine(ui, lib, p));
    EXPECT_EQ(ui.calls()[0].caption, "Редактирование пика в канале  169");
    EXPECT_EQ(ui.calls()[0].text, "Введите значение энергии линии, МэВ");
    EXPECT_EQ(ui.calls()[0].initialText, "0.660000");
    EXPECT_EQ(p.nuclideName(), "Bbb");
    EXPECT_EQ(p.lineYield, 20.0f);
    // The peak takes the typed energy, not the library's 0.6613.
    EXPECT_EQ(p.lineEnergy, 0.662f);
    EXPECT_EQ(p.energy, 0.662f);

    ui.expectInput("1.5");
    ui.expectMessage();
    // An energy with no library line is still accepted and the call returns true. The old
    // identification is removed, so the peak no longer counts as identified, but its energy
    // becomes 1.5.
    ASSERT_TRUE(editPeakLine(ui, lib, p));
    EXPECT_EQ(ui.messages().back().text,
              "В библиотеке отсутствуют данные\nпо линии с данной энергией! ");
    EXPECT_EQ(p.lineEnergy, 0.0f);
    EXPECT_EQ(p.energy, 1.5f);
    EXPECT_EQ(p.nuclideName(), "_____");

    ui.expectInput(std::nullopt);
    EXPECT_FALSE(editPeakLine(ui, lib, p));
    EXPECT_EQ(p.energy, 1.5f);
}

// The two dialogs show the same peak with different separators, spaces in one and tabs in the
// other. The channel is shown as a whole number, 169 for 169.4.
TEST(PeakDialogTexts, ListLinesAndFields) {
    TPic p = linePeak(0.662f, 85.1f, 1.0f);
    p.channel = 169.4f;
    EXPECT_EQ(calibrationPeakLine(p), "Канал 169        0.662 МэВ       Cs137");
    EXPECT_EQ(activityPeakLine(p), "Канал 169 \t0.662 МэВ\tCs137");
    Frame_qel s(1024, Repers{}, 0);
    // A spectrum without sample parameters shows 1 kg and 1000, matching the 1000 g and 1000 of a
    // reset calibration.
    EXPECT_EQ(massFieldText(&s), "1.0000");
    EXPECT_EQ(volumeFieldText(&s), "1000.000");
    s.paramVectors = {vec({250, 300.25}), vec({0, 0})};
    // Vector 0 stores grams and the field shows kilograms, so 250 becomes 0.2500. The volume is
    // shown without conversion.
    EXPECT_EQ(massFieldText(&s, "%6.4f"), "0.2500");
    EXPECT_EQ(volumeFieldText(&s, "%4.1f"), "300.2");
}

}  // namespace
}  // namespace zev

namespace zev {
namespace {

// Compares the shipped workspace files with what the code itself would produce, so a change to the
// reset values or the built-in coefficients has to be made in both places.
TEST(DefaultWorkspace, ShipsTheResetCalibrationAndTheDeadTimeSettings) {
    const std::filesystem::path ws = std::filesystem::path(ZEV_SOURCE_RESOURCES) / "workspace";
    EXPECT_EQ(readFileBytes(ws / "AKPROB.REP"), formatParamVectors(resetCalibration()));
    EXPECT_EQ(readKil(ws / "AKPROB.INI"), 0);
    const auto k = readRealSum(ws / "AKPROB.INI");
    // Only four coefficients are listed; the other six elements of the array are zero by
    // initialization.
    const std::array<double, 10> expected = {0.00038, 1.01594, 6.7556e-06, 4.76795e-10};
    EXPECT_EQ(k, expected);
    Profile p = Profile::load(ws / "AKPROB.INI");
    // readRealSum fills in defaults for missing keys, so equal values alone would not prove that
    // the file spells out all ten coefficients.
    EXPECT_EQ(p.keys("RealSum").size(), 10u);
}

}  // namespace
}  // namespace zev
