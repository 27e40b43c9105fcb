/*
 * Drives the activity and calibration dialogs through their fields, buttons and lists, and
 * compares the effect on the documents, the calibration, the results and AKPROB.REP. Answers are
 * queued in f.ui before the click that raises the questions, while the notifier and the recording
 * view show what the dialogs send to the rest of the program. Local dialogs are created after the
 * fixture, so they are destroyed before the documents they work on. The closing tests also take
 * the way from a menu command through ActivityCommands to a dialog.
 */
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <cmath>

#include "activity/activity_math.h"
#include "activity/peak_calibration.h"
#include "activity/ui/activity_commands.h"
#include "activity/ui/natural_activity_dialog.h"
#include "activity/ui/natural_calibration_dialog.h"
#include "activity/ui/peak_activity_dialog.h"
#include "activity/ui/peak_efficiency_dialog.h"
#include "activity_ui_fixture.h"
#include "platform/ui/command_ids.h"

using namespace zev;
using zev::test::ActivityUiFixture;
using zev::test::linePeak;
using zev::test::vec;

namespace {

std::string text(const QLabel* l) {
    return l->text().toStdString();
}
std::string text(const QLineEdit* e) {
    return e->text().toStdString();
}

// Row texts in list order, so that a whole list can be compared at once.
std::vector<std::string> lines(const QListWidget* list) {
    std::vector<std::string> out;
    for (int i = 0; i < list->count(); ++i)
        out.push_back(list->item(i)->text().toStdString());
    return out;
}

// These become rows 0, 1 and 2 of the dialogs, in rising energy. The fixture's library knows both
// nuclides with the same energies, which the edit test depends on.
void addThreePeaks(ActivityUiFixture& f) {
    f.peaks().insert(linePeak(0.6617f, 85.1f, 50.0f, "Cs137"));
    f.peaks().insert(linePeak(1.1732f, 99.85f, 20.0f, "Co60"));
    f.peaks().insert(linePeak(1.3325f, 99.98f, 18.0f, "Co60"));
}

}  // namespace

// Qt Test runs init and cleanup around each test function, so the count of unscripted message
// boxes is compared before and after each one. A box that no script expected therefore fails the
// test that opened it.
class TestActivityDialogs : public QObject {
    Q_OBJECT
  private slots:
    // QSignalSpy can record the document pointer among a signal's arguments only if its type is
    // registered.
    void initTestCase() { qRegisterMetaType<zev::TFrameDocument*>("zev::TFrameDocument*"); }
    void init() { unscripted_ = test::unscriptedBoxes(); }
    void cleanup() { QCOMPARE(test::unscriptedBoxes(), unscripted_); }
    void peakDialogsShowTheSampleThenTheirPeakLines();
    void selectingALineMakesItTheCurrentPeakOfTheViews();
    void messagesFromTheViewsRefreshTheList();
    void removeAndEditWorkOnTheSelectedPeak();
    void activationSearchesAnEmptySpectrumOnce();
    void calibrationByPeaksTakesTheWholeFieldTexts();
    void degreeCommandStoresTheTypedDegree();
    void activityByPeaksFillsTheResultsAndGoesToTheProtocol();
    void naturalCalibrationMeasuresTheChosenKindOnly();
    void naturalActivityDialog();
    void commandsOpenOnePeakDialogEachAndForwardTheFileCommands();

  private:
    int unscripted_ = 0;
};

