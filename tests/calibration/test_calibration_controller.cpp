/*
 * Drives the calibration controller with a scripted user and a counting host, and checks the
 * effect on the peak list, the point lists, the energy table and the files on disk. Each test
 * queues its answers in the order the controller will ask, then makes the call that uses them up.
 * Afterwards calls() gives messages and inputs in one sequence, while messages() gives the message
 * boxes alone, so the same box can have different indexes in the two. The controller works on the
 * fixture's own peaks, spectrum and calibration, so steps within a test build on what earlier
 * steps left there.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "calibration/calibration_controller.h"
#include "platform/atomic_file.h"
#include "platform/profile.h"
#include "spectrum/peak_list.h"
#include "spectrum/spectrum_record.h"
#include "support/scripted_interaction.h"
#include "support/temp_dir.h"
#include "support/test_records.h"

namespace zev {
namespace {

namespace fs = std::filesystem;
using test::calibrationPeak;

// Records the callbacks and acts on none of them. A requested peak search therefore leaves the
// peak list as the test filled it, which lets tests check the peaks after calibrate().
struct FakeHost : CalibrationHost {
    void requestPeakSearch() override { ++searches; }
    void repaint() override { ++repaints; }
    void currentPeakChanged(int index) override { announced.push_back(index); }
    void calibrationChanged() override { ++changes; }
    int searches = 0, repaints = 0, changes = 0;
    std::vector<int> announced;
};

// Members are built in the order they are declared, whatever the initialiser list says: tmp must
// precede dir, which takes its path, and ctl comes last because it is given the members above it.
// Destruction runs the other way, so ctl goes first and the temporary directory last.
class Calibration : public ::testing::Test {
  protected:
    Calibration()
        : dir(tmp.path()),
          kal(1024),
          spectrum(1024, Repers{}, 0),
          ctl(kal, spectrum, peaks, zone, dir / "ZEV_STAB.INI", dir / "zev.rep", host, ui) {
        // Set after ctl is built, so the controller has to look the file name up when it saves;
        // the save test relies on this when it clears the name.
        kal.referenceFile = dir / "cal.rep";
        kal.spectrum = &spectrum;
    }

    test::TempDir tmp{"zev_calctl"};
    fs::path dir;
    Kal_qel kal;
    Frame_qel spectrum;
    TPicList peaks;
    ReferenceZone zone;
    FakeHost host;
    test::ScriptedInteraction ui;
    CalibrationController ctl;
};

// Of the three peaks only the one at 300 has neither an energy nor the reference name, so one
// input is queued after the opening question.
TEST_F(Calibration, CalibrateAsksEditsAndBuilds) {
    peaks.insert(calibrationPeak(170, 0.662f, "Cs137"));
    peaks.insert(calibrationPeak(300, 0.0f));
    peaks.insert(calibrationPeak(715, 0.0f, "репер"));
    ctl.setStartOffsetText("2.4");
    ui.expectMessage(Answer::Ok);
    ui.expectInput("1.17");
    ASSERT_TRUE(ctl.calibrate());
    ASSERT_TRUE(ui.allAnswersUsed());
    const auto& calls = ui.calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].text,
              "Вы проверили список пиков\nи желаете произвести энергетическую калибровку?");
    EXPECT_EQ(calls[0].caption, "Калибровка");
    EXPECT_EQ(calls[0].buttons, Buttons::OkCancel);
    EXPECT_EQ(calls[1].text, "Введите значение энергии линии, МэВ");
    EXPECT_EQ(calls[1].caption, "Редактирование пика в канале  300");
    EXPECT_EQ(calls[1].initialText, "0.000000");

    // The text 2.4 is stored as the whole channel 2, and that origin becomes the first of the
    // three points; the peaks at 170 and 300 are the others. The reference goes to upperChannel
    // and is not counted.
    EXPECT_FLOAT_EQ(kal.startOffset, 2.0f);
    ASSERT_EQ(kal.calibrationPoints.count, 3);
    EXPECT_FLOAT_EQ(kal.calibrationPoints.at(0).channel, 2.0f);
    EXPECT_FLOAT_EQ(kal.calibrationPoints.at(2).energy, 1.17f);
    EXPECT_FLOAT_EQ(kal.calibrationPoints.upperChannel, 715.0f);
    EXPECT_EQ(peaks.at(2).nuclideName(), "репер");
    EXPECT_EQ(host.searches, 1);
    EXPECT_EQ(host.changes, 1);
    EXPECT_TRUE(ctl.controls().save);
    // Channel 235 is 65 channels into the 130 between 170 and 300, so linear interpolation gives
    // the midpoint of 0.662 and 1.17, which is 0.916 MeV.
    EXPECT_NEAR(spectrum.energyTable[235], 0.662 + 65 * (1.17 - 0.662) / 130, 1e-5);
}

TEST_F(Calibration, CalibrateStopsOnEveryRefusal) {
    // An empty list.
    ui.expectMessage();
    EXPECT_FALSE(ctl.calibrate());
    EXPECT_EQ(ui.messages()[0].text,
              "Накопите спектр реперных гамма-источников\n и произведите поиск пиков.");

    // The question answered Cancel, then an edit cancelled: nothing changes, nothing more said.
    peaks.insert(calibrationPeak(170, 0.662f));
    peaks.insert(calibrationPeak(300, 0.0f));
    const Repers before = kal.calibrationPoints;
    ui.expectMessage(Answer::Cancel);
    EXPECT_FALSE(ctl.calibrate());
    ui.expectMessage(Answer::Ok);
    ui.expectInput(std::nullopt);
    EXPECT_FALSE(ctl.calibrate());
    // The three messages are the empty-list notice and the opening question asked twice; the
    // cancelled energy input does not count as a message.
    EXPECT_EQ(ui.messageCount(), 3);
    EXPECT_EQ(kal.calibrationPoints.count, before.count);
    EXPECT_EQ(host.searches, 0);
}

// No peak carries the reference name here, so the controller asks for the channel. The limit uses
// integer division, 1024 / 10 = 102 and 102 * 9 = 918, and both ends are excluded: 917 passes
// while 918 and 0 fail. Text that is no number and a cancelled input are refused in the same way.
TEST_F(Calibration, TheReferenceChannelMustLieInsideTheSpectrum) {
    peaks.insert(calibrationPeak(170, 0.662f));
    struct Case {
        std::optional<std::string> reply;
        bool ok;
    };
    // 0 < x < (1024 / 10) * 9 = 918.
    for (Case c : {Case{"917", true}, Case{"918", false}, Case{"0", false}, Case{"abc", false},
                   Case{std::nullopt, false}}) {
        // A fresh script for each case keeps calls()[1] the channel prompt of that case. The
        // calibration, spectrum and peaks are still shared between the cases.
        test::ScriptedInteraction u;
        CalibrationController k(kal, spectrum, peaks, zone, dir / "s.ini", dir / "z.rep", host, u);
        u.expectMessage(Answer::Ok);
        u.expectInput(c.reply);
        if (!c.ok) u.expectMessage();
        EXPECT_EQ(k.calibrate(), c.ok) << c.reply.value_or("Cancel");
        const auto& last = u.calls().back();
        EXPECT_EQ(u.calls()[1].text, "Введите номер канала пика репера");
        EXPECT_EQ(u.calls()[1].caption, "Задать положение репера");
        if (!c.ok) {
            EXPECT_EQ(last.text, "Калибровка не состоялась");
            // The caption keeps its Latin "e".
            EXPECT_EQ(last.caption,
                      "Необходимо корр"
                      "e"
                      "ктно задавать положение репера!");
            EXPECT_EQ(last.icon, Icon::Exclamation);
        } else {
            EXPECT_FLOAT_EQ(kal.calibrationPoints.upperChannel, 917.0f);
        }
    }
}

// Answering Yes names the peak at 900 as the reference, yet the channel is still asked for
// afterwards. The peak keeps energy 0 and adds no calibration point, so the count of 2 is the
// origin and the peak at 170.
TEST_F(Calibration, APeakNamedReferenceDuringTheRunIsNotItsReference) {
    peaks.insert(calibrationPeak(170, 0.662f));
    peaks.insert(calibrationPeak(900, 0.0f));  // above 3 MeV: asked whether it is the reference
    ui.expectMessage(Answer::Ok);
    ui.expectMessage(Answer::Yes);
    ui.expectInput("900");
    ASSERT_TRUE(ctl.calibrate());
    EXPECT_EQ(ui.calls()[1].text, "Это пик репера?");
    EXPECT_EQ(ui.calls()[2].text, "Введите номер канала пика репера");
    EXPECT_EQ(peaks.at(1).nuclideName(), "репер");
    EXPECT_EQ(peaks.at(1).lineEnergy, 0.0f);
    EXPECT_EQ(kal.calibrationPoints.count, 2);
}

TEST_F(Calibration, AFailedBuildIsReported) {
    // Only the reference: nothing to calibrate with.
    peaks.insert(calibrationPeak(715, 0.0f, "репер"));
    ui.expectMessage(Answer::Ok);
    ui.expectMessage();
    EXPECT_FALSE(ctl.calibrate());
    EXPECT_EQ(ui.messages()[1].text, "Калибровка не состоялась");
    EXPECT_EQ(ui.messages()[1].caption, "Калибровка");
    EXPECT_FALSE(ctl.controls().save);
}

// The question whether a peak is the reference depends here on its channel matching the stored
// one, not on its current name: the peak called X is asked about although another peak holds the
// reference name.
TEST_F(Calibration, EditingThePeakAtTheStoredReferenceChannel) {
    const int r = static_cast<int>(spectrum.points.upperChannel);
    peaks.insert(calibrationPeak(170, 0.0f, "Cs137"));
    peaks.insert(calibrationPeak(static_cast<float>(r), 0.0f, "X"));
    peaks.insert(calibrationPeak(500, 0.0f, "репер"));

    // The peak at r was inserted second but is found last, as the list is ordered by channel and r
    // lies above 500. The indexes used below depend on this.
    ASSERT_EQ(peaks.indexContaining(r), 2);
    ui.expectMessage(Answer::No);  // not the reference: the energy is asked, the name stays
    ui.expectInput("2.6");
    ASSERT_TRUE(ctl.editPeak(2));
    EXPECT_FLOAT_EQ(peaks.at(2).lineEnergy, 2.6f);
    EXPECT_EQ(peaks.at(2).nuclideName(), "X");

    // Just one peak may hold the reference name, so the peak at 500 falls back to the placeholder
    // name. No energy is asked for after Yes.
    ui.expectMessage(Answer::Yes);  // the reference moves to this peak
    ASSERT_TRUE(ctl.editPeak(2));
    EXPECT_EQ(peaks.at(2).nuclideName(), "репер");
    EXPECT_EQ(peaks.at(1).nuclideName(), "_____");

    ui.expectInput("0.662");  // an ordinary peak loses its name
    ASSERT_TRUE(ctl.editPeak(0));
    EXPECT_EQ(peaks.at(0).nuclideName(), "_____");

    zone.noReper = true;  // no question without reference peaks
    ui.expectInput(std::nullopt);
    EXPECT_FALSE(ctl.editPeak(2));
    EXPECT_TRUE(ui.allAnswersUsed());
}

// A refused channel brings a message; Ok asks again with the refused value as the initial text,
// and Cancel gives up without adding a peak. The sequence is input, message, input, energy, so
// calls()[2] is the second channel prompt.
TEST_F(Calibration, AddingAReferencePointByChannel) {
    ui.expectInput("2000");
    ui.expectMessage(Answer::Ok);
    ui.expectInput("1023.5");
    ui.expectInput("0.5");
    ctl.addReferencePoint();
    ASSERT_TRUE(ui.allAnswersUsed());
    EXPECT_EQ(ui.messages()[0].text, "номер канала от 0 до 1023 ");
    EXPECT_EQ(ui.messages()[0].caption, "Ошибочное значение!");
    EXPECT_EQ(ui.calls()[2].initialText, "2000.000000");
    ASSERT_EQ(peaks.count(), 1);
    const TPic& p = peaks.at(0);
    // 1023.5 is accepted because it still lies in the last channel. The peak keeps the fraction in
    // its position, while both its borders are held at 1023.
    EXPECT_EQ(p.leftChannel, 1023);
    EXPECT_EQ(p.rightChannel, 1023);  // never channel N
    EXPECT_FLOAT_EQ(p.channel, 1023.5f);
    EXPECT_FLOAT_EQ(p.lineEnergy, 0.5f);
    EXPECT_EQ(peaks.currentIndex, 0);
    EXPECT_EQ(ctl.lines().size(), 1u);

    ui.expectInput("-1");
    ui.expectMessage(Answer::Cancel);
    ctl.addReferencePoint();
    EXPECT_EQ(peaks.count(), 1);
}

// Moving the origin from 5 to 150 carries it past the point at 100. The points must be put back in
// channel order, 100, 150, 200, with each keeping its own energy.
TEST_F(Calibration, RefreshMovesTheOriginAndKeepsTheScaleSorted) {
    Repers r;
    r.pointChannels = 1024;
    r.insert(5.0f, kOriginEnergy);
    r.insert(100.0f, 0.4f);
    r.insert(200.0f, 0.8f);
    spectrum.rebuild(r, 0);
    peaks.insert(calibrationPeak(170, 0.662f));
    ctl.setStartOffsetText("150");
    ctl.refresh();
    const Repers& p = spectrum.points;
    for (int i = 1; i < p.count; ++i)
        EXPECT_LE(p.at(i - 1).channel, p.at(i).channel);
    EXPECT_NEAR(spectrum.energyTable[150], kOriginEnergy, 1e-7);
    EXPECT_NEAR(spectrum.energyTable[100], 0.4, 1e-6);
    EXPECT_EQ(ctl.startOffsetText(), "0");  // the field shows the stored offset
    ASSERT_EQ(ctl.lines().size(), 1u);
    EXPECT_EQ(ctl.lines()[0], "Канал 170 \t0.662 МэВ\t_____");
    EXPECT_EQ(ctl.hint(), "Оставьте только реперные пики...");
    EXPECT_TRUE(ctl.controls().calibrate);
}

TEST_F(Calibration, SaveWritesTheOffsetAndThePointsOrSaysItCannot) {
    peaks.insert(calibrationPeak(170, 0.662f));
    peaks.insert(calibrationPeak(715, 0.0f, "репер"));
    ui.expectMessage(Answer::Ok);
    ASSERT_TRUE(ctl.calibrate());
    // Changed after calibrate(), so the 3.000000 found in the file shows that save() takes the
    // offset from the text field.
    ctl.setStartOffsetText("3");

    ui.expectMessage(Answer::Cancel);
    EXPECT_FALSE(ctl.save());
    EXPECT_FALSE(fs::exists(kal.referenceFile));

    ui.expectMessage(Answer::Ok);
    ASSERT_TRUE(ctl.save());
    EXPECT_EQ(ui.messages().back().text,
              "Калибровочный файл\n   " + kal.referenceFile.string() + "\n будет ИЗМЕНЁН !");
    EXPECT_FALSE(ctl.controls().save);
    EXPECT_EQ(getPrivateProfileString("TempStabil", "a0", "", dir / "ZEV_STAB.INI"), "3.000000");
    const std::string written = readFileBytes(kal.referenceFile).value();
    EXPECT_EQ(written, formatPointList(kal.workPoints));
    // Reads the file back through the ordinary loading path: the two points are the origin and the
    // peak at 170, and the reference channel 715 survives as well.
    Kal_qel back(kal.referenceFile, dir / "none.pol", 1024);
    EXPECT_EQ(back.calibrationPoints.count, 2);
    EXPECT_FLOAT_EQ(back.calibrationPoints.upperChannel, 715.0f);

    // A write that fails keeps both files and says so.
    ctl.setStartOffsetText("4");
    // The offset is now 4 and the save fails, so finding the old points and 3.000000 proves that
    // neither file was changed alone. The fault is reset straight afterwards, before the next
    // save.
    setWriteFaultForTesting(2);
    ui.expectMessage(Answer::Ok);
    ui.expectMessage();
    EXPECT_FALSE(ctl.save());
    setWriteFaultForTesting(std::nullopt);
    EXPECT_EQ(ui.messages().back().text, "Невозможно записать файл");
    EXPECT_EQ(ui.messages().back().caption, "Калибровка");
    EXPECT_EQ(readFileBytes(kal.referenceFile).value(), written);
    EXPECT_EQ(getPrivateProfileString("TempStabil", "a0", "", dir / "ZEV_STAB.INI"), "3.000000");

    // Without a file name the points go to zev.rep of the workspace.
    kal.referenceFile.clear();
    ui.expectMessage(Answer::Ok);
    ASSERT_TRUE(ctl.save());
    EXPECT_TRUE(fs::exists(dir / "zev.rep"));
}

// The middle point at channel 500 has 2.5 MeV, whereas a straight line to 4.0 MeV at channel 1023
// gives about 1.96 there. Checking that point after the switch back therefore tells the restored
// scale from the linear one.
TEST_F(Calibration, SwitchingToTheLinearScaleAndBack) {
    Repers r;
    r.pointChannels = 1024;
    r.insert(0.0f, 0.0f);
    r.insert(500.0f, 2.5f);
    r.insert(1023.0f, 4.2f);
    spectrum.rebuild(r, 0);
    const Repers original = spectrum.points;
    peaks.insert(calibrationPeak(170, 0.662f));
    ui.expectMessage(Answer::Yes);
    ui.expectInput("12");  // outside 0 ... 10: 4.0
    ctl.toggleCalibration();
    ASSERT_TRUE(ui.allAnswersUsed());
    EXPECT_EQ(ui.calls()[0].text, "Установить линейную зависимость\nканал-энергия?");
    EXPECT_EQ(ui.calls()[0].caption, "Выклбчить Калибровку");
    EXPECT_EQ(ui.calls()[1].text, "Введите максимальную энергию спектра");
    EXPECT_EQ(ui.calls()[1].initialText, "4.000000");
    EXPECT_FALSE(ctl.calibrationOn());
    EXPECT_EQ(ctl.hint(), "Калибровка отключена");
    EXPECT_FALSE(ctl.controls().calibrate);
    EXPECT_FALSE(ctl.controls().add);
    EXPECT_NEAR(spectrum.energyTable[1023], 4.0, 1e-6);
    EXPECT_NEAR(spectrum.energyTable[0], kOriginEnergy, 1e-7);
    EXPECT_EQ(peaks.count(), 2);
    // The old points are kept aside while calibration is off; switching on again restores the
    // scale from them without asking anything.
    EXPECT_EQ(ctl.savedPoints().count, original.count);

    ctl.toggleCalibration();  // back on: the saved scale returns, the peaks go
    EXPECT_TRUE(ctl.calibrationOn());
    EXPECT_EQ(peaks.count(), 0);
    EXPECT_EQ(spectrum.points.count, 3);
    EXPECT_FLOAT_EQ(spectrum.points.at(1).energy, 2.5f);
    EXPECT_NEAR(spectrum.energyTable[1023], 4.2, 1e-6);
    EXPECT_EQ(kal.calibrationPoints.count, original.count);
    EXPECT_EQ(host.repaints, 2);

    // Zero is not replaced by 4.0 as 12 was: it goes through to the build, which fails, and the
    // state must then stay on.
    ui.expectMessage(Answer::Yes);  // a top energy of 0 gives no scale and stays on
    ui.expectInput("0");
    ui.expectMessage();
    ctl.toggleCalibration();
    EXPECT_TRUE(ctl.calibrationOn());
    EXPECT_EQ(ui.messages().back().text, "Калибровка не состоялась");

    ui.expectMessage(Answer::No);
    ctl.toggleCalibration();
    EXPECT_TRUE(ctl.calibrationOn());
}

// After a calibration, off and on again: nothing is left to save, and what a save would write is
// the calibration that is back on screen, not the linear list of the switch-off.
TEST_F(Calibration, SwitchingOffAndOnAfterACalibrationLeavesNothingToSave) {
    peaks.insert(calibrationPeak(170, 0.662f));
    peaks.insert(calibrationPeak(715, 0.0f, "репер"));
    ui.expectMessage(Answer::Ok);
    ASSERT_TRUE(ctl.calibrate());
    ASSERT_TRUE(ctl.controls().save);

    ui.expectMessage(Answer::Yes);
    ui.expectInput("4");
    ctl.toggleCalibration();
    ASSERT_FALSE(ctl.calibrationOn());
    EXPECT_FALSE(ctl.controls().save);
    // Activating the dialog again works out the controls anew, and this must not bring Save back
    // while calibration is off.
    ctl.activate();
    EXPECT_FALSE(ctl.controls().save);

    ctl.toggleCalibration();
    ASSERT_TRUE(ctl.calibrationOn());
    EXPECT_FALSE(ctl.controls().save);
    // save() writes workPoints, so they have to match the restored calibration and not just the
    // scale on screen.
    EXPECT_EQ(formatPointList(kal.workPoints), formatPointList(kal.calibrationPoints));
}

// The empty list gives two outcomes: with no counts a hint to collect a spectrum, and with a
// non-zero integral a request for a peak search.
TEST_F(Calibration, ActivationFollowsTheStateOfTheDialog) {
    ctl.activate();
    EXPECT_EQ(ctl.hint(), "Накопите спектр с реперами...");
    spectrum.integral = 100;
    ctl.activate();
    EXPECT_EQ(host.searches, 1);
    peaks.insert(calibrationPeak(170, 0.662f));
    // An index outside the list is replaced by the first peak on activation, so Edit has a valid
    // line to work on.
    peaks.currentIndex = -3;
    ctl.activate();
    EXPECT_EQ(ctl.selection(), 0);
    EXPECT_TRUE(ctl.controls().edit);

    ctl.selectLine(0);
    EXPECT_EQ(host.announced.back(), 0);
    ctl.removeLine(0);
    EXPECT_EQ(peaks.count(), 0);
    EXPECT_TRUE(ctl.lines().empty());
}

}  // namespace
}  // namespace zev
