#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "peaks/peak_text.h"
#include "peaks/search_parameters.h"
#include "peaks/smoothing.h"
#include "peaks/ui/peak_list_dialog.h"
#include "peaks/ui/peak_table.h"
#include "peaks/ui/search_parameters_dialog.h"
#include "peaks/ui/smoothing_dialog.h"
#include "platform/atomic_file.h"
#include "platform/profile.h"
#include "platform/ui/notifier.h"
#include "spectrum/spectrum_document.h"
#include "spectrum/spectrum_env.h"
#include "support/qt_test_support.h"

using namespace zev;

namespace {

TPic peakAt(int left, float channel, float energy, float net, float window) {
    TPic p;
    p.leftChannel = static_cast<int16_t>(left);
    p.rightChannel = static_cast<int16_t>(left + 20);
    p.channel = channel;
    p.energy = energy;
    p.netArea = net;
    p.windowArea = window;
    return p;
}

// A spectrum window: the MDI child (with the title) around its view.
struct Window {
    explicit Window(const QString& title) {
        frame = std::make_unique<QWidget>();
        frame->setWindowTitle(title);
        view = new QWidget(frame.get());
    }
    std::unique_ptr<QWidget> frame;
    QWidget* view = nullptr;
};

QStringList expectedLines(const TPic& p) {
    QStringList out;
    for (const std::string& s : peakParameterLines(p))
        out << QString::fromStdString(s);
    return out;
}

}  // namespace

class TestPeaksUi : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() { qRegisterMetaType<zev::TFrameDocument*>("zev::TFrameDocument*"); }
    void init();
    void cleanup();

    void refreshShowsTheCurrentPeakOfTheAnnouncingView_data();
    void refreshShowsTheCurrentPeakOfTheAnnouncingView();
    void anEmptyListShowsNothing();
    void followsTheLastViewAndIgnoresOtherLists();
    void indexControlSelectsAndAnnouncesThePeak();
    void aClosedDocumentIsForgotten();
    void theShownListFollowsItsDocumentsChanges();
    void aClickThatActivatesTheDialogMovesTheMarker();
    void theOwnerKeepsOneDialog();

    void peakTableListsEveryPeakOfTheDocument();
    void peakTableFollowsTheViewBothWays();
    void peakTableRefreshesWhenThePeaksChange();

    void searchParametersAreStoredAndWrittenAsTyped();
    void searchParametersCancelChangesNothing();

    void smoothingDialogReadsAndWritesItsKeys();
    void smoothButtonSmoothsTheNamedWindowOnly();

  private:
    std::unique_ptr<SpectrumEnv> env_;
    std::unique_ptr<TFrameDocument> docA_, docB_;
    std::unique_ptr<Notifier> notifier_;
    std::unique_ptr<Window> winA_, winB_;
};

void TestPeaksUi::init() {
    env_ = std::make_unique<SpectrumEnv>();
    env_->defaultChannelCount = 1024;
    docA_ = std::make_unique<TFrameDocument>(*env_);
    docB_ = std::make_unique<TFrameDocument>(*env_);
    docA_->open();
    docB_->open();
    docA_->peaks.insert(peakAt(150, 169.2f, 0.662f, 100.0f, 400.0f));
    docA_->peaks.insert(peakAt(290, 299.5f, 1.173f, 2500.0f, 3100.0f));
    docA_->peaks.insert(peakAt(330, 340.1f, 1.332f, -12.4f, 900.0f));
    docB_->peaks.insert(peakAt(700, 715.0f, 2.8f, 4000.0f, 4500.0f));
    notifier_ = std::make_unique<Notifier>();
    winA_ = std::make_unique<Window>(QString::fromUtf8("Cигнал-фон"));
    winB_ = std::make_unique<Window>(QString::fromUtf8("ARCH1.QEL"));
}

void TestPeaksUi::cleanup() {
    winA_.reset();
    winB_.reset();
    notifier_.reset();
    docA_.reset();
    docB_.reset();
    env_.reset();
}

