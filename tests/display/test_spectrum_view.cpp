/*
 * Drives a spectrum window the way its user and the rest of the program do, through command ids,
 * keys, mouse clicks and notifier signals, and checks the plot attributes, peak list, document and
 * pixels that result. Tests build a ViewFixture of their own, whose view, document, notifier and
 * fake host share one context, so a change made through one of them can be observed through the
 * others. Where a test alters the plot directly, it calls invalidatePlot() before reading pixels
 * from currentImage(). A modal dialog is scripted with whenShown() before the command that opens
 * it, since that command returns after the dialog has closed.
 */
#include <QApplication>
#include <QColorDialog>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <cstring>
#include <fstream>
#include <functional>

#include "display/ui/appearance_dialog.h"
#include "display/ui/comments_dialog.h"
#include "display/ui/energy_input.h"
#include "display/ui/plot_painter.h"
#include "display/window_commands.h"
#include "platform/atomic_file.h"
#include "platform/ui/command_ids.h"
#include "spectrum/standard_buffers.h"
#include "support/qt_test_support.h"
#include "view_fixture.h"

using namespace zev;
using zev::test::ViewFixture;
using zev::test::whenShown;

namespace {

// Fills the bounds, the position and the count rate; the other members, among them the energies
// and the nuclide name, keep what TPic's construction gives them. A test that needs energies sets
// them itself.
TPic peakAt(int left, int right, float channel, float rate = 0.0f) {
    TPic p;
    p.leftChannel = static_cast<int16_t>(left);
    p.rightChannel = static_cast<int16_t>(right);
    p.channel = channel;
    p.countRate = rate;
    return p;
}

// Packs a look into the byte form that Notifier::applyAppearance carries. The QByteArray
// constructor used here copies, so the result outlives the local buffer.
QByteArray recordBytes(const Ofor& r) {
    auto b = r.toRecordBytes();
    return QByteArray(reinterpret_cast<const char*>(b.data()), static_cast<qsizetype>(b.size()));
}

// Reads the view's own picture and not the screen, so it also works for a view that was never
// shown.
QRgb pixel(TFrame_view& v, int x, int y) {
    return v.currentImage().pixel(x, y);
}

}  // namespace

// Qt Test runs the private slots in the order declared here, and a slot whose name ends in _data
// feeds its rows to the slot of the same name. QColorDialog's custom colours belong to the whole
// process, so they carry over from one slot to the next.
class TestFrameView : public QObject {
    Q_OBJECT
  private slots:
    // Runs before the first test. The type is registered under its qualified name so that
    // QSignalSpy can store the document pointer of peakListChanged and hand it back through
    // value<TFrameDocument*>().
    void initTestCase() { qRegisterMetaType<zev::TFrameDocument*>("zev::TFrameDocument*"); }
    void canvasOfEverySizeHoldsThePaintersPicture_data();
    void canvasOfEverySizeHoldsThePaintersPicture();
    void inputsAdmitOnlyNumberCharactersAndDriveTheWindow();
    void viewCommandsChangeScaleModeAndWindow();
    void followPeakIsClearedByWindowCommandsOnly();
    void commandStatesOfTheView();
    void leftClickSetsTheMarkerAndTheCurrentPeak();
    void markerMovesReachTheScreen();
    void rightClickLocalizesThePeakUnderTheMarker();
    void arrowKeysMoveTheMarkerAndWrapAtTheLastChannel();
    void scaleAndZoomKeys();
    void manualMarkupAndCancel();
    void currentPeakChangedMovesTheMarker();
    void identificationNamesTheReferencePeak();
    void appearanceRecordFromTheNotifier();
    void appearanceDialogPreviewsAndCancelRestoresThePreDialogLook();
    void appearanceForAllWindows();
    void appearanceSchemes();
    void appearanceForAllWindowsReachesWindowsOpenedLater();
    void appearanceFilesFollowTheStandardIndex();
    void bmpExportWritesASixteenColourBitmap();
    void incrementalRepaintDuringAccumulation();
    void theViewFollowsEveryChangeOfItsDocument();
    void anotherSpectrumIsShownScaledToItsCounts();
    void smoothingCoversTheWholeSpectrum();
    void commentsDialogKeepsTheVoiceCommentBytes();
    void paintedPlotsShowCurveHatchingAndMarker();
    void printFormIsBlackOnWhite();
    void colourChooserOffersTheGreyCustomColours();
};

// Covers both ways from the energy fields to the window: Return typed in a field, and the apply
// commands sent straight to the view. Energies become channels by proportion with the fraction
// dropped, and the field is then rewritten with three decimals.
void TestFrameView::inputsAdmitOnlyNumberCharactersAndDriveTheWindow() {
    for (QChar c : QStringLiteral("0123456789.e- "))
        QVERIFY(TInput::admits(c));
    // Lower-case e is admitted for exponents while the capital E is not, and the comma is refused
    // as a decimal sign.
    for (QChar c : QStringLiteral("aE,+x"))
        QVERIFY(!TInput::admits(c));

    ViewFixture f;
    f.view->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.view.get()));
    TInput* from = f.view->fromInput();
    TInput* to = f.view->toInput();
    QCOMPARE(from->text(), QStringLiteral("0.000"));
    QCOMPARE(to->text(), QStringLiteral("4.000"));

    from->setFocus();
    from->selectAll();
    // Of the six keys a, the comma and x are refused, which leaves "1.0".
    QTest::keyClicks(from, "1a,.x0");
    QCOMPARE(from->text(), QStringLiteral("1.0"));
    QTest::keyClick(from, Qt::Key_Return);
    // Return also gives the focus back to the view, so the arrow keys move the marker again.
    QVERIFY(f.view->hasFocus());
    QCOMPARE(f.attrs().firstChannel, 255);  // 1.0 MeV of 4 MeV over 1023 channels
    QCOMPARE(from->text(), QStringLiteral("1.000"));

    to->setText(QStringLiteral("2.5"));
    f.view->handleCommand(TFrame_view::kApplyInputs, false);
    // 2.5 MeV of 4 MeV over 1023 channels is 639.375, hence channel 639.
    QCOMPARE(f.attrs().lastChannel, 639);

    // Text that is no number reads as 0.0: on a scale starting at 0 MeV both bounds fall on
    // channel 0, and the plot paints its frame without a curve.
    from->setText(QStringLiteral("e-"));
    to->setText(QStringLiteral("-"));
    f.view->handleCommand(TFrame_view::kApplyInputsAlt, false);
    QCOMPARE(f.attrs().firstChannel, 0);
    QCOMPARE(f.attrs().lastChannel, 0);
    // Painting with both bounds on channel 0 has to come through without a curve; the checks after
    // it show that the plot counts as not drawable and that the user got no message.
    f.view->currentImage();
    QVERIFY(!f.plot().drawable());
    QCOMPARE(f.ui.messageCount(), 0);
}

