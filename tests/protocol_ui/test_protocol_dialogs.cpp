/*
 * Drives the protocol window and the dialog that adds entries, as a user would, and compares the
 * window text with the bytes left on disk. Each test makes its own ProtocolUiFixture, builds a
 * ProtocolSession from its setup and opens the window through the session. Modal dialogs do not
 * wait for input: the session's runModal is replaced with code that clicks a button, and answers
 * to messages are queued before the call that asks. The expected entry text is made by the same
 * functions that the session's hook uses.
 */
#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "display/ui/plot_painter.h"
#include "platform/codepage.h"
#include "platform/numbers.h"
#include "platform/ui/command_ids.h"
#include "protocol/protocol_entry.h"
#include "protocol/ui/protocol_add_dialog.h"
#include "protocol_ui_fixture.h"
#include "spectrum/qel_file.h"

using namespace zev;
using zev::test::ProtocolUiFixture;
using zev::test::readBytes;

namespace {

int occurrences(const std::string& text, const std::string& what) {
    int n = 0;
    // The search goes on one byte after each hit, so overlapping matches would be counted too.
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// The moment that shows as this local date and time, so the stamp names that day in any zone.
std::time_t localMoment(int year, int month, int day, int hour, int minute, int second) {
    std::tm tm{};
    // tm counts years from 1900 and months from 0, so March 2024 is stored as 124 and 2.
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // -1 leaves it to mktime to find out whether summer time applies; 0 would shift a summer
    // moment by an hour in zones that have it.
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

// A stamp field: the word, then blanks to the field's width; a word that pads starts its
// padding with the CP1251 no-break space.
void checkStampField(const std::string& stamp, std::size_t at, std::size_t width,
                     const std::string& utf8Word, bool noBreakPad) {
    // The width is counted in CP1251 bytes, one for each letter, so the word is converted before
    // it is measured. "марта" in a field of 8 is five letters, A0 and two blanks; "воскресенье"
    // fills its 11 and has no padding to check.
    const std::string word = utf8ToCp1251(utf8Word);
    QCOMPARE(stamp.substr(at, word.size()), word);
    for (std::size_t i = at + word.size(); i < at + width; ++i) {
        const char expected = (i == at + word.size() && noBreakPad) ? '\xA0' : ' ';
        QCOMPARE(stamp[i], expected);
    }
}

// Makes the entry from the same documents, results and clock as the session does, so the two can
// be compared whole. Call it before any of these change.
std::string entryNow(ProtocolUiFixture& f, bool detailed) {
    return protocolEntryText(makeProtocolEntry(f.results, &f.doc(kBufSignal), &f.doc(kBufFon),
                                               &f.doc(kBufSignalFon), detailed, f.paths, f.clock));
}

// The session's dialog is pressed by `press` (a button id) while it runs.
void pressInDialog(ProtocolSession& session, int press,
                   std::function<void(ADProtPar&)> before = {}) {
    // The lambda captures by value because it stays in the session after this helper returns and
    // serves each later dialog. The cast relies on the session running nothing but ADProtPar
    // through runModal while it is installed.
    session.runModal = [press, before](QDialog& d) {
        auto& dialog = static_cast<ADProtPar&>(d);
        if (before) before(dialog);
        QTest::mouseClick(dialog.button(press), Qt::LeftButton);
        return dialog.result();
    };
}

}  // namespace

// Qt Test runs each private slot as a test, with init before it and cleanup after it.
class TestProtocolDialogs : public QObject {
    Q_OBJECT
  private slots:
    // Registers the pointer type under its full name, so that signals can carry it by that name in
    // queued connections.
    void initTestCase() { qRegisterMetaType<zev::TFrameDocument*>("zev::TFrameDocument*"); }
    void init() { unscripted_ = test::unscriptedBoxes(); }
    // A message box that no script expected raises the count, and the test during which it
    // appeared fails here.
    void cleanup() { QCOMPARE(test::unscriptedBoxes(), unscripted_); }
    void showingTheProtocolTwiceKeepsOneWindow();
    void entriesFollowTheWindowTextInTheWorkingFile();
    void aFailedAppendKeepsTheFileAndTheDialog();
    void optionsAreKeptForTheSessionWhenAnEntryIsAdded();
    void plotImageUsesThePrintColoursNotTheWindows();
    void savingTheSpectrumRefreshesTheNames();
    void saveGoesToTheCopyNameAndSaveAsElsewhere();
    void closingAsksAboutChanges();
    void unsavedTextIsJournaledAndOfferedBackAfterACrash();
    void unsavedTextNotTakenBackIsKeptInTheArchive();
    void editCommandsOfTheProtocolWindow();
    void anotherProtocolFileOpensInAViewOfItsOwn();
    // Qt Test calls the slot with the _data ending first, to fill the table, and then runs the
    // test once for each row.
    void stampsOfEveryDayAndMonthReachTheSavedProtocolByteForByte_data();
    void stampsOfEveryDayAndMonthReachTheSavedProtocolByteForByte();

  private:
    int unscripted_ = 0;
};

void TestProtocolDialogs::showingTheProtocolTwiceKeepsOneWindow() {
    ProtocolUiFixture f;
    std::filesystem::create_directories(f.archive());
    writeFileAtomic(f.working(), "earlier session\r\n");
    ProtocolSession session(f.setup);
    session.showProtocol();
    ADProtViev* view = session.view();
    QVERIFY(view != nullptr);
    // The first showing starts the working file: the old contents go to the .BAK file and two line
    // breaks take their place, which the window shows as "\n\n".
    QCOMPARE(readBytes(f.working()), std::string("\r\n\r\n"));
    QCOMPARE(readBytes(f.archive() / "ZEV_PROT.BAK"), std::string("earlier session\r\n"));
    QCOMPARE(view->text(), std::string("\n\n"));
    QCOMPARE(view->windowTitle().toStdString(), std::string("Протокол-OBR12.TXT"));
    QCOMPARE(f.placed, 1);
    QCOMPARE(f.shown, 1);

    // The working file is started once a session: what was typed stays.
    view->setPlainText("typed");
    session.showProtocol();
    // The second showing returns the same window and does not place it again; the count of
    // showings alone goes up.
    QCOMPARE(session.view(), view);
    QCOMPARE(view->text(), std::string("typed"));
    QCOMPARE(f.placed, 1);
    QCOMPARE(f.shown, 2);
    // The test deletes the window itself, while the session still exists.
    delete view;
}

void TestProtocolDialogs::entriesFollowTheWindowTextInTheWorkingFile() {
    ProtocolUiFixture f;
    // This title has no file extension, so the window falls back to the name ZEV_PROT.TXT.
    f.doc(kBufSignal).setTitle("Новый спектр 1  - Сигнал");
    ProtocolSession session(f.setup);
    ADProtViev* view = session.open();
    QCOMPARE(view->windowTitle().toStdString(), std::string("Протокол-ZEV_PROT.TXT"));
    // Replaces the two line breaks of the fresh file in the window, while the file on disk still
    // has them. The comparison below thus tells which of the two an entry is added to.
    view->setPlainText("Образец 7\n");

    // Stays in force for both additions in this test.
    pressInDialog(session, ADProtPar::kAdd);
    session.addToProtocol(f.view.get());
    const std::string first = entryNow(f, false);
    QVERIFY(first.find("Файл спектра не сохранен\n") != std::string::npos);
    QCOMPARE(readBytes(f.working()), protocolFileBytes("Образец 7\n" + first));
    QCOMPARE(view->text(), "Образец 7\n" + first);
    // The entry is in the working file already, but the copy under the spectrum's name is not
    // written yet, so the window still counts as changed.
    QVERIFY(view->isModified());
    QCOMPARE(f.shown, 1);

    // The Signal now comes from a file: the next entry names it, the title follows.
    f.doc(kBufSignal).setTitle("OBR12.QEL - Сигнал");
    session.addToProtocol(f.view.get());
    const std::string second = entryNow(f, false);
    QVERIFY(second.find("Файл спектра:       OBR12.QEL\n") != std::string::npos);
    QVERIFY(second.find("Масса пробы, кг:      0.25\n") != std::string::npos);
    // The first entry is not rewritten: it still says that the spectrum was not saved, while the
    // second names the file.
    QCOMPARE(view->text(), "Образец 7\n" + first + second);
    QCOMPARE(occurrences(view->text(), "Протокол обработки спектра гамма-излучения пробы:"), 2);
    QCOMPARE(view->windowTitle().toStdString(), std::string("Протокол-OBR12.TXT"));
    QCOMPARE(f.shown, 2);
    view->resize(760, 560);
    test::saveShot(*view, "protocol_view", false);
    QCOMPARE(f.ui.messageCount(), 0);
    delete view;
}

void TestProtocolDialogs::aFailedAppendKeepsTheFileAndTheDialog() {
    ProtocolUiFixture f;
    ProtocolSession session(f.setup);
    ADProtViev* view = session.open();
    view->setPlainText("kept\n");
    ADProtPar dialog(session, f.view.get());
    // Changed on purpose, so that the check of the session's options at the end has something to
    // catch.
    dialog.option(ADProtPar::kDetailed)->setChecked(true);
    f.ui.expectMessage();
    setWriteFaultForTesting(0);
    // add is called directly instead of through a click, so that its return value can be checked.
    QVERIFY(!dialog.add());
    setWriteFaultForTesting(std::nullopt);
    const auto m = f.ui.messages();
    QCOMPARE(int(m.size()), 1);
    QCOMPARE(m[0].text, "Невозможна запись в файл протокола\n" + f.working().string());
    QCOMPARE(m[0].caption, std::string("Ошибка записи файла"));
    QCOMPARE(m[0].icon, Icon::Exclamation);
    // The file lacks even "kept", which stood in the window: text and entry are written together
    // or not at all.
    QCOMPARE(readBytes(f.working()), std::string("\r\n\r\n"));
    QCOMPARE(view->text(), std::string("kept\n"));
    // The result is still 0, so the dialog was not accepted and the user can try again.
    QCOMPARE(dialog.result(), 0);
    QVERIFY(!session.options().detailed);
    delete view;
}

void TestProtocolDialogs::optionsAreKeptForTheSessionWhenAnEntryIsAdded() {
    ProtocolUiFixture f;
    TPic p;
    p.leftChannel = 160;
    p.rightChannel = 178;
    p.channel = 169;
    p.energy = p.lineEnergy = 0.6617f;
    p.netArea = 1000;
    p.setNuclide("Cs137");
    // Without a peak the entry has no identification report, and the detailed and the short text
    // would not differ.
    f.doc(kBufSignalFon).peaks.insert(p);
    ProtocolSession session(f.setup);
    ADProtViev* view = session.open();

    {
        // A fresh session starts with peaks, comments and graph switched on and the detailed table
        // off.
        ADProtPar d(session, f.view.get());
        QVERIFY(d.option(ADProtPar::kPeaks)->isChecked());
        QVERIFY(d.option(ADProtPar::kComments)->isChecked());
        QVERIFY(d.option(ADProtPar::kGraph)->isChecked());
        QVERIFY(!d.option(ADProtPar::kDetailed)->isChecked());
        test::saveShot(d, "adprotpar", false);
        d.option(ADProtPar::kDetailed)->setChecked(true);
        d.option(ADProtPar::kComments)->setChecked(false);
        // Cancel throws away both changes, as the session's options show once the dialog is gone.
        QTest::mouseClick(d.button(ADProtPar::kCancel), Qt::LeftButton);
    }
    QVERIFY(!session.options().detailed);
    QVERIFY(session.options().comments);

    // "Подробно" chooses the detailed peak table; the other options leave the text alone.
    pressInDialog(session, ADProtPar::kAdd, [](ADProtPar& d) {
        d.option(ADProtPar::kDetailed)->setChecked(true);
        d.option(ADProtPar::kComments)->setChecked(false);
        d.option(ADProtPar::kPeaks)->setChecked(false);
    });
    session.addToProtocol(f.view.get());
    QCOMPARE(view->text(), "\n\n" + entryNow(f, true));
    // Guards the comparison above: were the two texts alike, it could not show that the option had
    // any effect.
    QVERIFY(entryNow(f, true) != entryNow(f, false));
    // A new dialog takes its check boxes from the session, which now holds the options of the
    // entry just added.
    ADProtPar again(session, f.view.get());
    QVERIFY(again.option(ADProtPar::kDetailed)->isChecked());
    QVERIFY(!again.option(ADProtPar::kComments)->isChecked());
    QVERIFY(!again.option(ADProtPar::kPeaks)->isChecked());
    delete view;
}

void TestProtocolDialogs::plotImageUsesThePrintColoursNotTheWindows() {
    ProtocolUiFixture f;
    const std::filesystem::path image = f.archive() / "OBR12.DIB";
    // Taken before any dialog opens, to show at the end that the window keeps its own colours.
    const Ofor windowLook = f.view->plot()->attributes().appearance;
    ProtocolSession session(f.setup);
    ADProtViev* view = session.open();

    // Opened with "График спектра" on: the image is there at once, in the window's colours
    // while no print colours were chosen.
    auto dialog = std::make_unique<ADProtPar>(session, f.view.get());
    QCOMPARE(dialog->fileField()->text().toStdString(), std::string("OBR12.DIB"));
    // The format is named outright, so that loading does not hang on the .DIB extension.
    QImage shown(QString::fromStdString(image.string()), "BMP");
    QVERIFY(!shown.isNull());
    QCOMPARE(shown.size(), f.view->size());
    // A point close to the corner shows the background colour, which is enough to tell the two
    // sets of colours apart.
    QCOMPARE(shown.pixel(2, 2), toQColor(windowLook.backgroundColour).rgb());

    // "Цвета графика" starts from the window's look; OK writes prn.ofo and redraws the image.
    Ofor print = windowLook;
    print.backgroundColour = rgbColour(255, 255, 255);
    print.curveColour = rgbColour(0, 0, 0);
    std::optional<Ofor> started;
    f.setup.editAppearance = [&](const Ofor& start, QWidget*) -> std::optional<Ofor> {
        started = start;
        return print;
    };
    // A new session is built from the changed setup, as the first one was made without this hook.
    ProtocolSession withHook(f.setup);
    dialog = std::make_unique<ADProtPar>(withHook, f.view.get());
    QTest::mouseClick(dialog->button(ADProtPar::kColours), Qt::LeftButton);
    // The hook records what it was given: with no prn.ofo chosen yet, editing starts from the
    // window's look.
    QVERIFY(started && *started == windowLook);
    const auto bytes = print.toFileBytes();
    // The file holds exactly what toFileBytes gives, with nothing before or after it.
    QCOMPARE(readBytes(f.paths.programDir / "prn.ofo"),
             std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    QCOMPARE(QImage(QString::fromStdString(image.string()), "BMP").pixel(2, 2),
             qRgb(255, 255, 255));
    ProtocolUiFixture::keep(image, "export.bmp");
    QVERIFY(f.view->plot()->attributes().appearance == windowLook);

    // Switching the option on again draws it again (with prn.ofo).
    std::filesystem::remove(image);
    dialog->option(ADProtPar::kGraph)->setChecked(false);
    QVERIFY(!std::filesystem::exists(image));
    dialog->option(ADProtPar::kGraph)->setChecked(true);
    QCOMPARE(QImage(QString::fromStdString(image.string()), "BMP").pixel(2, 2),
             qRgb(255, 255, 255));

    // Cancelled: prn.ofo stays.
    f.setup.editAppearance = [](const Ofor&, QWidget*) { return std::optional<Ofor>(); };
    ProtocolSession cancelling(f.setup);
    ADProtPar third(cancelling, f.view.get());
    QTest::mouseClick(third.button(ADProtPar::kColours), Qt::LeftButton);
    QCOMPARE(readBytes(f.paths.programDir / "prn.ofo"),
             std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    QCOMPARE(f.ui.messageCount(), 0);
    delete view;
}

void TestProtocolDialogs::savingTheSpectrumRefreshesTheNames() {
    ProtocolUiFixture f;
    std::vector<TFrameDocument*> saved;
    // Stands in for the save dialog: it notes the document it was given and renames it as a real
    // save would.
    f.setup.saveSpectrumAs = [&](TFrameDocument& d) {
        saved.push_back(&d);
        d.setTitle("OBR13.QEL - Сигнал");
    };
    ProtocolSession session(f.setup);
    ADProtPar d(session, f.view.get());
    QCOMPARE(d.spectrumField()->text().toStdString(), std::string("OBR12.QEL - Сигнал"));
    QTest::mouseClick(d.button(ADProtPar::kSaveSpectrum), Qt::LeftButton);
    // One call, with the Signal: the document shown in the view that the dialog was opened on.
    QCOMPARE(saved, std::vector<TFrameDocument*>{&f.doc(kBufSignal)});
    QCOMPARE(d.spectrumField()->text().toStdString(), std::string("OBR13.QEL - Сигнал"));
    // The image name follows the new title at once, with the dialog still open.
    QCOMPARE(d.fileField()->text().toStdString(), std::string("OBR13.DIB"));
    QTest::mouseClick(d.button(ADProtPar::kHelp), Qt::LeftButton);
    QCOMPARE(f.helpContexts, std::vector<int>{97});
}

void TestProtocolDialogs::saveGoesToTheCopyNameAndSaveAsElsewhere() {
    ProtocolUiFixture f;
    const std::filesystem::path other =
        std::filesystem::path(f.dir.path().toStdString()) / "other.TXT";
    std::optional<std::filesystem::path> choice = other;
    std::filesystem::path offeredDir;
    // choice is captured by reference, so the assignments further down change what the same
    // session gets next.
    f.setup.chooseSavePath = [&](QWidget*, const std::filesystem::path& dir) {
        offeredDir = dir;
        return choice;
    };
    ProtocolSession session(f.setup);
    ADProtViev* view = session.open();
    view->setPlainText("Протокол за день\n");
    view->setModified(true);

    QVERIFY(view->handleCommand(cmd::FileSave));
    QCOMPARE(readBytes(f.archive() / "OBR12.TXT"), protocolFileBytes("Протокол за день\n"));
    // Saving writes the copy named after the spectrum and leaves the working file alone; it still
    // has its two starting line breaks.
    QCOMPARE(readBytes(f.working()), std::string("\r\n\r\n"));
    QVERIFY(!view->isModified());

    // appendPlainText begins a new paragraph. The text already ended with a line break, so an
    // empty line comes before "ещё".
    view->appendPlainText("ещё");
    QVERIFY(view->handleCommand(cmd::FileSaveAs));
    QCOMPARE(offeredDir, f.archive());
    QCOMPARE(readBytes(other), protocolFileBytes("Протокол за день\n\nещё"));
    QCOMPARE(view->windowTitle().toStdString(), std::string("Протокол - other.TXT"));
    // Saving elsewhere changes the title but not the working file, to which later entries are
    // still added.
    QCOMPARE(view->names().workingFile, f.working());

    // A UTF-8 copy for other programs; the working file keeps its code page.
    const std::string before = readBytes(f.working());
    // The .UTF8.txt ending alone selects UTF-8 with plain LF. This form also gets a final line
    // break, which the CP1251 copy above did not.
    choice = std::filesystem::path(f.dir.path().toStdString()) / "day.UTF8.txt";
    QVERIFY(view->handleCommand(cmd::FileSaveAs));
    QCOMPARE(readBytes(*choice), std::string("Протокол за день\n\nещё\n"));
    QCOMPARE(readBytes(f.working()), before);

    // With no path chosen saveAs returns false, and no message appears, since cancelling is not an
    // error.
    choice.reset();
    QVERIFY(!view->saveAs());
    QCOMPARE(f.ui.messageCount(), 0);
    delete view;
}

void TestProtocolDialogs::closingAsksAboutChanges() {
    // Yes writes the copy and closes, No closes with the text put back to the two starting line
    // breaks, and Cancel keeps both the window and the changed text.
    struct Case {
        Answer answer;
        bool closes;
        const char* textAfter;
        bool copyWritten;
    };
    for (const Case& c :
         {Case{Answer::Yes, true, "changed", true}, Case{Answer::No, true, "\n\n", false},
          Case{Answer::Cancel, false, "changed", false}}) {
        // Each answer gets a fixture of its own, so that a copy written for Yes cannot be found in
        // the cases after it.
        ProtocolUiFixture f;
        ProtocolSession session(f.setup);
        ADProtViev* view = session.open();
        QVERIFY(view->queryClose());  // unchanged: no question
        view->setPlainText("changed");
        // Qt's setPlainText also resets the modified flag, so the change has to be flagged by
        // hand.
        view->setModified(true);
        f.ui.expectMessage(c.answer);
        QCOMPARE(view->queryClose(), c.closes);
        const auto m = f.ui.messages();
        QCOMPARE(int(m.size()), 1);
        QCOMPARE(m[0].text, std::string("Документ был изменен.\n\nХотите сохранить изменения ?"));
        QCOMPARE(m[0].buttons, Buttons::YesNoCancel);
        QCOMPARE(view->text(), std::string(c.textAfter));
        QCOMPARE(std::filesystem::exists(f.archive() / "OBR12.TXT"), c.copyWritten);
        delete view;
    }
}

void TestProtocolDialogs::editCommandsOfTheProtocolWindow() {
    ProtocolUiFixture f;
    ProtocolSession session(f.setup);
    ADProtViev* view = session.open();
    view->setPlainText("abc def");
    // Copy and delete need a selection; setPlainText leaves none.
    QVERIFY(!view->commandState(cmd::EditCopy)->enabled);
    QVERIFY(!view->commandState(cmd::EditDelete)->enabled);
    view->selectAll();
    QVERIFY(view->commandState(cmd::EditCut)->enabled);
    QVERIFY(view->handleCommand(cmd::EditDelete));
    QCOMPARE(view->text(), std::string());
    QVERIFY(view->commandState(cmd::EditUndo)->enabled);
    // Deleting goes through the undo history of the editor, so the text can be brought back.
    QVERIFY(view->handleCommand(cmd::EditUndo));
    QCOMPARE(view->text(), std::string("abc def"));
    // Clear empties the window as well, and it too can be undone.
    QVERIFY(view->handleCommand(cmd::EditClear));
    QCOMPARE(view->text(), std::string());
    QVERIFY(view->handleCommand(cmd::EditUndo));
    QCOMPARE(view->text(), std::string("abc def"));
    // Commands that are not the window's own are refused: handleCommand returns false and
    // commandState is empty, in contrast to a command that is known but disabled.
    QVERIFY(!view->handleCommand(cmd::FilePrint));
    QVERIFY(!view->commandState(cmd::FileLoad).has_value());
    delete view;
}

void TestProtocolDialogs::anotherProtocolFileOpensInAViewOfItsOwn() {
    ProtocolUiFixture f;
    const std::filesystem::path old =
        std::filesystem::path(f.dir.path().toStdString()) / "OBR11.TXT";
    writeFileAtomic(old, protocolFileBytes("Протокол обработки\nвчера\n"));
    ProtocolSession session(f.setup);
    // The test takes ownership of the view that openFile returns.
    std::unique_ptr<ADProtViev> view(session.openFile(old));
    QVERIFY(view != nullptr);
    QVERIFY(!view->isWorkingProtocol());
    QCOMPARE(view->text(), std::string("Протокол обработки\nвчера\n"));
    QCOMPARE(view->windowTitle().toStdString(), std::string("OBR11.TXT"));
    // It is not the session's protocol: the working file is not started, nothing is placed.
    QVERIFY(!session.started());
    QCOMPARE(f.placed, 0);

    view->appendPlainText("сегодня");
    // This view saves back to the file it was opened from, so no copy named after the Signal
    // appears in the archive.
    QVERIFY(view->save());
    QCOMPARE(readBytes(old), protocolFileBytes("Протокол обработки\nвчера\n\nсегодня"));
    QVERIFY(!std::filesystem::exists(f.archive() / "OBR12.TXT"));

    // A file that cannot be opened gives one message with its full path and no view.
    f.ui.expectMessage();
    QVERIFY(session.openFile(old.parent_path() / "missing.TXT") == nullptr);
    QCOMPARE(f.ui.messages().at(0).text,
             "Невозможно открыть файл " + (old.parent_path() / "missing.TXT").string());
}

void TestProtocolDialogs::stampsOfEveryDayAndMonthReachTheSavedProtocolByteForByte_data() {
    // The columns are declared in the order in which each row streams its values, and QFETCH asks
    // for them by the same names.
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("day");
    QTest::addColumn<QString>("weekday");
    QTest::addColumn<QString>("monthName");
    // 2024: every month once, every weekday at least once; 15 March is the Friday in March.
    const struct {
        int month, day;
        const char* weekday;
        const char* monthName;
    } rows[] = {
        {1, 7, "воскресенье", "января"}, {2, 5, "понедельник", "февраля"},
        {3, 15, "пятница", "марта"},     {4, 3, "среда", "апреля"},
        {5, 2, "четверг", "мая"},        {6, 1, "суббота", "июня"},
        {7, 2, "вторник", "июля"},       {8, 30, "пятница", "августа"},
        {9, 28, "суббота", "сентября"},  {10, 2, "среда", "октября"},
        {11, 5, "вторник", "ноября"},    {12, 31, "вторник", "декабря"},
    };
    for (const auto& r : rows)
        QTest::newRow(QString("%1-%2").arg(r.month).arg(r.day).toUtf8().constData())
            << r.month << r.day << QString::fromUtf8(r.weekday) << QString::fromUtf8(r.monthName);
}

// The stamp pads some names with a no-break space; that byte must survive the record file, the
// protocol entry and the protocol window, or the saved protocol is not what the program wrote.
void TestProtocolDialogs::stampsOfEveryDayAndMonthReachTheSavedProtocolByteForByte() {
    QFETCH(int, month);
    QFETCH(int, day);
    QFETCH(QString, weekday);
    QFETCH(QString, monthName);
    ProtocolUiFixture f;
    // Set before the record below is made, since the record takes its stamp from the clock when it
    // is constructed.
    f.clock.wall = localMoment(2024, month, day, 23, 59, 59);

    // Measured now (the record takes the program's clock), written and read back as a file.
    Frame_qel measured(&f.spectrumEnv);
    measured.displayCounts = f.doc(kBufSignal).record()->displayCounts;
    measured.measuredCounts = measured.displayCounts;
    measured.liveTime = 600;
    const std::string stamp = measured.stamp.textBytes();
    // The four parts checked below add up to 39: 11 for the weekday, 4 for the day, 8 for the
    // month and 16 for year and time.
    QCOMPARE(int(stamp.size()), 39);
    const std::string wd = weekday.toStdString();
    const std::string mn = monthName.toStdString();
    // Of the weekdays in the table these three pad with a no-break space. The others use plain
    // blanks, or none where the word fills the field.
    checkStampField(stamp, 0, 11, wd, wd == "среда" || wd == "пятница" || wd == "суббота");
    QCOMPARE(stamp.substr(11, 4), cformat(" %2d ", day));
    checkStampField(stamp, 15, 8, mn, mn == "марта");
    // E3 is the CP1251 byte of the letter "г" that follows the year.
    QCOMPARE(stamp.substr(23), std::string(" 2024\xE3. 23:59:59"));

    // The reader puts each word of the stamp at its column, so a one-digit day moves left.
    std::string read = stamp;
    // For 7 January columns 11 to 14 change from "  7 " to " 7  ". With two digits both columns
    // are taken and nothing moves.
    if (day < 10) std::swap(read[12], read[13]);
    const std::string file = writeQel(measured);
    // Reading into the Signal's own record replaces it, so the entry made below reports the stamp
    // that went through the file.
    Frame_qel& signal = *f.doc(kBufSignal).getRecord();
    QCOMPARE(int(readQel(signal, file)), int(LoadStatus::Ok));
    QCOMPARE(signal.stamp.textBytes(), read);
    // Written once more, the stamp stays as it was read, so the shift of the day happens a single
    // time.
    QCOMPARE(writeQel(signal).find(read + "\r\n") != std::string::npos, true);

    ProtocolSession session(f.setup);
    ADProtViev* view = session.open();
    pressInDialog(session, ADProtPar::kAdd);
    session.addToProtocol(f.view.get());
    const std::string entry = entryNow(f, false);
    // The entry carries both forms: the measuring date comes from the record that was read, the
    // processing date straight from the clock.
    QVERIFY(entry.find("Дата измерения: " + cp1251ToUtf8(read) + "\n") != std::string::npos);
    QVERIFY(entry.find("Дата обработки: " + cp1251ToUtf8(stamp) + "\n") != std::string::npos);
    // QTextDocument::toPlainText turns a no-break space into a plain blank; a window that read its
    // text that way would fail here in the rows that have one.
    QCOMPARE(view->text(), "\n\n" + entry);
    QVERIFY(view->save());
    const std::string saved = readBytes(view->names().copyPath);
    QCOMPARE(saved, protocolFileBytes("\n\n" + entry));
    // Adding the entry wrote the working file and save wrote the copy, both from the same text, so
    // the two must match to the byte.
    QCOMPARE(saved, readBytes(f.working()));
    QVERIFY(saved.find(read) != std::string::npos);
    QVERIFY(saved.find(stamp) != std::string::npos);
    delete view;
}

void TestProtocolDialogs::unsavedTextIsJournaledAndOfferedBackAfterACrash() {
    ProtocolUiFixture f;
    const std::filesystem::path journal = protocolJournalPath(f.paths);
    {
        ProtocolSession session(f.setup);
        ADProtViev* view = session.open();
        // The timer is found by its object name. Its interval of 10000 ms is 10 seconds, roughly
        // the most typing that a crash can lose.
        QVERIFY(view->findChild<QTimer*>(QStringLiteral("protocolJournalTimer")));
        QCOMPARE(view->findChild<QTimer*>(QStringLiteral("protocolJournalTimer"))->interval(),
                 10000);
        // The window has no unsaved changes yet, so there is nothing to journal.
        session.journalNow();
        QVERIFY(!std::filesystem::exists(journal));
        view->setPlainText("Образец 7: не сохранено\n");
        view->setModified(true);
        f.clock.wall = 1711108800;  // the program's clock, not the machine's, stamps the journal
        // Called directly, so that the test does not have to wait for the timer.
        session.journalNow();
        QVERIFY(std::filesystem::exists(journal));
        const auto kept = readProtocolJournal(readBytes(journal));
        QVERIFY(kept);
        QCOMPARE(static_cast<long long>(kept->savedAt), 1711108800LL);
        // The session ends without saving, as a crash would end it (the view is not asked).
        delete view;
    }
    // The journal outlives both the window and its session; deleting them does not count as
    // saving.
    QVERIFY(std::filesystem::exists(journal));

    ProtocolSession next(f.setup);
    // The answer has to be queued before offerRecovery puts its question.
    f.ui.expectMessage(Answer::Yes);
    QVERIFY(next.offerRecovery());
    QCOMPARE(f.ui.messageCount(), 1);
    // The prefix alone is compared, as the question goes on with the time of the journal.
    QVERIFY(f.ui.messages()[0].text.rfind("Восстановить несохранённый текст протокола от ", 0) ==
            0);
    QCOMPARE(f.ui.messages()[0].caption, std::string("Протокол"));
    ADProtViev* view = next.view();
    QVERIFY(view);
    QCOMPARE(view->text(), std::string("Образец 7: не сохранено\n"));
    // The text is back in the window but still not saved, so it has to count as changed.
    QVERIFY(view->isModified());
    QCOMPARE(f.shown, 1);
    // Saved, the text needs no journal any more.
    QVERIFY(view->save());
    // Saving removes the journal at once, without waiting for the timer, and a second offer then
    // finds nothing and asks nothing.
    QVERIFY(!std::filesystem::exists(journal));
    QVERIFY(!next.offerRecovery());
    delete view;
}

void TestProtocolDialogs::unsavedTextNotTakenBackIsKeptInTheArchive() {
    ProtocolUiFixture f;
    const std::filesystem::path journal = protocolJournalPath(f.paths);
    // The journal is written by hand, as if an earlier session had left it behind.
    writeFileAtomic(journal, protocolJournalBytes({1700000000, "строка\n"}));
    ProtocolSession session(f.setup);
    f.ui.expectMessage(Answer::No);
    // Two messages come in this order: the question, answered with No, and then the notice that
    // says where the text went.
    f.ui.expectMessage();
    // False means that nothing was taken back, so no window is opened either.
    QVERIFY(!session.offerRecovery());
    QCOMPARE(session.view(), nullptr);
    QVERIFY(!std::filesystem::exists(journal));
    const std::filesystem::path kept = f.archive() / "PROT001.TXT";
    // The text leaves the UTF-8 journal as an ordinary protocol file, in CP1251 with CR LF.
    QCOMPARE(readBytes(kept), utf8ToCp1251("строка\r\n"));
    QCOMPARE(f.ui.messages()[1].text,
             "Несохранённый текст протокола сохранён в файле\n" + kept.string());
}

// QTEST_MAIN supplies main with the application object that widgets need. The .moc file is
// included below because the Q_OBJECT class is defined in this .cpp and not in a header.
QTEST_MAIN(TestProtocolDialogs)
#include "test_protocol_dialogs.moc"