void TestPeaksUi::refreshShowsTheCurrentPeakOfTheAnnouncingView_data() {
    QTest::addColumn<int>("currentIndex");
    QTest::addColumn<int>("shownValue");
    QTest::newRow("second peak") << 1 << 2;
    QTest::newRow("beyond the end shows the first") << 5 << 1;
    QTest::newRow("negative shows the first") << -3 << 1;
}

void TestPeaksUi::refreshShowsTheCurrentPeakOfTheAnnouncingView() {
    QFETCH(int, currentIndex);
    QFETCH(int, shownValue);
    ADPickList dlg(*notifier_, winA_->view);
    docA_->peaks.currentIndex = static_cast<int16_t>(currentIndex);
    emit notifier_->peakListChanged(winA_->view, docA_.get());

    QCOMPARE(dlg.shownDocument(), docA_.get());
    QCOMPARE(dlg.titleField()->text(), QString::fromUtf8("Cигнал-фон"));
    QCOMPARE(dlg.countLabel()->text(), QStringLiteral("3"));
    QCOMPARE(dlg.indexMinimum(), 1);
    QCOMPARE(dlg.indexMaximum(), 3);
    QCOMPARE(dlg.indexValue(), shownValue);
    QCOMPARE(test::itemTexts(dlg.lineList()), expectedLines(docA_->peaks.at(shownValue - 1)));
    QVERIFY(!dlg.indexControl()->isVisibleTo(&dlg));
    // Showing a peak is not choosing one: the list's current index stays as the view set it.
    QCOMPARE(docA_->peaks.currentIndex, currentIndex);
}

void TestPeaksUi::anEmptyListShowsNothing() {
    ADPickList dlg(*notifier_, winA_->view);
    // Before the first announcement: empty, count 0.
    QCOMPARE(dlg.lineList()->count(), 0);
    QCOMPARE(dlg.countLabel()->text(), QStringLiteral("0"));

    docB_->peaks.clear();
    emit notifier_->peakListChanged(winB_->view, docB_.get());
    QCOMPARE(dlg.lineList()->count(), 0);
    QCOMPARE(dlg.countLabel()->text(), QStringLiteral("0"));
    QCOMPARE(dlg.indexMaximum(), 0);
    QCOMPARE(dlg.indexValue(), 1);
    QSignalSpy spy(notifier_.get(), &Notifier::currentPeakChanged);
    dlg.setIndexValue(1);
    QCOMPARE(spy.count(), 0);
}

void TestPeaksUi::followsTheLastViewAndIgnoresOtherLists() {
    ADPickList dlg(*notifier_, winA_->view);
    emit notifier_->peakListChanged(winA_->view, docA_.get());
    emit notifier_->peakListChanged(winB_->view, docB_.get());
    QCOMPARE(dlg.shownDocument(), docB_.get());
    QCOMPARE(dlg.shownView(), winB_->view);
    QCOMPARE(dlg.titleField()->text(), QStringLiteral("ARCH1.QEL"));
    QCOMPARE(dlg.countLabel()->text(), QStringLiteral("1"));

    // A current-peak change of the first view's list is not ours any more.
    docA_->peaks.currentIndex = 2;
    QVERIFY(!dlg.currentPeakChanged(docA_.get()));
    QCOMPARE(dlg.shownDocument(), docB_.get());

    // One of the shown list refreshes with the remembered view.
    docB_->peaks.insert(peakAt(800, 810.0f, 3.1f, 500.0f, 700.0f));
    docB_->peaks.currentIndex = 1;
    emit notifier_->currentPeakChanged(1, docB_.get());
    QCOMPARE(dlg.countLabel()->text(), QStringLiteral("2"));
    QCOMPARE(test::itemTexts(dlg.lineList()), expectedLines(docB_->peaks.at(1)));
    QCOMPARE(dlg.titleField()->text(), QStringLiteral("ARCH1.QEL"));

    // An announcement without a view shows the list under the creating view's window.
    emit notifier_->peakListChanged(nullptr, docA_.get());
    QCOMPARE(dlg.shownView(), winA_->view);
    QCOMPARE(dlg.titleField()->text(), QString::fromUtf8("Cигнал-фон"));
}

