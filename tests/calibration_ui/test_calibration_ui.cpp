/*
 * Drives the calibration dialog as a user and the rest of the program would: through its buttons,
 * list and offset field, and through Notifier signals. The dialog shows the peaks of doc_, changes
 * kal_ and the spectrum, and requests a search, a repaint or help through hooks that count or
 * record here. Its questions go to ui_, where answers must be queued before the click that needs
 * them. init() renews the surroundings for each test, dialog() builds the window on first use, and
 * cleanup() checks that no queued answer is left.
 */
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "calibration/calibration_controller.h"
#include "calibration/energy_calibration.h"
#include "calibration/ui/calibration_dialog.h"
#include "nuclides/reference_zone.h"
#include "platform/atomic_file.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/ui/notifier.h"
#include "spectrum/spectrum_document.h"
#include "spectrum/spectrum_env.h"
#include "spectrum/spectrum_record.h"
#include "support/qt_test_support.h"
#include "support/scripted_interaction.h"
#include "support/test_records.h"

using namespace zev;
using zev::test::calibrationPeak;

// Buttons are addressed by number. In these tests 102 calibrates, 104 saves, 106 closes, 107 asks
// for help, 108 edits the selected line, 109 removes it, and 110 switches to the linear scale and
// back.
class TestCalibrationUi : public QObject {
    Q_OBJECT
  private slots:
    // QSignalSpy keeps signal arguments as QVariant, so the pointer type must be registered before
    // currentPeakChanged can be recorded.
    void initTestCase() { qRegisterMetaType<zev::TFrameDocument*>("zev::TFrameDocument*"); }
    void init();
    void cleanup();

    void theListAndButtonsFollowTheAccumulationPeaks();
    void activationSearchesAnAccumulatedSpectrumWithoutPeaks();
    void selectingALineMovesTheViewsMarker();
    void editingALineAsksForItsEnergy();
    void calibrateTakesTheTypedOffsetAndShowsTheNewSearch();
    void saveWritesBothFiles();
    void theLinearScaleDisablesTheDialogUntilSwitchedBack();
    void removeAndHelp();

  private:
    ADKalibr& dialog();

    std::unique_ptr<QTemporaryDir> dir_;
    Paths paths_;
    SpectrumEnv env_;
    // other_ serves to send an announcement that the dialog has to ignore.
    std::unique_ptr<TFrameDocument> doc_, other_;
    std::unique_ptr<Kal_qel> kal_;
    ReferenceZone zone_;
    std::unique_ptr<test::ScriptedInteraction> ui_;
    std::unique_ptr<Notifier> notifier_;
    CalibrationDialogHooks hooks_;
    int searches_ = 0, repaints_ = 0, changes_ = 0;
    QList<int> help_;
    // Plays the part of the view's search; left empty, a search is counted but finds nothing.
    std::function<void()> onSearch_;
    // Declared last, so that it is destroyed before the objects it was built from.
    std::unique_ptr<ADKalibr> dialog_;
};

// Qt Test runs this before each test. The dialog is not made here, so a test can fill doc_ before
// the window exists.
void TestCalibrationUi::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    paths_ = Paths::fromWorkspace(dir_->path().toStdString());
    env_ = SpectrumEnv{};
    env_.defaultChannelCount = 1024;
    doc_ = std::make_unique<TFrameDocument>(env_);
    doc_->open();
    other_ = std::make_unique<TFrameDocument>(env_);
    other_->open();
    kal_ = std::make_unique<Kal_qel>(1024);
    // Lies in the temporary directory, because saving writes to this file.
    kal_->referenceFile = paths_.workspace / "cal.rep";
    // A plain pointer to the record of doc_, so doc_ has to outlive kal_; cleanup() releases them
    // in that order.
    kal_->spectrum = doc_->getRecord();
    ui_ = std::make_unique<test::ScriptedInteraction>();
    notifier_ = std::make_unique<Notifier>();
    searches_ = repaints_ = changes_ = 0;
    help_.clear();
    // A function left from an earlier test could still refer to that test's dialog, which is gone
    // by now.
    onSearch_ = {};
    hooks_ = {};
    // onSearch_ is looked up at the moment of the call, so a test may set it after the dialog has
    // received the hooks.
    hooks_.peakSearch = [this] {
        ++searches_;
        if (onSearch_) onSearch_();
    };
    hooks_.repaint = [this] { ++repaints_; };
    hooks_.calibrationChanged = [this] { ++changes_; };
    hooks_.help = [this](int c) { help_ << c; };
}