// Runs the commands one after another on a single view, so each expected value builds on the state
// left by the command before it.
void TestFrameView::viewCommandsChangeScaleModeAndWindow() {
    ViewFixture f;
    Graf_Par& a = f.attrs();
    struct Case {
        int id;
        bool ctrl;
        int scaleIndex;
    };
    // The rows are cumulative. A plain command moves the scale index by one and Ctrl moves it by
    // five: 4, then 4 + 5 = 9, then 9 - 1 = 8, then 8 - 5 = 3.
    const Case scale[] = {{cmd::ZoomIn, false, 4},
                          {cmd::ZoomIn, true, 9},
                          {cmd::ZoomOut, false, 8},
                          {cmd::ZoomOut, true, 3}};
    for (const auto& c : scale) {
        QVERIFY(f.view->handleCommand(c.id, c.ctrl));
        QCOMPARE(int(a.scaleIndex), c.scaleIndex);
    }

    f.view->handleCommand(cmd::Logarithm, false);
    QCOMPARE(int(a.logMode), 1);
    f.view->handleCommand(cmd::Logarithm, false);
    QCOMPARE(int(a.logMode), 0);

    const auto& counts = f.record().displayCounts;
    const int top = *std::max_element(counts.begin(), counts.end());
    f.view->handleCommand(cmd::AutoScale, false);
    // These two checks together pin the autoscale to the smallest scale whose full value is
    // strictly above the highest count: the chosen step exceeds it and the step below does not.
    QVERIFY(fullScaleValue(a.scaleIndex) > top);
    QVERIFY(fullScaleValue(a.scaleIndex - 1) <= top);
    f.plot().setMarkerChannel(715);
    // With Ctrl the same rule is applied to the count under the marker, so higher channels may run
    // off the top of the plot.
    f.view->handleCommand(cmd::AutoScale, true);
    QVERIFY(fullScaleValue(a.scaleIndex) > counts[715]);
    QVERIFY(fullScaleValue(a.scaleIndex - 1) <= counts[715]);

    // Compensation lifts the bottom of the count axis to the count under the marker, here channel
    // 715; with Ctrl it goes back to zero.
    f.view->handleCommand(cmd::Compensation, false);
    QCOMPARE(a.countMin, float(counts[715]));
    f.view->handleCommand(cmd::Compensation, true);
    QCOMPARE(a.countMin, 0.0f);

    const std::pair<int, int> modes[] = {{cmd::DrawHistogram, kDrawFilled},
                                         {cmd::DrawPoints, kDrawBars},
                                         {cmd::DrawLine, kDrawLine}};
    for (auto [id, mode] : modes) {
        f.view->handleCommand(id, false);
        QCOMPARE(int(a.drawMode), mode);
    }
    f.view->handleCommand(cmd::Grid, false);
    QCOMPARE(int(a.gridOn), 0);

    f.plot().setLowerByChannel(200);
    f.plot().setUpperByChannel(400);
    f.plot().setMarkerChannel(300);
    // Ctrl with Stretch halves the window around the marker: 200..400 around 300 becomes 250..350.
    // The plain Compress below widens each side by a tenth, 50 channels to 55, which gives
    // 245..355.
    f.view->handleCommand(cmd::Stretch, true);
    QCOMPARE(int(a.firstChannel), 250);
    QCOMPARE(int(a.lastChannel), 350);
    f.view->handleCommand(cmd::Compress, false);
    QCOMPARE(int(a.firstChannel), 245);
    QCOMPARE(int(a.lastChannel), 355);

    // "Весь спектр" with AllSpChNumber beyond the spectrum shows up to its last channel.
    f.allSpChNumber = 5000;
    f.view->handleCommand(cmd::WholeSpectrum, false);
    QCOMPARE(int(a.firstChannel), 0);
    QCOMPARE(int(a.lastChannel), 1023);
    // A limit that lies inside the spectrum is used as it stands, so the whole view can end before
    // the last channel.
    f.allSpChNumber = 511;
    f.view->handleCommand(cmd::WholeSpectrum, false);
    QCOMPARE(int(a.lastChannel), 511);
}

// Unfold fits the window to a peak and sets followPeak, which makes the window go along with later
// peak selections. Commands that change just the look of the plot must leave the flag set, while
// those listed in the loop must clear it.
void TestFrameView::followPeakIsClearedByWindowCommandsOnly() {
    ViewFixture f;
    f.document->peaks.insert(peakAt(160, 178, 169.2f));
    f.plot().setMarkerChannel(150);
    // The marker at 150 lies outside the peak's region 160..178, yet that peak is taken. The
    // window ends one channel past its right bound, at 179, and the marker goes to 169.2 with the
    // fraction dropped.
    f.view->handleCommand(cmd::Unfold, false);
    QCOMPARE(f.plot().followPeak, 1);
    QCOMPARE(int(f.attrs().firstChannel), 160);
    QCOMPARE(int(f.attrs().lastChannel), 179);
    QCOMPARE(f.plot().markerChannel(), 169);
    f.view->handleCommand(cmd::DrawHistogram, false);
    f.view->handleCommand(cmd::Grid, false);
    QCOMPARE(f.plot().followPeak, 1);
    for (int id : {int(cmd::ZoomIn), int(cmd::Compensation), int(cmd::MarkLeft), int(cmd::Stretch),
                   int(cmd::WholeSpectrum)}) {
        // Set again on every pass, because the command of the previous pass has just cleared it;
        // without this the later ids would pass whatever they did.
        f.plot().followPeak = 1;
        f.view->handleCommand(id, false);
        QVERIFY2(f.plot().followPeak == 0, qPrintable(QString::number(id)));
    }
}

// A command has three possible states here: known and enabled, known but disabled, or not the
// view's at all. In the last case commandState() gives an empty result and, for FileLoad,
// handleCommand() returns false, so the caller can tell that the view did not take it.
void TestFrameView::commandStatesOfTheView() {
    ViewFixture f;
    // Asks the view afresh at each use, so the last check sees the effect of the inserted peak.
    auto state = [&](int id) { return f.view->commandState(id); };
    QVERIFY(state(cmd::FileSave) && !state(cmd::FileSave)->enabled);
    QVERIFY(state(cmd::WindowCloseAll) && !state(cmd::WindowCloseAll)->enabled);
    QVERIFY(state(cmd::PeakParameters) && !state(cmd::PeakParameters)->enabled);
    QVERIFY(state(cmd::ZoomIn) && state(cmd::ZoomIn)->enabled);
    QVERIFY(!state(cmd::FileLoad));
    QVERIFY(!state(cmd::FileNew));
    QVERIFY(!f.view->handleCommand(cmd::FileLoad, false));
    f.document->peaks.insert(peakAt(160, 178, 169.2f));
    QVERIFY(state(cmd::PeakParameters)->enabled);
}