void TestPeaksUi::indexControlSelectsAndAnnouncesThePeak() {
    ADPickList dlg(*notifier_, winA_->view);
    emit notifier_->peakListChanged(winA_->view, docA_.get());
    QSignalSpy spy(notifier_.get(), &Notifier::currentPeakChanged);
    // Whoever else hears the announcement sees the dialog already updated, and the dialog does
    // not answer its own announcement.
    int linesSeen = -1;
    connect(notifier_.get(), &Notifier::currentPeakChanged, &dlg,
            [&] { linesSeen = dlg.lineList()->count(); });

    dlg.indexControl()->setValue(3);  // as the control's own change event
    QCOMPARE(docA_->peaks.currentIndex, 2);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toInt(), 2);
    QCOMPARE(spy.at(0).at(1).value<TFrameDocument*>(), docA_.get());
    QCOMPARE(linesSeen, 11);
    const QStringList third = test::itemTexts(dlg.lineList());
    QCOMPARE(third, expectedLines(docA_->peaks.at(2)));
    // A negative rounded area reads as a signed number.
    QVERIFY(third.at(4).startsWith(QString::fromUtf8("площадь пика      -12 (±")));

    // Beyond the maximum the control stays at its last peak.
    dlg.setIndexValue(9);
    QCOMPARE(dlg.indexValue(), 3);
    QCOMPARE(docA_->peaks.currentIndex, 2);
}

void TestPeaksUi::aClosedDocumentIsForgotten() {
    // The document goes with its view's window...
    {
        ADPickList dlg(*notifier_, winA_->view);
        emit notifier_->peakListChanged(winB_->view, docB_.get());
        winB_.reset();
        QCOMPARE(dlg.shownDocument(), nullptr);
        QCOMPARE(dlg.lineList()->count(), 0);
        QCOMPARE(dlg.countLabel()->text(), QStringLiteral("0"));
        QCOMPARE(dlg.indexMaximum(), 0);
    }
    // ...or is closed on its own; afterwards nothing may reach its list.
    ADPickList dlg(*notifier_, winA_->view);
    emit notifier_->peakListChanged(winA_->view, docA_.get());
    dlg.forgetDocument(docB_.get());  // another document: nothing happens
    QCOMPARE(dlg.shownDocument(), docA_.get());
    dlg.forgetDocument(docA_.get());
    docA_.reset();
    QSignalSpy spy(notifier_.get(), &Notifier::currentPeakChanged);
    dlg.setIndexValue(2);
    QCOMPARE(spy.count(), 0);
    QCOMPARE(dlg.lineList()->count(), 0);
    QCOMPARE(dlg.countLabel()->text(), QStringLiteral("0"));
}

void TestPeaksUi::theShownListFollowsItsDocumentsChanges() {
    ADPickList dlg(*notifier_, winA_->view);
    docA_->peaks.currentIndex = 1;
    emit notifier_->peakListChanged(winA_->view, docA_.get());
    const QStringList before = test::itemTexts(dlg.lineList());

    // A new energy scale (the stabilization after an accumulation, a calibration): the shown
    // peak's energies are those of the new scale at once, without a word from the view.
    docA_->getRecord()->setLinear(1024, 4.4f, 0.0f, 3.7f);
    docA_->scaleChanged();
    const QStringList rescaled = test::itemTexts(dlg.lineList());
    QCOMPARE(rescaled, expectedLines(docA_->peaks.at(1)));
    QVERIFY(rescaled != before);
    QCOMPARE(dlg.indexValue(), 2);

    // The list itself changed.
    docA_->peaks.removeAt(0);
    docA_->peaksChanged();
    QCOMPARE(dlg.countLabel()->text(), QStringLiteral("2"));
    QCOMPARE(test::itemTexts(dlg.lineList()), expectedLines(docA_->peaks.at(1)));

    // Another document's change, and one of a document no longer shown, reach nothing.
    docB_->scaleChanged();
    QCOMPARE(dlg.shownDocument(), docA_.get());
    emit notifier_->peakListChanged(winB_->view, docB_.get());
    const QStringList shownB = test::itemTexts(dlg.lineList());
    docA_->peaks.clear();
    docA_->peaksChanged();
    QCOMPARE(dlg.shownDocument(), docB_.get());
    QCOMPARE(test::itemTexts(dlg.lineList()), shownB);

    // Forgotten, the document may go; its last words reach no dialog.
    dlg.forgetDocument(docB_.get());
    docB_->peaks.insert(peakAt(800, 810.0f, 3.1f, 500.0f, 700.0f));
    docB_->peaksChanged();
    QCOMPARE(dlg.shownDocument(), nullptr);
    QCOMPARE(dlg.lineList()->count(), 0);
}