void TestActivityDialogs::peakDialogsShowTheSampleThenTheirPeakLines() {
    struct Case {
        bool calibration;
        const char* withPeaks;
        const char* withoutPeaks;
    };
    for (const Case& c :
         {Case{true, "Оставьте только нужные пики...", "Накопите спектр ..."},
          Case{false, "Оставьте только нужные пики...", "Накопите спектр с реперами..."}}) {
        ActivityUiFixture f;
        // Vector 0 carries the sample: the mass 2500 is divided by 1000 and shows as 2.5000, while
        // the volume 800 is shown without conversion.
        f.signal().paramVectors[0] = vec({2500, 800, 3});
        addThreePeaks(f);
        // The list does not start at row 0: this index must come back as the selected row after
        // the refresh.
        f.peaks().currentIndex = 1;
        std::unique_ptr<PeakDialogBase> d;
        if (c.calibration)
            d = std::make_unique<AkProbg>(f.host, f.doc(kBufSignalFon), nullptr);
        else
            d = std::make_unique<AKProb>(f.host, f.doc(kBufSignalFon), nullptr);

        // Initialisation, before any refresh.
        QCOMPARE(text(d->massEdit()), std::string("2.5000"));
        QCOMPARE(text(d->volumeEdit()), std::string("800.000"));
        QCOMPARE(text(d->hint()), std::string("Выберите нужные пики  из списка..."));
        QVERIFY(!d->button(PeakDialogBase::kRemove)->isEnabled());
        QCOMPARE(d->peakList()->count(), 0);

        d->refresh();
        // The first refresh rewrites the volume with one decimal, in place of the three set at
        // creation.
        QCOMPARE(text(d->volumeEdit()), std::string("800.0"));
        QCOMPARE(text(d->hint()), std::string(c.withPeaks));
        std::vector<std::string> expected;
        // The two dialogs format their rows differently. The expected rows come from the same
        // formatting functions, so this checks which format is used and the order of the rows, not
        // the wording.
        for (const TPic& p : f.peaks().records())
            expected.push_back(c.calibration ? calibrationPeakLine(p) : activityPeakLine(p));
        QCOMPARE(lines(d->peakList()), expected);
        QCOMPARE(d->peakList()->currentRow(), 1);
        QVERIFY(d->button(102)->isEnabled());
        QVERIFY(d->button(PeakDialogBase::kRemove)->isEnabled());
        if (c.calibration) QVERIFY(d->findChild<QLineEdit*>("edit108")->isEnabled());
        test::saveShot(*d, c.calibration ? "akprobg" : "akprob");

        // The sample fields are set on the first refresh only: typed values stay.
        d->volumeEdit()->setText("1234");
        f.peaks().clear();
        d->refresh();
        QCOMPARE(text(d->volumeEdit()), std::string("1234"));
        QCOMPARE(text(d->hint()), std::string(c.withoutPeaks));
        QCOMPARE(d->peakList()->count(), 0);
        QVERIFY(!d->button(102)->isEnabled());
        QVERIFY(!d->button(PeakDialogBase::kRemove)->isEnabled());
        QCOMPARE(f.ui.messageCount(), 0);
    }
}

void TestActivityDialogs::selectingALineMakesItTheCurrentPeakOfTheViews() {
    ActivityUiFixture f;
    addThreePeaks(f);
    AkProbg d(f.host, f.doc(kBufSignalFon), nullptr);
    d.refresh();
    int refreshedBySelf = 0;
    // Created after refresh(), so the spy holds only what the selection sends.
    QSignalSpy spy(&f.notifier, &Notifier::currentPeakChanged);
    QObject::connect(&f.notifier, &Notifier::currentPeakChanged, [&] {
        // The dialog itself must not rebuild its list on its own message.
        if (d.peakList()->count() != 3) ++refreshedBySelf;
    });
    // Changing the row stores the index in the document's peak list and announces it once,
    // together with the document. The dialog hears its own message too, and must then leave its
    // rows alone.
    d.peakList()->setCurrentRow(2);
    QCOMPARE(int(f.peaks().currentIndex), 2);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toInt(), 2);
    QCOMPARE(spy.at(0).at(1).value<TFrameDocument*>(), &f.doc(kBufSignalFon));
    QCOMPARE(d.peakList()->currentRow(), 2);
    QCOMPARE(refreshedBySelf, 0);
    QVERIFY(d.button(PeakDialogBase::kRemove)->isEnabled());
}