// One click has four effects to check: the marker's channel, the current peak, the end of peak
// following and a single peakListChanged signal that names this view and its document.
void TestFrameView::leftClickSetsTheMarkerAndTheCurrentPeak() {
    ViewFixture f;
    f.view->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.view.get()));
    f.document->peaks.insert(peakAt(160, 178, 169.2f));
    f.document->peaks.insert(peakAt(290, 310, 299.0f));
    QSignalSpy spy(&f.notifier, &Notifier::peakListChanged);
    // Several pixels per channel, so the middle of a channel's step picks that channel.
    f.plot().setLowerByChannel(200);
    f.plot().setUpperByChannel(500);
    f.view->invalidatePlot();
    f.view->currentImage();
    // Set by hand so that the click can be seen to clear it.
    f.plot().followPeak = 1;
    QTest::mouseClick(f.view.get(), Qt::LeftButton, {}, QPoint(f.xOf(300), 150));
    QCOMPARE(f.plot().markerChannel(), 300);
    // Channel 300 lies within 290..310, the second peak in the list, hence index 1.
    QCOMPARE(int(f.document->peaks.currentIndex), 1);
    QCOMPARE(f.plot().followPeak, 0);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).value<QWidget*>(), f.view.get());
    QCOMPARE(spy.at(0).at(1).value<TFrameDocument*>(), f.document.get());

    // A degenerate window leaves the marker alone.
    f.attrs().firstChannel = 400;
    f.attrs().lastChannel = 400;
    // The bounds were written straight into the attributes and not through the plot's setters, so
    // the geometry is recomputed here before the click.
    f.plot().computeGeometry();
    QTest::mouseClick(f.view.get(), Qt::LeftButton, {}, QPoint(f.xOf(300) + 200, 150));
    QCOMPARE(f.plot().markerChannel(), 300);
}

// A right click on an empty list marks out the peak around the clicked channel, moves the marker
// to its position, has the host identify it and asks for the peak list to be shown. The click
// falls on 171, two channels off the peak near 169, so the marker must move to the peak found and
// not stay where the mouse was.
void TestFrameView::rightClickLocalizesThePeakUnderTheMarker() {
    ViewFixture f;
    int identified = 0, listShown = 0;
    // The comma operator counts the call and then returns true, which tells the view that the
    // identification succeeded.
    f.host.onIdentify = [&](TFrameDocument&) { return ++identified, true; };
    f.host.onShowPeakList = [&](QWidget*, TFrameDocument&) { ++listShown; };
    f.view->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.view.get()));
    QTest::mouseClick(f.view.get(), Qt::RightButton, {}, QPoint(f.xOf(171), 150));
    TPicList& list = f.document->peaks;
    QCOMPARE(list.count(), 1);
    QVERIFY(list.at(0).leftChannel < 169 && list.at(0).rightChannel > 169);
    QVERIFY(std::abs(list.at(0).channel - 169.0f) < 1.0f);
    QCOMPARE(f.plot().markerChannel(), int(list.at(0).channel));
    QCOMPARE(identified, 1);
    QCOMPARE(listShown, 1);
    QCOMPARE(int(list.currentIndex), 0);
}

// The two ends of the window behave differently: a step right past the last visible channel wraps
// to the first, while a step left stops at the first. With Ctrl the step is ten channels, 151 to
// 161.
void TestFrameView::arrowKeysMoveTheMarkerAndWrapAtTheLastChannel() {
    ViewFixture f;
    f.view->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.view.get()));
    f.view->setFocus();
    f.plot().setLowerByChannel(100);
    f.plot().setUpperByChannel(200);
    f.plot().setMarkerChannel(150);
    QTest::keyClick(f.view.get(), Qt::Key_Right);
    QCOMPARE(f.plot().markerChannel(), 151);
    QTest::keyClick(f.view.get(), Qt::Key_Right, Qt::ControlModifier);
    QCOMPARE(f.plot().markerChannel(), 161);
    f.plot().setMarkerChannel(200);
    QTest::keyClick(f.view.get(), Qt::Key_Right);
    QCOMPARE(f.plot().markerChannel(), 100);  // past the last channel: back to the first
    QTest::keyClick(f.view.get(), Qt::Key_Left);
    QCOMPARE(f.plot().markerChannel(), 100);  // the first channel holds it
    QTest::keyClick(f.view.get(), Qt::Key_Left, Qt::ControlModifier);
    QCOMPARE(f.plot().markerChannel(), 100);
    // A marker outside the window goes to the first channel before the key acts.
    f.plot().setMarkerChannel(500);
    QTest::keyClick(f.view.get(), Qt::Key_Right);
    // The key still takes its own step after the marker is brought back: 500 becomes 100, then
    // 101.
    QCOMPARE(f.plot().markerChannel(), 101);
}

// Up and Down work on the count scale, while the plus and minus of the numeric keypad zoom the
// channel window around the marker.
void TestFrameView::scaleAndZoomKeys() {
    ViewFixture f;
    f.view->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.view.get()));
    f.view->setFocus();
    Graf_Par& a = f.attrs();
    QTest::keyClick(f.view.get(), Qt::Key_Down);
    QCOMPARE(int(a.scaleIndex), 4);
    QTest::keyClick(f.view.get(), Qt::Key_Up, Qt::ControlModifier);
    // Ctrl steps by five in the command test above; a step of that size from index 4 would reach
    // -1, so the index is held at 0.
    QCOMPARE(int(a.scaleIndex), 0);
    f.plot().setMarkerChannel(512);
    QTest::keyClick(f.view.get(), Qt::Key_Plus, Qt::KeypadModifier);
    // The zoom leaves two thirds of the window around the marker: 1023 channels become 682, that
    // is 341 on each side of 512, or 171..853.
    QCOMPARE(int(a.firstChannel), 512 - 341);
    QCOMPARE(int(a.lastChannel), 512 + 341);
    QTest::keyClick(f.view.get(), Qt::Key_Plus);  // not the grey plus
    QCOMPARE(int(a.lastChannel), 512 + 341);
    QTest::keyClick(f.view.get(), Qt::Key_Minus, Qt::KeypadModifier);
    QCOMPARE(int(a.firstChannel), 0);
}