void TestPeaksUi::aClickThatActivatesTheDialogMovesTheMarker() {
    ADPickList dlg(*notifier_, winA_->view);
    dlg.show();
    emit notifier_->peakListChanged(winA_->view, docA_.get());
    QSignalSpy spy(notifier_.get(), &Notifier::currentPeakChanged);
    QWidget* viewport = dlg.lineList()->viewport();

    // A click in a window that is already active is an ordinary click.
    QTest::mouseClick(viewport, Qt::LeftButton);
    QCOMPARE(spy.count(), 0);

    // Activation followed by the press that caused it.
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(&dlg, &activate);
    QTest::mouseClick(viewport, Qt::LeftButton);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toInt(), int(Notifier::kMoveMarkerToCurrent));
    QCOMPARE(spy.at(0).at(1).value<TFrameDocument*>(), docA_.get());
    // Only the first press counts.
    QTest::mouseClick(viewport, Qt::LeftButton);
    QCOMPARE(spy.count(), 1);

    // Activated by the keyboard: a later click is ordinary.
    QApplication::sendEvent(&dlg, &activate);
    QTest::keyClick(dlg.lineList(), Qt::Key_Down);
    QTest::mouseClick(viewport, Qt::LeftButton);
    QCOMPARE(spy.count(), 1);

    // Without a view to move the marker in, nobody is told.
    winA_.reset();
    emit notifier_->peakListChanged(nullptr, docA_.get());
    QApplication::sendEvent(&dlg, &activate);
    QTest::mouseClick(viewport, Qt::LeftButton);
    QCOMPARE(spy.count(), 1);
}

void TestPeaksUi::theOwnerKeepsOneDialog() {
    QWidget frame;
    PeakListDialogOwner owner(*notifier_, &frame);
    QCOMPARE(owner.dialog(), nullptr);
    ADPickList* first = owner.show(winA_->view);
    QVERIFY(first && first->isVisible());
    QCOMPARE(first->windowTitle(), QString::fromUtf8("Параметры пиков"));
    QCOMPARE(owner.show(winB_->view), first);

    emit notifier_->peakListChanged(winA_->view, docA_.get());
    owner.documentClosed(docA_.get());
    QCOMPARE(first->shownDocument(), nullptr);

    // "Закрыть" deletes the dialog; the next show makes a new one.
    QPointer<ADPickList> gone(first);
    first->findChild<QPushButton*>(QStringLiteral("button103"))->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(gone.isNull());
    QCOMPARE(owner.dialog(), nullptr);
    owner.documentClosed(docB_.get());  // no dialog: nothing to tell
    ADPickList* second = owner.show(winB_->view);
    QVERIFY(second != nullptr);
}

void TestPeaksUi::searchParametersAreStoredAndWrittenAsTyped() {
    QTemporaryDir dir;
    const std::filesystem::path ini = dir.filePath(QStringLiteral("ZEV.INI")).toStdString();
    PicPar params;
    ADParPoisk dlg(params, ini);
    QCOMPARE(dlg.energyField()->text(), QStringLiteral(" 0.6620"));
    QCOMPARE(dlg.resolutionField()->text(), QStringLiteral(" 8.0000"));
    // The lowest search channel is empty while the model's start holds, and says where that is.
    QCOMPARE(dlg.lowestChannelField()->text(), QString());
    QCOMPARE(dlg.lowestChannelField()->placeholderText(), QString::fromUtf8("по модели: 24"));

    dlg.energyField()->setText(QStringLiteral("1.3325"));
    dlg.resolutionField()->setText(QStringLiteral("abc"));
    dlg.lowestChannelField()->setText(QStringLiteral(" 12 "));
    dlg.findChild<QPushButton*>(QStringLiteral("button103"))->click();
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QCOMPARE(params.referenceEnergy, 1.3325f);
    QCOMPARE(params.resolution, 0.0f);
    const Profile p = Profile::load(ini);
    QCOMPARE(QString::fromStdString(p.getString("qelpic", "e_eraz", "")), QStringLiteral("1.3325"));
    QCOMPARE(QString::fromStdString(p.getString("qelpic", "eraz", "")), QStringLiteral("abc"));
    QCOMPARE(params.searchStart(), 12);
    QCOMPARE(QString::fromStdString(p.getString("qelpic", "KPoiskMin", "")), QStringLiteral("12"));

    // Reopened, the dialog shows the channel set.
    ADParPoisk again(params, ini);
    QCOMPARE(again.lowestChannelField()->text(), QStringLiteral("12"));
}