void TestActivityDialogs::messagesFromTheViewsRefreshTheList() {
    ActivityUiFixture f;
    addThreePeaks(f);
    AKProb d(f.host, f.doc(kBufSignalFon), nullptr);
    d.refresh();

    // 460 about our list: its lines are rebuilt and the given peak selected.
    f.peaks().at(0).setNuclide("I131");
    // The nuclide was changed behind the dialog's back. Row 0 can show I131 only if the message
    // rebuilds all rows, not just the announced row 2.
    emit f.notifier.currentPeakChanged(2, &f.doc(kBufSignalFon));
    QCOMPARE(d.peakList()->currentRow(), 2);
    QVERIFY(d.peakList()->item(0)->text().endsWith("I131"));

    // 462 after a new search: the list follows the document.
    f.peaks().removeAt(2);
    // The row selected so far no longer exists, so the new selection has to come from the
    // document's index.
    f.peaks().currentIndex = 1;
    emit f.notifier.peakListChanged(nullptr, &f.doc(kBufSignalFon));
    QCOMPARE(d.peakList()->count(), 2);
    QCOMPARE(d.peakList()->currentRow(), 1);

    // Messages about another document's list are not ours.
    f.peaks().clear();
    emit f.notifier.peakListChanged(nullptr, &f.doc(kBufSignal));
    emit f.notifier.currentPeakChanged(0, &f.doc(kBufSignal));
    // Two rows remain although the document's peak list is now empty, which shows that neither
    // message caused a rebuild.
    QCOMPARE(d.peakList()->count(), 2);
}

void TestActivityDialogs::removeAndEditWorkOnTheSelectedPeak() {
    ActivityUiFixture f;
    addThreePeaks(f);
    AkProbg d(f.host, f.doc(kBufSignalFon), nullptr);
    d.refresh();
    int repaints = 0;
    // The document's notifications to its listeners stand for repaints of its views.
    f.doc(kBufSignalFon).addListener([&](int) { ++repaints; });
    QSignalSpy spy(&f.notifier, &Notifier::currentPeakChanged);

    d.peakList()->setCurrentRow(1);
    // The selection has just sent a message of its own; dropping it leaves only the one from the
    // removal.
    spy.clear();
    QTest::mouseClick(d.button(PeakDialogBase::kRemove), Qt::LeftButton);
    QCOMPARE(f.peaks().count(), 2);
    QCOMPARE(d.peakList()->count(), 2);
    // The 1.3325 peak moved up from index 2 to 1, and the selection goes to the peak before the
    // removed one: 1 - 1 = 0.
    QCOMPARE(f.peaks().at(1).lineEnergy, 1.3325f);
    QCOMPARE(int(f.peaks().currentIndex), 0);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toInt(), 0);
    QCOMPARE(repaints, 1);

    // "Редактировать" on the second line: the typed energy finds the library's Co60 line.
    d.peakList()->setCurrentRow(1);
    f.ui.expectInput("1.1735");
    QTest::mouseClick(d.button(PeakDialogBase::kEdit), Qt::LeftButton);
    QCOMPARE(f.ui.calls().back().caption, std::string("Редактирование пика в канале  341"));
    // Only the nuclide is taken from the library line at 1.1732; the energy stays as typed.
    QCOMPARE(f.peaks().at(1).lineEnergy, 1.1735f);
    QCOMPARE(std::string(f.peaks().at(1).nuclideName()), std::string("Co60"));
    QCOMPARE(d.peakList()->item(1)->text().toStdString(), calibrationPeakLine(f.peaks().at(1)));
    QCOMPARE(repaints, 2);

    // Cancelled: nothing changes.
    f.ui.expectInput(std::nullopt);
    QTest::mouseClick(d.button(PeakDialogBase::kEdit), Qt::LeftButton);
    QCOMPARE(f.peaks().at(1).lineEnergy, 1.1735f);
    QCOMPARE(repaints, 2);
    QVERIFY(f.ui.allAnswersUsed());
    QCOMPARE(f.ui.messageCount(), 0);
}