// The dialog goes first, as it was built on the objects released below. A failed QVERIFY2 returns
// at once and skips the remaining resets; init() then replaces those objects.
void TestCalibrationUi::cleanup() {
    dialog_.reset();
    QVERIFY2(ui_->allAnswersUsed(), "a scripted answer was not used");
    kal_.reset();
    doc_.reset();
    other_.reset();
    dir_.reset();
}

ADKalibr& TestCalibrationUi::dialog() {
    if (!dialog_)
        dialog_ = std::make_unique<ADKalibr>(*kal_, *doc_, zone_, paths_, *ui_, *notifier_, hooks_);
    return *dialog_;
}

void TestCalibrationUi::theListAndButtonsFollowTheAccumulationPeaks() {
    ADKalibr& d = dialog();
    QCOMPARE(d.windowTitle(), QString::fromUtf8("Калибровка"));
    QVERIFY(!d.button(104)->isEnabled());  // nothing to save yet

    doc_->peaks.insert(calibrationPeak(170, 0.662f, "Cs137"));
    doc_->peaks.insert(calibrationPeak(715, 0.0f, "репер"));
    doc_->peaks.currentIndex = 1;
    // An announcement of another document's list is not ours.
    emit notifier_->peakListChanged(nullptr, other_.get());
    QCOMPARE(d.peakList()->count(), 0);

    emit notifier_->peakListChanged(nullptr, doc_.get());
    QCOMPARE(test::itemTexts(d.peakList()),
             (QStringList{QString::fromUtf8("Канал 170 \t0.662 МэВ\tCs137"),
                          QString::fromUtf8("Канал 715 \t0.000 МэВ\tрепер")}));
    QCOMPARE(d.peakList()->currentRow(), 1);
    QCOMPARE(d.hintLabel()->text(), QString::fromUtf8("Оставьте только реперные пики..."));
    QCOMPARE(d.startOffsetField()->text(), QStringLiteral("0"));
    for (int id : {102, 103, 105, 108, 109, 110})
        QVERIFY2(d.button(id)->isEnabled(), qPrintable(QString::number(id)));
    // Peaks alone leave nothing to save; 104 waits for a calibration.
    QVERIFY(!d.button(104)->isEnabled());

    // Without a selected line there is nothing to edit or remove.
    d.peakList()->setCurrentRow(-1);
    QVERIFY(!d.button(108)->isEnabled());
    QVERIFY(!d.button(109)->isEnabled());
    QVERIFY(d.button(102)->isEnabled());

    // The list emptied elsewhere.
    doc_->peaks.clear();
    // The signal for a changed current peak must refresh the list as well, even when the peaks
    // have vanished without a list announcement.
    emit notifier_->currentPeakChanged(0, doc_.get());
    QCOMPARE(d.peakList()->count(), 0);
    QCOMPARE(d.hintLabel()->text(), QString::fromUtf8("Накопите спектр с реперами..."));
    QVERIFY(!d.button(102)->isEnabled());
    QVERIFY(d.button(103)->isEnabled());
}

void TestCalibrationUi::activationSearchesAnAccumulatedSpectrumWithoutPeaks() {
    // The command warns first; Cancel opens nothing.
    ui_->expectMessage(Answer::Cancel);
    QVERIFY(!ADKalibr::confirmOpening(*ui_));
    QCOMPARE(QString::fromStdString(ui_->calls().back().text),
             QString::fromUtf8("Некорректное проведение калибровки\n приведёт к ухудшению "
                               "метрологических\n характеристик комплекса"));
    QCOMPARE(ui_->calls().back().buttons, Buttons::OkCancel);

    ADKalibr& d = dialog();
    d.present();
    // The real activation has to be over before the counter is read; with an integral of 0 it must
    // not start a search.
    QVERIFY(QTest::qWaitForWindowActive(&d));
    QCOMPARE(searches_, 0);  // nothing accumulated
    QCOMPARE(d.hintLabel()->text(), QString::fromUtf8("Накопите спектр с реперами..."));

    // The search finds peaks and the view announces them, which the dialog shows.
    doc_->getRecord()->integral = 5000;
    // The announcement arrives inside the search call, while the dialog is still handling its
    // activation.
    onSearch_ = [this] {
        doc_->peaks.insert(calibrationPeak(170, 0.0f));
        emit notifier_->peakListChanged(nullptr, doc_.get());
    };
    QEvent activate(QEvent::WindowActivate);
    // The window is already active, so the event is sent by hand; sendEvent() delivers it before
    // returning.
    QApplication::sendEvent(&d, &activate);
    QCOMPARE(searches_, 1);
    QCOMPARE(d.peakList()->count(), 1);
    QCOMPARE(d.hintLabel()->text(), QString::fromUtf8("Оставьте только реперные пики..."));
}