void TestPeaksUi::searchParametersCancelChangesNothing() {
    QTemporaryDir dir;
    const std::filesystem::path ini = dir.filePath(QStringLiteral("ZEV.INI")).toStdString();
    PicPar params;
    ADParPoisk dlg(params, ini);
    dlg.energyField()->setText(QStringLiteral("2"));
    dlg.findChild<QPushButton*>(QStringLiteral("button106"))->click();
    QCOMPARE(dlg.result(), int(QDialog::Rejected));
    QCOMPARE(params.referenceEnergy, ResolutionModel::kDefaultReferenceEnergy);
    QVERIFY(!std::filesystem::exists(ini));
}

void TestPeaksUi::smoothingDialogReadsAndWritesItsKeys() {
    QTemporaryDir dir;
    const std::filesystem::path ini = dir.filePath(QStringLiteral("ZEV.INI")).toStdString();
    QVERIFY(writeFileAtomic(ini, std::string("[Filtr]\r\nNFiltr=1\r\nFnak=0\r\n")));
    FilterSettings settings;  // the program-wide values, still at their defaults
    {
        ADFiltr dlg(settings, ini, winA_->view, {});
        QCOMPARE(settings.detectorType, 1);
        QCOMPARE(settings.smoothAfterAccumulation, 0);
        QCOMPARE(dlg.detectorBox()->count(), 2);
        QCOMPARE(dlg.detectorBox()->itemText(0), QString::fromUtf8("Сцинтиллятор"));
        QCOMPARE(dlg.detectorBox()->currentText(), QString::fromUtf8("ППД"));
        QVERIFY(!dlg.afterAccumulationBox()->isChecked());
        QCOMPARE(dlg.spectrumField()->text(), QString::fromUtf8("Cигнал-фон"));
        QVERIFY(!dlg.smoothButton()->isEnabled());  // nothing to smooth with

        QTest::keyClick(dlg.detectorBox(), Qt::Key_Up);
        QCOMPARE(settings.detectorType, 0);
        dlg.afterAccumulationBox()->click();
        QCOMPARE(settings.smoothAfterAccumulation, 1);
        // Nothing is written while the dialog is open.
        QCOMPARE(Profile::load(ini).getInt("Filtr", "Fnak", -1), 0);
    }
    const Profile p = Profile::load(ini);
    QCOMPARE(p.getInt("Filtr", "NFiltr", -1), 0);
    QCOMPARE(p.getInt("Filtr", "Fnak", -1), 1);
}

void TestPeaksUi::smoothButtonSmoothsTheNamedWindowOnly() {
    QTemporaryDir dir;
    const std::filesystem::path ini = dir.filePath(QStringLiteral("ZEV.INI")).toStdString();
    FilterSettings settings;
    QList<QWidget*> smoothed;
    ADFiltr dlg(settings, ini, winB_->view, [&](QWidget* v) { smoothed << v; });
    QCOMPARE(dlg.spectrumField()->text(), QStringLiteral("ARCH1.QEL"));
    dlg.smoothButton()->click();
    QCOMPARE(smoothed, QList<QWidget*>{winB_->view});
    // The window closed while the dialog stayed open.
    winB_.reset();
    dlg.smoothButton()->click();
    QCOMPARE(smoothed.size(), 1);
    // With an empty settings file the defaults show: the scintillator, smoothing on.
    QCOMPARE(dlg.detectorBox()->currentIndex(), 0);
    QVERIFY(dlg.afterAccumulationBox()->isChecked());
}