// Marking a peak by hand takes two commands. MarkLeft stores the marker's channel in leftMark, and
// MarkRight takes that and the marker as the peak's bounds and puts leftMark back to 0, the value
// that stands for no left bound yet.
void TestFrameView::manualMarkupAndCancel() {
    ViewFixture f;
    TPicList& list = f.document->peaks;
    QSignalSpy spy(&f.notifier, &Notifier::peakListChanged);

    f.ui.expectMessage();
    f.view->handleCommand(cmd::MarkRight, false);
    QCOMPARE(f.ui.messageCount(), 1);
    QCOMPARE(f.ui.messages()[0].text, std::string("Отметьте сперва левую границу!"));
    QCOMPARE(f.ui.messages()[0].caption, std::string("Разметка спектра"));

    f.plot().setMarkerChannel(150);
    f.view->handleCommand(cmd::MarkLeft, false);
    QCOMPARE(int(list.leftMark), 150);
    f.plot().setMarkerChannel(190);
    f.view->handleCommand(cmd::MarkRight, false);
    QCOMPARE(int(list.leftMark), 0);
    QCOMPARE(list.count(), 1);
    QCOMPARE(int(list.at(0).leftChannel), 150);
    QCOMPARE(int(list.at(0).rightChannel), 190);
    // The marker leaves the right bound and goes to the position computed for the new peak, with
    // one channel of tolerance.
    QVERIFY(std::abs(f.plot().markerChannel() - 169) <= 1);

    // A right bound below the left mark gives no peak and a beep.
    f.plot().setMarkerChannel(330);
    f.view->handleCommand(cmd::MarkLeft, false);
    f.plot().setMarkerChannel(300);
    f.view->handleCommand(cmd::MarkRight, false);
    QCOMPARE(list.count(), 1);
    QCOMPARE(f.ui.calls().back().kind, zev::test::RecordedCall::Beep);

    list.insert(peakAt(290, 310, 299.0f));
    list.insert(peakAt(700, 730, 715.0f));
    // Drops the signals sent by the markup above, so the counts below belong to the two cancel
    // commands alone.
    spy.clear();
    f.plot().setMarkerChannel(305);
    // The list now holds 150..190, 290..310 and 700..730. With the marker at 305 the middle one
    // goes, so the peak starting at 700 moves up to index 1, and the current index is 0.
    f.view->handleCommand(cmd::CancelMark, false);
    QCOMPARE(list.count(), 2);
    QCOMPARE(int(list.at(1).leftChannel), 700);
    QCOMPARE(int(list.currentIndex), 0);
    QCOMPARE(spy.count(), 1);
    f.view->handleCommand(cmd::CancelAllMarks, false);
    QCOMPARE(list.count(), 0);
    QCOMPARE(spy.count(), 2);
}

// The signal carries a peak index and a document, and every view on the notifier receives it. The
// view must therefore compare the document with its own before it moves its marker.
void TestFrameView::currentPeakChangedMovesTheMarker() {
    ViewFixture f;
    TPicList& list = f.document->peaks;
    list.insert(peakAt(160, 178, 169.2f));
    list.insert(peakAt(700, 730, 715.6f));
    for (int i = 0; i < list.count(); ++i) {
        // peakAt() sets channels but no energies, so the energy bounds are filled in from the
        // record's table to agree with the channels.
        list.at(i).leftEnergy = float(f.record().energyTable[list.at(i).leftChannel]);
        list.at(i).rightEnergy = float(f.record().energyTable[list.at(i).rightChannel]);
    }
    ViewFixture other;
    other.document->peaks.insert(peakAt(10, 20, 15.0f));
    f.plot().setMarkerChannel(50);
    // Sent through this view's notifier but with another document, so the marker has to stay at
    // 50.
    emit f.notifier.currentPeakChanged(0, other.document.get());
    QCOMPARE(f.plot().markerChannel(), 50);

    emit f.notifier.currentPeakChanged(1, f.document.get());
    QCOMPARE(f.plot().markerChannel(), 715);

    // A peak outside the visible window brings back the whole spectrum first.
    f.plot().setLowerByChannel(100);
    f.plot().setUpperByChannel(300);
    // kMoveMarkerToCurrent is passed in place of an index and makes the view use the list's own
    // currentIndex, which therefore has to be set before the signal is sent.
    list.currentIndex = 1;
    emit f.notifier.currentPeakChanged(Notifier::kMoveMarkerToCurrent, f.document.get());
    QCOMPARE(int(f.attrs().firstChannel), 0);
    QCOMPARE(int(f.attrs().lastChannel), 1023);
    QCOMPARE(f.plot().markerChannel(), 715);

    // After "Развернуть" the window follows the selected peak; an index beyond the list is
    // taken as the last peak.
    f.view->handleCommand(cmd::Unfold, false);
    // The list has two peaks, so index 7 is read as 1. The window becomes 700..731, again one
    // channel past the right bound of 730.
    emit f.notifier.currentPeakChanged(7, f.document.get());
    QCOMPARE(int(f.attrs().firstChannel), 700);
    QCOMPARE(int(f.attrs().lastChannel), 731);
    emit f.notifier.currentPeakChanged(0, f.document.get());
    QCOMPARE(int(f.attrs().firstChannel), 160);
}

// The command goes through three stages here: no peaks gives a message, peaks without a host
// callback do nothing, and peaks with the callback are identified and listed.
void TestFrameView::identificationNamesTheReferencePeak() {
    ViewFixture f;
    TPicList& list = f.document->peaks;
    f.ui.expectMessage();
    f.view->handleCommand(cmd::Identification, false);
    QCOMPARE(f.ui.messages().at(0).text, std::string("Нет пиков для идентификации"));
    QCOMPARE(f.ui.messages().at(0).caption, std::string("Идентификация"));

    int listShown = 0;
    f.host.onShowPeakList = [&](QWidget*, TFrameDocument&) { ++listShown; };
    list.insert(peakAt(160, 178, 169.2f, 120.0f));
    list.insert(peakAt(700, 730, 715.6f, 45.0f));
    // Without the identification settings nothing happens.
    f.view->handleCommand(cmd::Identification, false);
    QCOMPARE(listShown, 0);

    int identified = 0;
    f.host.onIdentify = [&](TFrameDocument&) { return ++identified, true; };
    f.view->handleCommand(cmd::Identification, false);
    QCOMPARE(identified, 1);
    QCOMPARE(listShown, 1);
    // The name goes to the peak at channel 715.6 although its count rate of 45 is below the 120 of
    // the first, so the highest rate is not what selects it.
    QCOMPARE(std::string(list.at(1).nuclideName()), std::string("репер"));

    // The search command is the host's whole command (it identifies too): the view adds no
    // identification pass of its own, and shows the list.
    list.removeNearestOrAll(0);
    // Stands in for the host's search by running the peak engine straight on the document's record
    // and list. It leaves onIdentify uncalled, so a count above 1 afterwards could come only from
    // the view.
    f.host.onPeakSearch = [&](TFrameDocument& d) {
        Pic_qel engine(*d.getRecord(), d.peaks, f.peakEnv);
        engine.search();
    };
    f.view->handleCommand(cmd::PeakSearch, false);
    QVERIFY(list.count() >= 3);
    QCOMPARE(identified, 1);
    QVERIFY(listShown >= 2);
    // The search runs under a wait cursor, which must be gone once the command returns.
    QVERIFY(!f.ui.waitCursor);
}