void TestActivityDialogs::activationSearchesAnEmptySpectrumOnce() {
    ActivityUiFixture f;
    AkProbg calibration(f.host, f.doc(kBufSignalFon), nullptr);
    AKProb activity(f.host, f.doc(kBufSignalFon), nullptr);

    // No peaks and no counts: only the hint.
    calibration.activated();
    activity.activated();
    // The hint depends on the path. Here the calibration dialog asks for a spectrum with reference
    // peaks and the activity dialog does not; after refresh() with an empty list it is the other
    // way round.
    QCOMPARE(text(calibration.hint()), std::string("Накопите спектр с реперами..."));
    QCOMPARE(text(activity.hint()), std::string("Накопите спектр ..."));
    QVERIFY(f.sigFonView.commands.empty());

    // Counts without peaks: the search runs on the view, not again for the same spectrum.
    f.fillSigFon();
    calibration.activated();
    calibration.activated();
    // The recording view runs no search, so the list is still empty at the second activation. Only
    // the dialog's memory of the searched spectrum holds back another command.
    QCOMPARE(f.sigFonView.count(cmd::PeakSearch), 1);
    // A changed integral is enough for the dialog to take the spectrum for a new one.
    f.sigFon().integral += 1;
    calibration.activated();
    QCOMPARE(f.sigFonView.count(cmd::PeakSearch), 2);

    // With peaks an activation refreshes.
    addThreePeaks(f);
    calibration.activated();
    QCOMPARE(calibration.peakList()->count(), 3);
    // The list is no longer empty, so the count stays at 2.
    QCOMPARE(f.sigFonView.count(cmd::PeakSearch), 2);
}

void TestActivityDialogs::calibrationByPeaksTakesTheWholeFieldTexts() {
    ActivityUiFixture f;
    f.fillSigFon();
    f.peaks().insert(linePeak(0.6617f, 85.1f, 50.0f, "Cs137"));
    TPic unidentified = linePeak(1.0f, 50.0f, 10.0f, "_____");
    // A line energy of 0 means not identified, so this peak must add no calibration point.
    unidentified.lineEnergy = 0;
    f.peaks().insert(unidentified);
    AkProbg d(f.host, f.doc(kBufSignalFon), nullptr);
    // Longer than the instrument's fields: nothing may be cut off.
    d.massEdit()->setText("2.5");
    d.volumeEdit()->setText("12000");
    d.activityEdit()->setText("1.234e+05");
    f.ui.expectMessage(Answer::Yes);  // "Некоректная градуировка ..."
    f.ui.expectMessage(Answer::No);  // "Градуировка проведена. Записываем ..."
    QTest::mouseClick(d.button(AkProbg::kCalibrate), Qt::LeftButton);

    QVERIFY(f.ui.allAnswersUsed());
    QCOMPARE(f.ui.messageCount(), 2);
    const ParamVector& v0 = f.calibration[0];
    // The mass text is multiplied by 1000, 2.5 giving 2500, while the volume is stored as typed.
    QCOMPARE(v0.values[0], 2500.0);
    QCOMPARE(v0.values[1], 12000.0);
    const ParamVector& v1 = f.calibration[1];
    QCOMPARE(int(v1.count), 2);  // the reset (0, 0) pair became the one identified point
    // Measured rate over emitted rate, with the 100 for the yield in percent: 50 x 100 / (85.1 x
    // 123400) = 4.76e-4. This is multiplied by the self-absorption factor for the density 2500 /
    // 12000 = 0.208, and the logarithm of the product is stored.
    const double eps = 50.0 * 100.0 / (double(85.1f) * 1.234e5);
    const double s = selfAbsorptionFactor(2500.0 / 12000.0, waterAttenuation(double(0.6617f)));
    QCOMPARE(v1.values[0], double(0.6617f));
    QVERIFY(std::fabs(v1.values[1] - std::log(s * eps)) < 1e-12);
    // 1024 counts in 100 s are about 10 per second, a rate at which the dead-time factor is still
    // 1.
    QCOMPARE(d.deadTimeFactor(), 1.0);
    // Both spectra got the new calibration; the file was not written (answer No).
    QVERIFY(f.sigFon().paramVectors == f.calibration);
    QVERIFY(f.signal().paramVectors == f.calibration);
    QCOMPARE(f.rep(), formatParamVectors(resetCalibration()));
}