namespace {

QStringList rowOf(QTableWidget* t, int r) {
    QStringList out;
    for (int c = 0; c < t->columnCount(); ++c)
        out << t->item(r, c)->text();
    return out;
}

}  // namespace

void TestPeaksUi::peakTableListsEveryPeakOfTheDocument() {
    TPic& cs = docA_->peaks.at(0);
    cs.setNuclide("Cs-137");
    cs.lineEnergy = 0.6617f;
    cs.resolution = 7.5f;
    PeakTable table(*notifier_);
    QCOMPARE(table.table()->rowCount(), 0);
    table.setDocument(docA_.get());
    QTableWidget* t = table.table();
    QCOMPARE(t->rowCount(), 3);
    QCOMPARE(t->columnCount(), 9);
    QCOMPARE(t->horizontalHeaderItem(5)->text(), QStringLiteral("Откл., кэВ"));
    // 200 sqrt(400) / 100.5 = 39.80 %; the deviation 0.662 - 0.6617 MeV is +0.30 keV.
    QCOMPARE(rowOf(t, 0), (QStringList{"1", "169.20", "0.6620", "Cs-137", "0.6617", "+0.30", "100",
                                       "39.80", "7.50"}));
    // A peak without a line leaves the line and the deviation empty.
    QCOMPARE(rowOf(t, 2).mid(4, 2), (QStringList{"", ""}));
    QCOMPARE(rowOf(t, 2).at(6), QStringLiteral("-12"));
    zev::test::saveShot(table, QStringLiteral("peak_table"));
}

void TestPeaksUi::peakTableFollowsTheViewBothWays() {
    PeakTable table(*notifier_);
    table.setDocument(docA_.get());
    QSignalSpy announced(notifier_.get(), &Notifier::currentPeakChanged);
    table.table()->setCurrentCell(2, 0);
    QCOMPARE(docA_->peaks.currentIndex, int16_t(2));
    QCOMPARE(announced.count(), 1);
    QCOMPARE(announced.at(0).at(0).toInt(), 2);
    QCOMPARE(announced.at(0).at(1).value<TFrameDocument*>(), docA_.get());

    // The view chose another peak: the row follows, and nothing is announced back.
    docA_->peaks.currentIndex = 1;
    emit notifier_->currentPeakChanged(1, docA_.get());
    QCOMPARE(table.table()->currentRow(), 1);
    QCOMPARE(announced.count(), 2);
    // Another document's peak changes nothing here.
    docB_->peaks.currentIndex = 0;
    emit notifier_->currentPeakChanged(0, docB_.get());
    QCOMPARE(table.table()->currentRow(), 1);

    // The document of the window going away is let go.
    emit notifier_->documentClosing(docA_.get());
    QCOMPARE(table.document(), nullptr);
    QCOMPARE(table.table()->rowCount(), 0);
}

void TestPeaksUi::peakTableRefreshesWhenThePeaksChange() {
    PeakTable table(*notifier_);
    table.setDocument(docA_.get());
    docA_->peaks.insert(peakAt(500, 510.0f, 2.0f, 50.0f, 80.0f));
    docA_->peaksChanged();
    QCOMPARE(table.table()->rowCount(), 4);
    QCOMPARE(table.table()->item(3, 2)->text(), QStringLiteral("2.0000"));
    docA_->peaks.clear();
    docA_->notifyViews(TFrameDocument::kNotifyRevert);
    QCOMPARE(table.table()->rowCount(), 0);
    // Following another window shows its list, and the first one's changes no longer reach it.
    table.setDocument(docB_.get());
    docA_->peaks.insert(peakAt(100, 110.0f, 0.4f, 5.0f, 9.0f));
    docA_->peaksChanged();
    QCOMPARE(table.table()->rowCount(), docB_->peaks.count());
}

QTEST_MAIN(TestPeaksUi)
#include "test_peaks_ui.moc"