// A look arrives as raw bytes with the window it is meant for. The view has to check both the
// address and the contents before it applies anything.
void TestFrameView::appearanceRecordFromTheNotifier() {
    ViewFixture f;
    Ofor look = f.attrs().appearance;
    look.backgroundColour = rgbColour(10, 20, 30);
    // A null target addresses every window that listens to the notifier.
    emit f.notifier.applyAppearance(nullptr, recordBytes(look));
    QCOMPARE(f.attrs().appearance.backgroundColour, rgbColour(10, 20, 30));
    QCOMPARE(pixel(*f.view, 2, 2), qRgb(10, 20, 30));

    ViewFixture other;
    look.backgroundColour = rgbColour(1, 2, 3);
    // Addressed to another window, so this view keeps the colour from the first signal.
    emit f.notifier.applyAppearance(other.view.get(), recordBytes(look));
    QCOMPARE(f.attrs().appearance.backgroundColour, rgbColour(10, 20, 30));

    QByteArray bad = recordBytes(look);
    // One byte short of a full record: the length alone is reason to refuse it.
    bad.chop(1);
    QVERIFY(!f.view->appearance().applyRecord(bad));
    Ofor wide = look;
    wide.curveWidth = 500;
    // This record has the right length but a curve width out of range, and it is refused as a
    // whole; the width stays 1.
    QVERIFY(!f.view->appearance().applyRecord(recordBytes(wide)));
    QCOMPARE(f.attrs().appearance.curveWidth, int16_t(1));
}

// The dialog shows each change in the window at once, so cancelling has to undo it. Three looks
// are kept apart to show where the undo comes from: red in the file, dark blue in the window when
// the dialog opens, and the colour chosen in the dialog. Dark blue must come back, and the file
// must stay red.
void TestFrameView::appearanceDialogPreviewsAndCancelRestoresThePreDialogLook() {
    const auto dir = zev::test::scratchDir("cancel");
    Ofor inFile;
    inFile.backgroundColour = rgbColour(200, 0, 0);
    QVERIFY(writeAppearanceFile(dir / "Sig.ofo", inFile));
    ViewFixture f(1024, kBufSignal, dir);
    QCOMPARE(f.attrs().appearance.backgroundColour, rgbColour(200, 0, 0));
    // The window's look differs from its file when the dialog opens.
    Ofor before = f.attrs().appearance;
    before.backgroundColour = rgbColour(0, 0, 90);
    f.view->appearance().apply(before);

    const Ofor peakBefore = f.attrs().appearance;
    std::vector<uint32_t> previewed;
    whenShown<TOform>([&](TOform* d) {
        // Replaces the colour chooser so that no second modal dialog opens. In these colour values
        // red is the lowest byte, so 0x00123456 has red 0x56, green 0x34 and blue 0x12.
        d->chooseColour = [](uint32_t, QWidget*) { return std::optional<uint32_t>(0x00123456); };
        d->findChild<QPushButton*>("button107")->click();
        previewed.push_back(f.attrs().appearance.backgroundColour);
        d->findChild<QSpinBox*>("spin102")->setValue(4);
        // The width is stored as uint32_t so that colour and width fit in one vector and are
        // compared together after the dialog has closed.
        previewed.push_back(static_cast<uint32_t>(f.attrs().appearance.curveWidth));
        d->findChild<QPushButton*>("button110")->click();
    });
    f.view->handleCommand(cmd::Appearance, false);
    QCOMPARE(previewed, (std::vector<uint32_t>{0x00123456u, 4u}));
    QCOMPARE(f.attrs().appearance.backgroundColour, rgbColour(0, 0, 90));
    QCOMPARE(f.attrs().appearance.curveWidth, int16_t(1));
    QCOMPARE(f.attrs().appearance.peakColour, peakBefore.peakColour);
    // Neither apply() nor the cancelled dialog has touched the file while the window is open.
    QCOMPARE(readAppearanceFile(dir / "Sig.ofo")->backgroundColour, rgbColour(200, 0, 0));

    whenShown<TOform>([&](TOform* d) {
        d->chooseColour = [](uint32_t, QWidget*) { return std::optional<uint32_t>(0x00ABCDEF); };
        d->findChild<QPushButton*>("button104")->click();
        d->findChild<QSpinBox*>("spin101")->setValue(3);
        // This button keeps the look for the one window, so applyToAll must be 0 afterwards;
        // button109 in the tests below is the one that reaches other windows.
        d->findChild<QPushButton*>("button108")->click();
    });
    f.view->handleCommand(cmd::Appearance, false);
    QCOMPARE(f.attrs().appearance.curveColour, 0x00ABCDEFu);
    QCOMPARE(f.attrs().appearance.gridWidth, int16_t(3));
    QCOMPARE(f.attrs().appearance.applyToAll, int16_t(0));
}

void TestFrameView::appearanceForAllWindows() {
    ViewFixture f;
    ViewFixture second;
    second.view.reset();  // a view of `second`'s document that listens to f's notifier instead
    // Built on f's context, so both views listen to the same notifier, which is how the accepted
    // look gets from one to the other.
    auto* otherView = new TFrame_view(*second.document, kBufNone, f.context);
    whenShown<TOform>([](TOform* d) {
        d->findChild<QSpinBox*>("spin103")->setValue(5);
        d->findChild<QPushButton*>("button109")->click();
    });
    f.view->handleCommand(cmd::Appearance, false);
    QCOMPARE(f.attrs().appearance.markerWidth, int16_t(5));
    QCOMPARE(otherView->plot()->attributes().appearance.markerWidth, int16_t(5));
    // Deleted by hand before the fixtures go, because the view refers to second's document and f's
    // context.
    delete otherView;
}

void TestFrameView::appearanceForAllWindowsReachesWindowsOpenedLater() {
    ViewFixture f;
    std::optional<Ofor> forNew;
    // The context holds just a pointer to this slot, so the slot must outlive the views that use
    // it. It stays empty until a look is applied to all windows.
    f.context.appearanceForNewWindows = &forNew;
    whenShown<TOform>([](TOform* d) {
        d->findChild<QPushButton*>("classicScheme")->click();
        d->findChild<QPushButton*>("button109")->click();
    });
    f.view->handleCommand(cmd::Appearance, false);
    QVERIFY(forNew);
    ViewFixture second;
    auto later = std::make_unique<TFrame_view>(*second.document, kBufNone, f.context);
    QCOMPARE(later->plot()->attributes().appearance.gridColour, 0u);
    // The new window takes over the colours but not the applyToAll flag, which belongs to the
    // dialog's answer and not to the look.
    QCOMPARE(later->plot()->attributes().appearance.applyToAll, int16_t(0));
    // "Установить" alone is this window's business only.
    whenShown<TOform>([](TOform* d) {
        d->findChild<QPushButton*>("readableScheme")->click();
        d->findChild<QPushButton*>("button108")->click();
    });
    f.view->handleCommand(cmd::Appearance, false);
    // Still the black grid of the classic scheme: a look accepted for one window must not replace
    // the one kept for new windows.
    QCOMPARE(forNew->gridColour, 0u);
}