void TestActivityDialogs::degreeCommandStoresTheTypedDegree() {
    ActivityUiFixture f;
    addThreePeaks(f);
    f.sigFon().paramVectors = {vec({1000, 1000, 3}), vec({0, 0})};
    AkProbg d(f.host, f.doc(kBufSignalFon), nullptr);
    d.refresh();
    // 11 is refused with a message and the question is put again, so both inputs belong to the
    // same click. 4.6 is accepted and rounded to 5.
    f.ui.expectInput("11");
    f.ui.expectMessage();  // "Значение вне диапазона"
    f.ui.expectInput("4.6");
    QTest::mouseClick(d.button(AkProbg::kDegree), Qt::LeftButton);
    QVERIFY(f.ui.allAnswersUsed());
    QCOMPARE(f.ui.messages().at(0).text, std::string("Значение вне диапазона"));
    QCOMPARE(f.signal().paramVectors[0].values[2], 5.0);
    QCOMPARE(f.sigFon().paramVectors[0].values[2], 5.0);
    // The degree reaches the file without a question about writing; no answer for one is scripted.
    ParamVectors onDisk;
    QVERIFY(loadParamVectorsFromFile(f.paths.akprobRep, onDisk, nullptr) == ParamLoad::Ok);
    QCOMPARE(onDisk[0].values[2], 5.0);
}

void TestActivityDialogs::activityByPeaksFillsTheResultsAndGoesToTheProtocol() {
    ActivityUiFixture f;
    f.fillSigFon();
    // A single efficiency point, 0.02 at 0.6617, stored as its logarithm.
    f.sigFon().paramVectors = {vec({1000, 1000, 3}), vec({0.6617, std::log(0.02)})};
    // The live time alone makes the background count as loaded: even with no counts in it, the
    // question about going on without background is not asked.
    f.background().liveTime = 100;  // an empty background of 100 s
    f.peaks().insert(linePeak(0.6617f, 85.1f, 50.0f, "Cs137"));
    AKProb d(f.host, f.doc(kBufSignalFon), nullptr);
    d.refresh();
    d.massEdit()->setText("0.25");
    d.volumeEdit()->setText("250");
    f.ui.expectMessage();  // the result
    QTest::mouseClick(d.button(AKProb::kCompute), Qt::LeftButton);
    QVERIFY(f.ui.allAnswersUsed());
    QCOMPARE(f.ui.messages().back().caption,
             std::string("_______________________Результат вычислений________________________"));
    QCOMPARE(f.results.count(), std::size_t(1));
    QCOMPARE(f.results.sampleMass, 250.0);
    QCOMPARE(f.results.sampleVolume, 250.0);
    // Density 1: the activity is rate * 100 / (yield * eps).
    const double expected = 50.0 * 100.0 / (double(85.1f) * 0.02);
    // 5000 / (85.1 x 0.02) is about 2937.7. The density is 1 because the typed mass 0.25 becomes
    // 250 and the volume is 250 as well.
    QVERIFY(std::fabs(f.results.find("Cs137")->activity - expected) < 1e-6 * expected);
    QCOMPARE(f.signal().paramVectors[0].values[0], 250.0);

    d.show();
    // One click does two things: it closes the dialog and sends the protocol command to the
    // Signal-background view.
    QTest::mouseClick(d.button(AKProb::kToProtocol), Qt::LeftButton);
    QVERIFY(!d.isVisible());
    QCOMPARE(f.sigFonView.commands, std::vector<int>{cmd::AddToProtocol});
}