void TestCalibrationUi::selectingALineMovesTheViewsMarker() {
    doc_->peaks.insert(calibrationPeak(170, 0.662f));
    doc_->peaks.insert(calibrationPeak(300, 1.17f));
    ADKalibr& d = dialog();
    emit notifier_->peakListChanged(nullptr, doc_.get());
    // Created after the list is filled, so that it counts the announcement of the selection alone.
    QSignalSpy spy(notifier_.get(), &Notifier::currentPeakChanged);
    d.peakList()->setCurrentRow(1);
    QCOMPARE(doc_->peaks.currentIndex, 1);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toInt(), 1);
    QCOMPARE(spy.at(0).at(1).value<TFrameDocument*>(), doc_.get());
    // Its own announcement did not refill the list (the selection is kept).
    QCOMPARE(d.peakList()->currentRow(), 1);

    // Another dialog's announcement refreshes it: the selection follows currentIndex.
    doc_->peaks.currentIndex = 0;
    emit notifier_->currentPeakChanged(0, doc_.get());
    QCOMPARE(d.peakList()->currentRow(), 0);
}

void TestCalibrationUi::editingALineAsksForItsEnergy() {
    doc_->peaks.insert(calibrationPeak(170, 0.662f));
    doc_->peaks.insert(calibrationPeak(300, 0.0f));
    ADKalibr& d = dialog();
    emit notifier_->peakListChanged(nullptr, doc_.get());

    ui_->expectInput("1.173");
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    // visualItemRect() gives viewport coordinates, so the clicks go to the viewport and not to the
    // list widget. The window must be exposed first for the layout to be valid.
    const QRect r = d.peakList()->visualItemRect(d.peakList()->item(1));
    // A double click starts with a single one, which selects the line. The pair must open the
    // input box just once, hence the one recorded call below.
    QTest::mouseClick(d.peakList()->viewport(), Qt::LeftButton, {}, r.center());
    QTest::mouseDClick(d.peakList()->viewport(), Qt::LeftButton, {}, r.center());
    QCOMPARE(ui_->calls().size(), size_t(1));
    QCOMPARE(QString::fromStdString(ui_->calls()[0].caption),
             QString::fromUtf8("Редактирование пика в канале  300"));
    QCOMPARE(doc_->peaks.at(1).lineEnergy, 1.173f);
    // Five underscores stand in for the nuclide of a peak that has none.
    QCOMPARE(d.peakList()->item(1)->text(), QString::fromUtf8("Канал 300 \t1.173 МэВ\t_____"));
    QCOMPARE(repaints_, 1);

    // The button does the same; a cancelled edit changes nothing.
    ui_->expectInput(std::nullopt);
    d.peakList()->setCurrentRow(0);
    d.button(108)->click();
    QCOMPARE(doc_->peaks.at(0).lineEnergy, 0.662f);
}

void TestCalibrationUi::calibrateTakesTheTypedOffsetAndShowsTheNewSearch() {
    doc_->peaks.insert(calibrationPeak(170, 0.662f, "Cs137"));
    doc_->peaks.insert(calibrationPeak(340, 1.332f, "Co60"));
    doc_->peaks.insert(calibrationPeak(715, 0.0f, "репер"));
    ADKalibr& d = dialog();
    emit notifier_->peakListChanged(nullptr, doc_.get());

    // The search that follows the calibration replaces the peaks; its announcement comes while
    // the calibration is still running and the window, activated again by the closed box, must
    // not start anything of its own.
    onSearch_ = [this, &d] {
        // Runs in the middle of the calibration. If the dialog answered this activation with a
        // search of its own, onSearch_ would be entered again and searches_ would pass 1.
        QEvent activate(QEvent::WindowActivate);
        QApplication::sendEvent(&d, &activate);
        doc_->peaks.clear();
        doc_->peaks.insert(calibrationPeak(171, 0.0f));
        emit notifier_->peakListChanged(nullptr, doc_.get());
    };
    // 3.6 is rounded to a whole channel: startOffset becomes 4, and the field is rewritten to
    // match.
    d.startOffsetField()->setText(QStringLiteral("3.6"));
    ui_->expectMessage(Answer::Ok);
    d.button(102)->click();

    QCOMPARE(searches_, 1);
    QCOMPARE(changes_, 1);
    QCOMPARE(kal_->startOffset, 4.0f);
    // The three points are the origin and the two peaks with a line. The peak at 715 has line
    // energy 0 and supplies upperChannel instead.
    QCOMPARE(kal_->calibrationPoints.count, 3);
    QCOMPARE(kal_->calibrationPoints.upperChannel, 715.0f);
    QCOMPARE(test::itemTexts(d.peakList()),
             QStringList{QString::fromUtf8("Канал 171 \t0.000 МэВ\t_____")});
    QVERIFY(d.button(104)->isEnabled());
    QCOMPARE(d.startOffsetField()->text(), QStringLiteral("4"));
}