void TestFrameView::appearanceSchemes() {
    // A window without an appearance file is readable; the earlier scheme is one click away.
    ViewFixture f;
    const Ofor start = f.attrs().appearance;
    QVERIFY(contrastRatio(start.gridColour, start.backgroundColour) >= 4.5);
    std::vector<uint32_t> previewed;
    whenShown<TOform>([&](TOform* d) {
        d->findChild<QPushButton*>("classicScheme")->click();
        previewed.push_back(f.attrs().appearance.gridColour);
        d->findChild<QPushButton*>("readableScheme")->click();
        previewed.push_back(f.attrs().appearance.gridColour);
        // The last scheme clicked is the one accepted, so the classic grid must remain after the
        // dialog closes.
        d->findChild<QPushButton*>("classicScheme")->click();
        d->findChild<QPushButton*>("button108")->click();
    });
    f.view->handleCommand(cmd::Appearance, false);
    // The second value equals the grid colour the window started with, which shows that a window
    // without a file already uses the readable scheme.
    QCOMPARE(previewed, (std::vector<uint32_t>{0u, start.gridColour}));
    QCOMPARE(f.attrs().appearance.gridColour, 0u);
    QCOMPARE(f.attrs().appearance.peakColour, start.peakColour);
}

// The standard buffer index given to the view decides which file holds its look, and the window
// title has no part in it. The inner block matters: the file is read after both views have been
// destroyed, since apply() alone does not write it.
void TestFrameView::appearanceFilesFollowTheStandardIndex() {
    const auto dir = zev::test::scratchDir("files");
    {
        ViewFixture sig(1024, kBufSignal, dir);
        Ofor look = sig.attrs().appearance;
        look.gridColour = rgbColour(9, 9, 9);
        sig.view->appearance().apply(look);
        // A user window whose title names a standard buffer keeps away from its file.
        ViewFixture user(1024, kBufNone, dir);
        user.document->setTitle("Сигнал1.QEL - ");
        look.gridColour = rgbColour(7, 7, 7);
        user.view->appearance().apply(look);
        // With no buffer index there is no file name, so the 7, 7, 7 grid is stored nowhere and
        // Sig.ofo keeps 9, 9, 9.
        QVERIFY(user.view->appearance().file().empty());
    }
    QCOMPARE(std::filesystem::file_size(dir / "Sig.ofo"), 26u);
    QCOMPARE(readAppearanceFile(dir / "Sig.ofo")->gridColour, rgbColour(9, 9, 9));
    QVERIFY(!std::filesystem::exists(dir / "Fon.ofo"));

    // A malformed file is not applied.
    std::string wide(reinterpret_cast<const char*>(Ofor{}.toFileBytes().data()), 26);
    wide[24] = 50;
    std::ofstream(dir / "Fon.ofo", std::ios::binary) << wide;
    ViewFixture fon(1024, kBufFon, dir);
    // The file has the right size and one altered byte, and nothing of it is taken over: the look
    // equals a default Ofor in every compared field.
    QCOMPARE(fon.attrs().appearance, Ofor{});
}

// The exporter reports through a bool pointer in the signal. The flag is preset to the opposite of
// the expected result in both cases, so a handler that never writes it cannot pass.
void TestFrameView::bmpExportWritesASixteenColourBitmap() {
    const auto dir = zev::test::scratchDir("bmp");
    ViewFixture f;
    const QString path = QString::fromStdString((dir / "plot.bmp").string());
    bool ok = false;
    emit f.notifier.paintPlotToBmp(f.view.get(), path, &ok);
    QVERIFY(ok);
    QImage image(path);
    QCOMPARE(image.size(), f.view->size());
    QVERIFY(image.colorCount() <= 16 || image.depth() <= 8);
    QCOMPARE(QColor(image.pixel(1, 1)), QColor(0, 0, 128));

    f.ui.expectMessage();
    ok = true;
    // The directories in this path do not exist, so the file cannot be opened; the user must get a
    // message as well as the false result.
    emit f.notifier.paintPlotToBmp(
        f.view.get(), QString::fromStdString((dir / "no/such/dir/x.bmp").string()), &ok);
    QVERIFY(!ok);
    QCOMPARE(f.ui.messages().at(0).text, std::string("Ошибка записи BMP - файла"));
    QCOMPARE(f.ui.messages().at(0).icon, Icon::Exclamation);
}

// Repaint is the command used while counts are coming in. It switches to filled drawing, paints
// over the existing picture through fastRedraw, leaves that flag at 0 again and marks the document
// as changed.
void TestFrameView::incrementalRepaintDuringAccumulation() {
    ViewFixture f;
    f.view->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.view.get()));
    f.view->currentImage();
    // Cleared first, so that the check below shows the flag was set by Repaint.
    f.document->setDirty(false);
    f.view->handleCommand(cmd::Repaint, false);
    QCOMPARE(int(f.attrs().drawMode), int(kDrawFilled));
    QCOMPARE(int(f.attrs().fastRedraw), 0);
    QVERIFY(f.document->isDirty());

    // The record shrinks under the view (the driver switched to 512 channels) and the next
    // incremental repaint comes before any rebuild.
    QVERIFY(f.record().resize(512));
    f.view->handleCommand(cmd::Repaint, false);
    // The window still ended at 1023 when the record was cut to 512 channels. The bound has to be
    // pulled back to 511 before counts are read, or the paint would index past the end of the
    // record.
    QCOMPARE(int(f.attrs().lastChannel), 511);
    f.view->invalidatePlot();
    f.view->currentImage();
}

// Whatever changed under the document, the window then shows what a window opened afresh on it
// shows: no old curve, hatching, readout or axis stays behind.
void TestFrameView::theViewFollowsEveryChangeOfItsDocument() {
    // Each case alters the data and then calls the document's matching notification, which is the
    // view's cue to repaint. Its name labels a failed comparison.
    struct Case {
        const char* name;
        std::function<void(ViewFixture&)> change;
    };
    const Case cases[] = {
        {"counts cleared",
         [](ViewFixture& f) {
             std::fill(f.record().displayCounts.begin(), f.record().displayCounts.end(), 0);
             f.document->countsChanged();
         }},
        {"scale rebuilt",
         [](ViewFixture& f) {
             Repers points;
             points.insert(0.0f, 0.0f);
             // The scale now ends at 2 MeV instead of 4, so the axis and the readout have to
             // change while the counts stay the same.
             points.insert(1023.0f, 2.0f);
             f.record().rebuild(points, 0);
             f.document->scaleChanged();
         }},
        {"peaks emptied",
         [](ViewFixture& f) {
             f.document->peaks.clear();
             f.document->peaksChanged();
         }},
    };
    for (const Case& k : cases) {
        ViewFixture f;
        f.view->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.view.get()));
        {
            // A search beforehand puts hatched peaks into the picture, so there is something that
            // could wrongly stay behind.
            Pic_qel engine(f.record(), f.document->peaks, f.peakEnv);
            engine.search();
        }
        f.document->peaksChanged();
        QVERIFY(!f.document->peaks.empty());
        const QImage before = f.view->currentImage();
        k.change(f);
        TFrame_view fresh(*f.document, 4, f.context);
        // The count scale is the window's own choice, not the document's.
        fresh.plot()->attributes().scaleIndex = f.attrs().scaleIndex;
        fresh.resize(f.view->size());
        fresh.show();
        QVERIFY(QTest::qWaitForWindowExposed(&fresh));
        QVERIFY2(f.view->currentImage() == fresh.currentImage(), k.name);
        // Guards against an empty success: if the change had no visible effect, the comparison
        // with the fresh window would hold even for a view that ignored it.
        QVERIFY2(f.view->currentImage() != before, k.name);
    }
}