void TestActivityDialogs::naturalCalibrationMeasuresTheChosenKindOnly() {
    ActivityUiFixture f;
    f.fillSigFon(200);
    Frame_qel& s = f.signal();
    for (std::size_t c = 0; c < s.displayCounts.size(); ++c)
        s.displayCounts[c] = 4;
    s.liveTime = 200;
    f.background().liveTime = 0;

    // The displayed counts are 4 throughout while the measured ones alternate between 5 and 3, so
    // the comparison after creation tells which of the two the recomputation reads.
    for (std::size_t c = 0; c < s.measuredCounts.size(); ++c)
        s.measuredCounts[c] = c % 2 ? 3 : 5;
    AkERNg d(f.host, nullptr);
    // On creation: background noted empty, Signal-background recomputed (without a background
    // it is the Signal).
    QVERIFY(d.backgroundMissing());
    QVERIFY(f.sigFon().displayCounts == s.measuredCounts);
    test::saveShot(d, "akerng");

    // No kind chosen: refused after the file was reloaded.
    d.activityEdit()->setText("1000");
    f.ui.expectMessage(Answer::Yes);  // go on without background
    f.ui.expectMessage(Answer::Yes);  // "Некоректная градуировка ..."
    f.ui.expectMessage();  // "Укажите стандартный образец для градуировки! "
    QVERIFY(!d.calibrate());
    QCOMPARE(f.ui.messages().back().text,
             std::string("Укажите стандартный образец для градуировки! "));

    d.radio(AkERNg::kPotassium)->setChecked(true);
    // Checked after potassium, so thorium must be the kind that is reported and measured. The
    // activity typed for the refused run is still in its field.
    d.radio(AkERNg::kThorium)->setChecked(true);
    QCOMPARE(d.kind(), StandardKind::Thorium);
    f.ui.expectMessage(Answer::Yes);  // again without background
    f.ui.expectMessage(Answer::Yes);  // "Некоректная градуировка ..."
    f.ui.expectMessage();             // reminder for thorium
    f.ui.expectMessage(Answer::No);   // do not write
    int repaints = 0;
    // Registered after the dialog was created, so the recomputation at creation is not counted.
    f.doc(kBufSignalFon).addListener([&](int) { ++repaints; });
    QTest::mouseClick(d.calibrateButton(), Qt::LeftButton);
    QVERIFY(f.ui.allAnswersUsed());
    // Messages 0 to 2 belong to the refused run, and 3 and 4 are the two questions of this one, so
    // the reminder has index 5.
    QCOMPARE(f.ui.messages()[5].caption, std::string("Указание"));
    // Thorium recomputes Signal-background for its run (negatives kept) and again afterwards
    // (clipped); then the views repaint.
    QCOMPARE(repaints, 3);
    const ParamVector& v2 = f.calibration[2];
    QCOMPARE(int(v2.count), 10);
    // A thorium run fills slots 0 to 3; the other six must not become positive.
    for (int i = 0; i < 10; ++i)
        QCOMPARE(v2.values[std::size_t(i)] > 0, i < 4);
    // The choice is used up.
    QCOMPARE(d.kind(), StandardKind::None);
    QVERIFY(!d.radio(AkERNg::kThorium)->isChecked());
}

void TestActivityDialogs::naturalActivityDialog() {
    ActivityUiFixture f;
    f.signal().paramVectors[0] = vec({250, 1000});
    f.signal().liveTime = 100;
    f.background().liveTime = 0;
    // Puts ones into Signal-background before the dialog opens, so that the sum of 0 afterwards
    // proves that creation replaced them.
    f.fillSigFon();
    AkERN d(f.host, nullptr);
    QCOMPARE(text(d.massEdit()), std::string("0.2500"));
    QVERIFY(d.backgroundMissing());
    // Signal-background recomputed from the (empty) Signal.
    QCOMPARE(f.sigFon().sumDisplayCounts(), 0u);
    test::saveShot(d, "akern");

    f.ui.expectMessage();
    // The missing background was noted when the dialog was created, and here it makes the
    // computation refuse with one message and no result.
    QVERIFY(!d.compute().has_value());
    QCOMPARE(f.ui.messages().back().text,
             std::string("В окно 'Фон' не загружен файл фона.\nВычисление активности невозможно."));

    // From the menu: the dialog's "В протокол" reaches the active view after it closed.
    test::RecordingView active;
    f.active = &active;
    ActivityCommands commands(f.host);
    bool wasModal = false;
    // Replaces the modal run, which would wait for a user. The lambda gets the finished dialog,
    // clicks in it and hands its result back to the command.
    commands.runModal = [&](QDialog& dialog) {
        auto* ern = qobject_cast<AkERN*>(&dialog);
        // The dialog has to be a child of the active view, the same view that later receives the
        // protocol command.
        wasModal = ern && ern->parentWidget() == &active;
        QTest::mouseClick(ern->button(AkERN::kToProtocol), Qt::LeftButton);
        return dialog.result();
    };
    QVERIFY(commands.handleCommand(cmd::ActivityByErn));
    QVERIFY(wasModal);
    QCOMPARE(active.commands, std::vector<int>{cmd::AddToProtocol});
    // The Signal-background view gets AutoScale and nothing else; the protocol command must not go
    // there as it does from the peak dialog.
    QCOMPARE(f.sigFonView.commands, std::vector<int>{cmd::AutoScale});
    QCOMPARE(f.arranged, 1);
}