void TestCalibrationUi::saveWritesBothFiles() {
    doc_->peaks.insert(calibrationPeak(170, 0.662f, "Cs137"));
    doc_->peaks.insert(calibrationPeak(340, 1.332f, "Co60"));
    doc_->peaks.insert(calibrationPeak(715, 0.0f, "репер"));
    ADKalibr& d = dialog();
    emit notifier_->peakListChanged(nullptr, doc_.get());
    ui_->expectMessage(Answer::Ok);
    d.button(102)->click();
    QVERIFY(d.button(104)->isEnabled());

    // Typed after the calibration, so this value reaches the disk through saving alone: it becomes
    // a0 in the [TempStabil] section, written with six decimals.
    d.startOffsetField()->setText(QStringLiteral("2"));
    ui_->expectMessage(Answer::Ok);
    d.button(104)->click();
    QCOMPARE(QString::fromStdString(ui_->calls().back().text),
             QString::fromUtf8("Калибровочный файл\n   %1\n будет ИЗМЕНЁН !")
                 .arg(QString::fromStdString(kal_->referenceFile.string())));
    // With the files written there is nothing left to save, so the button goes off again.
    QVERIFY(!d.button(104)->isEnabled());
    auto points = readFileBytes(kal_->referenceFile);
    QVERIFY(points.has_value());
    auto parsed = parsePointList(std::string(points->begin(), points->end()));
    QVERIFY(parsed.has_value());
    QCOMPARE(parsed->count, 3);
    QCOMPARE(
        QString::fromStdString(Profile::load(paths_.stabIniPath).getString("TempStabil", "a0", "")),
        QStringLiteral("2.000000"));
}

void TestCalibrationUi::theLinearScaleDisablesTheDialogUntilSwitchedBack() {
    doc_->peaks.insert(calibrationPeak(170, 0.662f));
    ADKalibr& d = dialog();
    emit notifier_->peakListChanged(nullptr, doc_.get());

    // Two answers in the order they are asked: Yes to the question, then a number for the input
    // box. Switching back further down needs none.
    ui_->expectMessage(Answer::Yes);
    ui_->expectInput("12");
    d.button(110)->click();
    QCOMPARE(d.hintLabel()->text(), QString::fromUtf8("Калибровка отключена"));
    for (int id : {102, 103, 105, 108, 109})
        QVERIFY2(!d.button(id)->isEnabled(), qPrintable(QString::number(id)));
    // 110 has to stay enabled, as it is the way back to the calibrated scale.
    QVERIFY(d.button(110)->isEnabled());
    // The linear scale reaches 4 MeV in the last of the 1024 channels.
    QCOMPARE(doc_->getRecord()->energyTable[1023], 4.0f);
    QCOMPARE(repaints_, 1);
    // While switched off an activation leaves it so.
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(&d, &activate);
    QVERIFY(!d.button(102)->isEnabled());

    d.button(110)->click();
    QVERIFY(d.button(103)->isEnabled());
    QVERIFY(d.button(105)->isEnabled());
    // Returning from the linear scale leaves the list empty; the peak inserted at the start is no
    // longer shown.
    QCOMPARE(d.peakList()->count(), 0);
    QCOMPARE(repaints_, 2);
}

void TestCalibrationUi::removeAndHelp() {
    doc_->peaks.insert(calibrationPeak(170, 0.662f));
    doc_->peaks.insert(calibrationPeak(300, 1.17f));
    ADKalibr& d = dialog();
    emit notifier_->peakListChanged(nullptr, doc_.get());
    d.peakList()->setCurrentRow(0);
    d.button(109)->click();
    QCOMPARE(doc_->peaks.count(), 1);
    // Removal follows the selected row: row 0 was channel 170, so 300 moves up to index 0.
    QCOMPARE(doc_->peaks.at(0).channel, 300.0f);
    QCOMPARE(d.peakList()->count(), 1);
    QCOMPARE(repaints_, 1);

    d.button(107)->click();
    QCOMPARE(help_, QList<int>{94});
    // Shown first, because isVisible() would be false for a window that was never opened and the
    // check after closing would prove nothing.
    d.show();
    d.button(106)->click();
    QVERIFY(!d.isVisible());
    QVERIFY(dialog_ != nullptr);  // kept for the next opening
}

QTEST_MAIN(TestCalibrationUi)
#include "test_calibration_ui.moc"