// A spectrum copied in or read from a file is shown scaled to its own counts, as the autoscale
// command would show it, whichever way it came.
void TestFrameView::anotherSpectrumIsShownScaledToItsCounts() {
    ViewFixture f;
    TFrameDocument other(f.env);
    QVERIFY(other.open());
    for (int32_t& c : other.getRecord()->displayCounts)
        c = 150000;
    f.document->copyFrom(other);
    // Read before the autoscale command runs, so equality shows that copying had already chosen
    // the same scale.
    const int copied = f.attrs().scaleIndex;
    f.view->handleCommand(cmd::AutoScale, false);
    QCOMPARE(copied, int(f.attrs().scaleIndex));
    // The counts are all 150000, and the first full scale above that is 200000.
    QCOMPARE(fullScaleValue(copied), 200000.0);

    // A window opened on a document that already holds the spectrum (Open, a dropped file).
    TFrame_view opened(other, 4, f.context);
    QCOMPARE(int(opened.plot()->attributes().scaleIndex), copied);
}

void TestFrameView::smoothingCoversTheWholeSpectrum() {
    for (int n : {512, 2048}) {
        ViewFixture f(n);
        auto& counts = f.record().displayCounts;
        // The spike sits at 472 for 512 channels and at 2008 for 2048.
        const int spike = n - 40;  // beyond channel 1024 for 2048, near the end for 512
        counts[spike] = 100000;
        f.view->handleCommand(cmd::SmoothGraph, false);
        QVERIFY2(counts[spike] < 100000, qPrintable(QString::number(n)));
        // Part of the spike must have spread to its neighbour, while ten channels away the count
        // is still lower; a spike that was merely cut down would fail here.
        QVERIFY(counts[spike + 1] > counts[spike + 10]);
    }
}

// The description field is shared. The comment text may take 901 bytes, byte 901 stays zero to end
// it, and the name of the voice recording starts at byte 902. A long text must be cut so that it
// never reaches the name.
void TestFrameView::commentsDialogKeepsTheVoiceCommentBytes() {
    ViewFixture f;
    Frame_qel& r = f.record();
    // Nine bytes: the eight characters of the name and its terminating zero.
    std::memcpy(r.description.data() + 902, "NOTE.WAV", 9);
    QString massShown;
    bool playEnabled = false;
    whenShown<ADInfo1>([&](ADInfo1* d) {
        massShown = d->findChild<QLineEdit*>("field210")->text();
        playEnabled = d->findChild<QPushButton*>("button107")->isEnabled();
        // 1200 characters at one byte each exceed the room by 299, so the stored comment must come
        // out at exactly 901 bytes.
        d->editor()->setPlainText(QString(1200, QChar(0x0436)));  // "ж", one byte each stored
        d->findChild<QPushButton*>("button103")->click();
    });
    f.document->setDirty(false);
    f.view->handleCommand(cmd::Comments, false);
    QCOMPARE(massShown, QString::fromUtf8("не указана"));
    QVERIFY(playEnabled);
    QCOMPARE(r.commentBytes().size(), size_t(901));
    QCOMPARE(r.description[901], '\0');
    QCOMPARE(std::string(r.description.data() + 902), std::string("NOTE.WAV"));
    QVERIFY(f.document->isDirty());

    whenShown<ADInfo1>([](ADInfo1* d) {
        d->editor()->setPlainText(QStringLiteral("changed"));
        d->findChild<QPushButton*>("button104")->click();
    });
    f.view->handleCommand(cmd::Comments, false);
    // The second dialog was cancelled, so the 901 bytes stand and the seven-letter text is
    // dropped.
    QCOMPARE(r.commentBytes().size(), size_t(901));
}

void TestFrameView::paintedPlotsShowCurveHatchingAndMarker() {
    // Also leaves screenshots in the build tree for a look by eye.
    const auto dir = zev::test::scratchDir("shots");
    ViewFixture f;
    f.view->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.view.get()));
    {
        Pic_qel engine(f.record(), f.document->peaks, f.peakEnv);
        engine.search();
    }
    QVERIFY(f.document->peaks.count() >= 3);
    // Returns the grabbed picture for pixel checks as well as saving it. A file that cannot be
    // written gives a warning and not a failure, since the checks use the picture in memory.
    auto save = [&](const char* name) {
        QImage shot = f.view->grab().toImage();
        if (!shot.save(QString::fromStdString((dir / name).string())))
            qWarning("screenshot %s not written", name);
        return shot;
    };
    f.view->handleCommand(cmd::AutoScale, false);
    f.view->moveMarkerTo(169);
    QImage linear = save("linear_peaks.png");

    f.view->handleCommand(cmd::Logarithm, false);
    QImage log = save("log_peaks.png");
    // Hatching inside the first peak's region, background above the curve.
    const TPic& first = f.document->peaks.at(0);
    int hatched = 0;
    // Starts one channel inside each bound, so that the edges of the peak's region do not affect
    // the count.
    for (int c = first.leftChannel + 1; c < first.rightChannel; ++c) {
        const int x = f.xOf(c);
        for (int y = f.plot().plotRect().top; y < f.plot().plotRect().bottom; ++y)
            if (log.pixel(x, y) == qRgb(0, 255, 0)) ++hatched;
    }
    QVERIFY(hatched > 20);
    // Three pixels in from the top right corner, clear of the frame and above the curve, the plain
    // background must show.
    QCOMPARE(log.pixel(f.plot().plotRect().right - 3, f.plot().plotRect().top + 3),
             qRgb(0, 0, 128));
    // The marker line: white drawn with exclusive-or over the navy background.
    QCOMPARE(log.pixel(f.xOf(169), 3), qRgb(255, 255, 127));

    f.view->handleCommand(cmd::Logarithm, false);
    f.plot().setLowerByChannel(260);
    f.plot().setUpperByChannel(380);
    f.view->invalidatePlot();
    f.view->moveMarkerTo(299);
    save("zoomed_marker.png");
    f.view->handleCommand(cmd::DrawHistogram, false);
    f.document->peaks.removeNearestOrAll(0);
    f.view->handleCommand(cmd::WholeSpectrum, false);
    save("filled.png");
    QVERIFY(std::filesystem::file_size(dir / "filled.png") > 1000);
}

// The view's canvas, small or of a maximised window's size (laid out in memory of its own),
// against the painter's picture on an image of Qt's own: first painted, after marker moves
// and after a resize.
void TestFrameView::canvasOfEverySizeHoldsThePaintersPicture_data() {
    // The rows change the size in both directions, small to large and large to small, so the
    // canvas has to be replaced by one of the other kind and not just grow.
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QSize>("resized");
    QTest::newRow("small") << QSize(900, 420) << QSize(1880, 923);
    // At four bytes a pixel, 1024 by 512 is exactly 2097152 bytes. The resize to 1025 columns
    // takes the canvas just past that, so both sides of the limit are covered.
    QTest::newRow("two megabytes") << QSize(1024, 512) << QSize(1025, 512);
    QTest::newRow("maximised") << QSize(1880, 923) << QSize(640, 400);
}