void TestActivityDialogs::commandsOpenOnePeakDialogEachAndForwardTheFileCommands() {
    ActivityUiFixture f;
    ActivityCommands commands(f.host);
    QVERIFY(!f.signalFonFlag);
    QVERIFY(commands.handleCommand(cmd::EffCalibrationByPeaks));
    // From now on the peak engines bring Signal-background up to date first.
    QVERIFY(f.signalFonFlag);
    // A QPointer turns null when its object is deleted, which the check after close() depends on.
    QPointer<AkProbg> first = commands.calibrationDialog();
    QVERIFY(first && first->isVisible());
    QCOMPARE(first->parentWidget(), &f.sigFonView);
    QVERIFY(commands.handleCommand(cmd::EffCalibrationByPeaks));
    // The second command finds the open dialog and reuses it, so the windows are not arranged
    // again and no second AutoScale is sent.
    QCOMPARE(commands.calibrationDialog(), first.data());
    QCOMPARE(f.arranged, 1);
    QCOMPARE(f.sigFonView.count(cmd::AutoScale), 1);

    QVERIFY(commands.handleCommand(cmd::ActivityByPeaks));
    QVERIFY(commands.activityDialog() != nullptr);
    // The activity dialog is separate from the calibration dialog, so opening it arranges the
    // windows once more.
    QCOMPARE(f.arranged, 2);

    // Closed, the next command makes a new one.
    first->close();
    // Closing only posts the deletion, and no event loop runs here to carry it out, so the
    // deferred delete is delivered by hand. Without this the pointer would not be null yet.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!first);
    QVERIFY(commands.handleCommand(cmd::EffCalibrationByPeaks));
    QVERIFY(commands.calibrationDialog() != nullptr);

    // "Очистить" on Yes writes the reset contents; "Записать" on No writes nothing.
    f.calibration = {vec({1, 2, 3}), vec({0.5, -3})};
    // The calibration in memory now differs from the file, so the file shows whether a save took
    // place: unchanged after No, the new vectors after Yes.
    f.ui.expectMessage(Answer::No);
    QVERIFY(commands.handleCommand(cmd::EffCalibrationSave));
    QCOMPARE(f.rep(), formatParamVectors(resetCalibration()));
    f.ui.expectMessage(Answer::Yes);
    QVERIFY(commands.handleCommand(cmd::EffCalibrationSave));
    QCOMPARE(f.rep(), formatParamVectors(f.calibration));
    f.ui.expectMessage(Answer::Yes);
    QVERIFY(commands.handleCommand(cmd::EffCalibrationClear));
    QCOMPARE(f.rep(), formatParamVectors(resetCalibration()));
    // Clearing resets the calibration in memory as well as the file.
    QVERIFY(f.calibration == resetCalibration());

    // "Загрузить" without vectors in the Signal spectrum.
    f.signal().paramVectors.clear();
    f.ui.expectMessage();
    QVERIFY(commands.handleCommand(cmd::EffCalibrationLoad));
    QCOMPARE(f.ui.messages().back().text, std::string("Окно сигнал пусто."));
    QVERIFY(f.ui.allAnswersUsed());
    // A command that does not belong here is reported as not handled and has no state, so a caller
    // can tell it apart and pass it on.
    QVERIFY(!commands.handleCommand(cmd::AddToProtocol));
    QVERIFY(!commands.commandState(cmd::AddToProtocol).has_value());
}

// Supplies main() with the application object that widgets need. The Q_OBJECT class is defined in
// this .cpp, so the moc result has to be included after it, or its meta-object code would be
// missing.
QTEST_MAIN(TestActivityDialogs)
#include "test_activity_dialogs.moc"