void TestFrameView::canvasOfEverySizeHoldsThePaintersPicture() {
    QFETCH(QSize, size);
    QFETCH(QSize, resized);
    ViewFixture f;
    f.view->resize(size);
    f.view->handleCommand(cmd::AutoScale, false);
    // Paints the whole plot anew on a separate image with the view's own fonts. It reads the
    // view's size and state at the time of the call, so it has to be called again after each
    // change.
    auto reference = [&f] {
        QImage image(f.view->size(), QImage::Format_RGB32);
        image.fill(toQColor(f.attrs().appearance.backgroundColour));
        QPainter p(&image);
        PlotPainter::paint(p, f.plot(), f.view->fonts());
        return image;
    };
    QImage shown = f.view->currentImage();
    QCOMPARE(shown.size(), size);
    QCOMPARE(shown, reference());
    // Three moves are made before the picture is read, so the lines at 169 and 400 must have been
    // removed without a full repaint being asked for in between.
    for (int channel : {169, 400, 12})
        f.view->moveMarkerTo(channel);
    shown = f.view->currentImage();
    QCOMPARE(shown, reference());
    f.view->resize(resized);
    shown = f.view->currentImage();
    QCOMPARE(shown.size(), resized);
    QCOMPARE(shown, reference());
}

void TestFrameView::markerMovesReachTheScreen() {
    // The window copies only what a marker move changed; what is on the screen must still be
    // the whole picture, old lines gone and the readout current.
    ViewFixture f;
    f.view->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.view.get()));
    f.view->handleCommand(cmd::AutoScale, false);
    // Brings the autoscaled picture to the screen first, so that the marker moves start from a
    // complete one.
    QCoreApplication::processEvents();
    // The list has neighbours, 169 and 170, where the old and new lines touch, as well as long
    // jumps. Events are processed after each move, so every partial update reaches the screen
    // separately and is not merged with the next.
    for (int channel : {169, 170, 400, 12, 1000, 399}) {
        f.view->moveMarkerTo(channel);
        QCoreApplication::processEvents();
    }
    // Grabs what the window system really shows and converts it to the format of the view's
    // picture, so that pixel values can be compared directly.
    const QImage screen = f.view->screen()
                              ->grabWindow(f.view->winId())
                              .toImage()
                              .convertToFormat(QImage::Format_RGB32);
    const QImage picture = f.view->currentImage();
    QCOMPARE(screen.size(), picture.size());
    // The two energy inputs are child windows over the picture.
    const QRegion inputs =
        QRegion(f.view->fromInput()->geometry()) + QRegion(f.view->toInput()->geometry());
    int differing = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (!inputs.contains(QPoint(x, y)) && screen.pixel(x, y) != picture.pixel(x, y))
                ++differing;
    QCOMPARE(differing, 0);
    // The marker is drawn with exclusive-or of white: 0 becomes 255 and 128 becomes 127, which
    // turns navy (0, 0, 128) into (255, 255, 127). The column of channel 169 must be plain navy
    // again.
    QCOMPARE(picture.pixel(f.xOf(399), 3), qRgb(255, 255, 127));
    QCOMPARE(picture.pixel(f.xOf(169), 3), qRgb(0, 0, 128));
}

void TestFrameView::printFormIsBlackOnWhite() {
    ViewFixture f;
    f.view->handleCommand(cmd::AutoScale, false);
    f.plot().setMarkerChannel(400);
    const Ofor shown = f.attrs().appearance;
    QImage page(QSize(1200, 600), QImage::Format_RGB32);
    // Red is not a shade of grey, so any spot the print form leaves unpainted is counted as
    // coloured below.
    page.fill(Qt::red);
    {
        QPainter p(&page);
        // The painter's block ends before the page is read or saved, so that drawing on the image
        // is finished by then.
        f.view->renderPlot(p, page.size(), true);
    }
    page.save(QString::fromStdString((zev::test::scratchDir("print") / "print.png").string()));
    QCOMPARE(page.pixel(1, 1), qRgb(255, 255, 255));
    int black = 0, coloured = 0;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x) {
            const QColor c(page.pixel(x, y));
            if (c == Qt::black) ++black;
            // A difference of up to 8 between the colour components still counts as grey.
            if (std::abs(c.red() - c.green()) > 8 || std::abs(c.green() - c.blue()) > 8) ++coloured;
        }
    QVERIFY(black > 2000);
    QCOMPARE(coloured, 0);  // nothing of the screen colours (or the red under it) remains
    // The black and white look was used for this rendering alone; the window's own colours are the
    // same afterwards.
    QCOMPARE(f.attrs().appearance, shown);
}

// The chooser fills QColorDialog's custom colours on its first use and not again, which is why the
// three parts of this test must run in this order.
void TestFrameView::colourChooserOffersTheGreyCustomColours() {
    whenShown<QColorDialog>([](QColorDialog* d) { d->reject(); });
    // A rejected dialog gives an empty result, which is distinct from black, whose value is 0.
    QVERIFY(!TOform::standardColourChooser(rgbColour(1, 2, 3), nullptr));
    QCOMPARE(QColorDialog::customColor(0), QColor(1, 1, 1));
    // The greys checked here rise by 16 per place: 8 * 16 is 0x80 and 15 * 16 is 0xF0. Place 0 has
    // 1 instead of 0.
    QCOMPARE(QColorDialog::customColor(8), QColor(0x80, 0x80, 0x80));
    QCOMPARE(QColorDialog::customColor(15), QColor(0xF0, 0xF0, 0xF0));
    // The set stays for the run: a colour the user changed is not reset.
    QColorDialog::setCustomColor(3, Qt::red);
    whenShown<QColorDialog>([](QColorDialog* d) {
        d->setCurrentColor(QColor(10, 20, 30));
        d->accept();
    });
    // Red 10 is the lowest byte, green 20 the next and blue 30 the third: 0x0A, 0x14 and 0x1E make
    // 0x001E140A.
    QCOMPARE(TOform::standardColourChooser(0, nullptr), std::optional<uint32_t>(0x001E140Au));
    QCOMPARE(QColorDialog::customColor(3), QColor(Qt::red));

    // Screenshots of the two dialogs, for a look by eye.
    const auto dir = zev::test::scratchDir("dialogs");
    ViewFixture f;
    TOform form(f.attrs().appearance, {}, nullptr);
    form.show();
    form.grab().save(QString::fromStdString((dir / "appearance.png").string()));
    ADInfo1 info(f.record(), "/tmp/A.QEL", nullptr);
    info.show();
    info.grab().save(QString::fromStdString((dir / "comments.png").string()));
}

// Supplies main() with a QApplication. The moc output is included after it because the Q_OBJECT
// class is defined in this source file and not in a header.
QTEST_MAIN(TestFrameView)
#include "test_spectrum_view.moc"
