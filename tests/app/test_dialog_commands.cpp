// The dialog commands in the real program: each menu item and button opens its dialog on the
// program's own data, the dialog's work lands where it belongs (settings, spectra, the
// protocol), and the dialogs go away before what they point into.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPrinter>
#include <QPushButton>
#include <QTest>
#include <QToolBar>
#include <cmath>

#include "activity/ui/activity_commands.h"
#include "activity/ui/peak_activity_dialog.h"
#include "activity/ui/peak_efficiency_dialog.h"
#include "app/app_context.h"
#include "app/app_setup.h"
#include "app/application.h"
#include "app/command_table.h"
#include "app/dialog_commands.h"
#include "app/main_frame.h"
#include "app_test_support.h"
#include "calibration/ui/calibration_dialog.h"
#include "display/ui/spectrum_view.h"
#include "nuclides/ui/library_list_dialog.h"
#include "peaks/ui/peak_list_dialog.h"
#include "peaks/ui/search_parameters_dialog.h"
#include "peaks/ui/smoothing_dialog.h"
#include "platform/atomic_file.h"
#include "platform/codepage.h"
#include "platform/numbers.h"
#include "platform/profile.h"
#include "platform/ui/command_ids.h"
#include "protocol/ui/protocol_add_dialog.h"
#include "protocol/ui/protocol_printer.h"
#include "protocol/ui/protocol_session.h"
#include "protocol/ui/protocol_window.h"
#include "radiometry/mater_dat.h"
#include "radiometry/ui/radiometry_mode_dialog.h"
#include "spectrum/param_vectors.h"
#include "spectrum/qel_file.h"
#include "spectrum/spectrum_record.h"

using namespace zev;
using namespace zev::test;

namespace {

// The program on a fresh workspace with its real spectrum views, scripted answers and file
// dialogs, and the modal dialogs handed to `onModal` instead of being run.
struct Program {
    // The options hold pointers to the ui and files members, so both must exist before the QelApp
    // is built. runModal is replaced after start(): it records the dialog's class name, calls
    // onModal if a test has set it, and returns the dialog's result without running exec(). A
    // handler that neither accepts nor rejects leaves the result at 0, which Qt reads as Rejected.
    Program() {
        QelAppOptions o;
        o.ui = &ui;
        o.files = &files;
        o.sound = false;
        o.accumulationPanel = false;
        app = std::make_unique<QelApp>(ws.paths(), o);
        app->start();
        dialogs().runModal = [this](QDialog& d) {
            modal.push_back(d.metaObject()->className());
            if (onModal) onModal(d);
            return d.result();
        };
    }
    // The closing flag is static and would outlive this Program. Clearing it here keeps a test
    // that closed the frame from changing how windows close in the next one.
    ~Program() { DocumentWindow::setApplicationClosing(false); }

    MainFrame& frame() { return app->frame(); }
    DocManager& docs() { return app->docs(); }
    AppContext& ctx() { return app->context(); }
    DialogCommands& dialogs() { return app->dialogs(); }
    TFrameDocument& buffer(int i) { return *docs().standardDocument(i); }
    QWidget* view(int i) { return docs().viewOf(&buffer(i)); }
    void activate(int i) { docs().activateStandard(i); }
    // A command as the menu item or button sends it.
    void trigger(int command) {
        // Command states depend on the active window, and a disabled QAction ignores trigger().
        // The refresh makes the check below judge the window the test has just activated.
        frame().updateCommandStates();
        QAction* a = frame().action(command);
        // QVERIFY2 returns from trigger() only. The calling test is marked as failed but still
        // runs its next line.
        QVERIFY2(a && a->isEnabled(), qPrintable(QString::number(command)));
        a->trigger();
    }
    QMdiSubWindow* current() { return frame().mdiArea()->currentSubWindow(); }

    // Members are destroyed in reverse order, so app goes before the workspace, the scripted
    // answers and the scripted files it points to. Keep these three declared above it.
    TestWorkspace ws;
    ScriptedInteraction ui;
    ScriptedFiles files;
    std::unique_ptr<QelApp> app;
    // Qualified class names of the modal dialogs, in the order they were opened. Modeless dialogs
    // do not pass through runModal and leave no entry here.
    std::vector<std::string> modal;
    // Stays in force until a test replaces it, so every later modal dialog gets the same handler.
    // When empty, a modal dialog is recorded and returns at once.
    std::function<void(QDialog&)> onModal;
};

// A Cs-137 peak (0.662 MeV, 8 % resolution, channel 169 on the default scale) on a flat
// continuum: what an accumulation of a caesium source gives.
void fillCaesium(Frame_qel& r, uint32_t liveTime) {
    // The resolution is a full width at half maximum, and 2.355 converts that to a standard
    // deviation: 0.08 * 169 = 13.52 channels wide, so sigma is about 5.74.
    const double sigma = 0.08 * 169.0 / 2.355;
    for (int c = 0; c < r.channelCount; ++c) {
        const double d = (c - 169.0) / sigma;
        // The centre channel gets 100 + 5000 = 5100 counts and the continuum far from the peak
        // gets 100. Channels from 900 up stay at zero.
        const int32_t n = c < 900 ? static_cast<int32_t>(100 + 5000.0 * std::exp(-0.5 * d * d)) : 0;
        r.displayCounts[c] = r.measuredCounts[c] = n;
    }
    r.liveTime = liveTime;
}

// The Signal window holds a caesium spectrum loaded from OBR12.QEL; Signal-background follows.
void loadSignal(Program& p) {
    TFrameDocument& signal = p.buffer(kBufSignal);
    fillCaesium(*signal.getRecord(), 1000);
    signal.setTitle("OBR12.QEL - Сигнал");
    // Must come after both the counts and the title are set, because the refresh is what carries
    // the new Signal over to the windows that depend on it.
    p.docs().refreshAfterChange(signal);
    // Clears the changed mark on the four standard buffers, those the refresh touched included, so
    // that closing the frame later asks only about the protocol.
    for (int i = 0; i < 4; ++i)
        p.buffer(i).setDirty(false);
}

// Finds a child widget by object name and type. On a wrong name it returns null after a warning,
// and the callers use the result without a check, so the warning is the clue to look for when a
// test crashes here.
template <class T>
T* child(QWidget& w, const char* name) {
    T* c = w.findChild<T*>(QString::fromLatin1(name));
    if (!c) qWarning("no child %s", name);
    return c;
}

// Program files are in code page 1251, while the literals of this source are UTF-8, so the text is
// converted before it is compared. A file that cannot be read yields a marker text, which shows up
// in the failure output.
std::string fileText(const std::filesystem::path& p) {
    const auto bytes = readFileBytes(p);
    return bytes ? cp1251ToUtf8(*bytes) : std::string("<missing>");
}

}  // namespace

// Each test slot builds its own Program on its own workspace, so settings, files and open dialogs
// do not pass from one test to the next. Scripted answers are queued before the command that asks
// for them, since trigger() returns only after the question has been answered.
class TestDialogCommands : public QObject {
    Q_OBJECT
  private slots:
    // Runs once, before the first test slot. The icons and help pages are Qt resources and have to
    // be registered before a frame is built from them.
    void initTestCase() {
        initApplicationResources();
        qRegisterMetaType<zev::TFrameDocument*>("zev::TFrameDocument*");
    }
    // Qt Test calls this after every test slot, so a failure reported by the scripted interaction
    // counts against the test that has just run, even if its own checks passed.
    void cleanup() { QCOMPARE(newInteractionFailures(), 0); }

    void peakSearchShowsTheListThatForgetsAClosedWindow() {
        Program p;
        loadSignal(p);
        p.activate(kBufSignalFon);
        p.trigger(cmd::PeakSearch);
        ADPickList* list = p.dialogs().peakLists().dialog();
        QVERIFY(list && list->isVisible());
        QCOMPARE(list->shownDocument(), &p.buffer(kBufSignalFon));
        // An empty list would make the next comparison pass with 0 == 0, so the search must first
        // have found something.
        QVERIFY(!p.buffer(kBufSignalFon).peaks.empty());
        QCOMPARE(list->indexMaximum(), p.buffer(kBufSignalFon).peaks.count());

        // "Параметры пиков..." of another window brings the one dialog to that window's list.
        const auto file = p.ws.dir() / "ARCH" / "CS.QEL";
        // A record of 1024 channels is built and saved outside the program, so that openFile()
        // gives a document that is not one of the standard buffers.
        Frame_qel record(1024, p.ctx().spectrumEnv.defaultPoints, 0);
        fillCaesium(record, 500);
        QVERIFY(saveQelFile(record, file));
        TFrameDocument* other = p.docs().openFile(file);
        p.docs().windowOf(other)->widget()->setFocus();
        p.frame().mdiArea()->setActiveSubWindow(p.docs().windowOf(other));
        p.trigger(cmd::PeakSearch);
        p.trigger(cmd::PeakParameters);
        // The pointer is compared, not just the visibility: one dialog serves all windows and only
        // switches the document it shows.
        QCOMPARE(p.dialogs().peakLists().dialog(), list);
        QCOMPARE(list->shownDocument(), other);

        // Its window closes: the dialog lets go of the list.
        other->setDirty(false);
        // The document was marked clean above, so close() goes through without a question.
        QVERIFY(p.docs().windowOf(other)->close());
        // No event loop runs between these lines, so objects passed to deleteLater() would still
        // be alive at the check. Flushing the deferred deletions makes the window and its document
        // go now.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(list->shownDocument() == nullptr);
    }

    void analysisSettingsDialogsChangeTheProgramsValues() {
        Program p;
        loadSignal(p);
        p.activate(kBufSignalFon);
        PeakEnv& env = p.ctx().peakEnv;

        // "Параметры поиска пиков": the fields show the values in use; "Установить" takes them.
        p.onModal = [&](QDialog& d) {
            // The cast is unchecked. The class name compared after the trigger tells whether the
            // expected dialog was opened.
            auto& dlg = static_cast<ADParPoisk&>(d);
            // The field's text parses to a double, so it is narrowed to float to match the type of
            // the stored parameter.
            QCOMPARE(float(textToNumber(dlg.energyField()->text().toStdString())),
                     env.params.referenceEnergy);
            dlg.energyField()->setText(QStringLiteral("1.332"));
            dlg.resolutionField()->setText(QStringLiteral("6.5"));
            child<QPushButton>(d, "button103")->click();
        };
        p.trigger(cmd::PeakSearchSettings);
        QCOMPARE(p.modal.back(), std::string("zev::ADParPoisk"));
        QCOMPARE(env.params.referenceEnergy, 1.332f);
        QCOMPARE(env.params.resolution, 6.5f);
        // The profile is loaded afresh from the INI file, so this checks what was written to disk
        // and not only the values in memory.
        QCOMPARE(Profile::load(p.ws.paths().iniPath).getString("qelpic", "e_eraz", ""),
                 std::string("1.332"));

        // "Допуск идентификации...": the input box with the tolerance, the typed value kept.
        p.ui.expectInput(std::string("7.5"));
        p.trigger(cmd::IdentificationTolerance);
        QCOMPARE(p.ui.calls().back().caption, std::string("Идентификация"));
        QCOMPARE(p.ctx().ident.tolerance, 7.5);

        // "Сглаживание...": names the active window and smooths its spectrum.
        Frame_qel& sf = *p.buffer(kBufSignalFon).getRecord();
        // Channel 169 is the centre of the peak. Smoothing mixes in its lower neighbours, so the
        // count there has to fall. The reference sf sees the change because the record is altered
        // in place.
        const int32_t top = sf.displayCounts[169];
        p.onModal = [&](QDialog& d) {
            auto& dlg = static_cast<ADFiltr&>(d);
            QCOMPARE(dlg.spectrumField()->text(),
                     QString::fromStdString(p.buffer(kBufSignalFon).title()));
            dlg.smoothButton()->click();
        };
        p.trigger(cmd::SmoothingFilter);
        QCOMPARE(p.modal.back(), std::string("zev::ADFiltr"));
        QVERIFY(sf.displayCounts[169] < top);
        // The filter choice is written to the INI file as well, and must agree with the value held
        // in the context.
        QCOMPARE(Profile::load(p.ws.paths().iniPath).getString("Filtr", "NFiltr", ""),
                 std::to_string(p.ctx().filter.detectorType));
    }

    void calibrationDialogOpensOnceAfterTheWarning() {
        Program p;
        // The warning comes before the dialog exists: Cancel ends the command, and no dialog is
        // created.
        p.ui.expectMessage(Answer::Cancel);
        p.trigger(cmd::EnergyCalibration);
        QCOMPARE(p.ui.messages().back().caption, std::string("Калибровка"));
        QVERIFY(!p.dialogs().calibrationDialog());

        p.ui.expectMessage(Answer::Ok);
        p.trigger(cmd::EnergyCalibration);
        ADKalibr* dlg = p.dialogs().calibrationDialog();
        QVERIFY(dlg && dlg->isVisible());
        // The dialog works on the kBufNakop buffer, although the test has not activated that
        // window.
        QCOMPARE(&dlg->document(), &p.buffer(kBufNakop));
        dlg->close();
        p.ui.expectMessage(Answer::Ok);
        p.trigger(cmd::EnergyCalibration);
        // Closing only hides the dialog. The next command shows the same object again, but the
        // warning has to be answered each time.
        QCOMPARE(p.dialogs().calibrationDialog(), dlg);
        QVERIFY(dlg->isVisible());
    }

    void librariesOpenFromTheMenuAndFromAnIdentificationWithoutLibrary() {
        Program p;
        // Starts at -1, so the check for a positive count also fails if the handler was never
        // called.
        int entries = -1;
        p.onModal = [&](QDialog& d) {
            // Since runModal does not call exec(), nothing else would show the dialog, and its
            // list would not be filled.
            d.show();  // every opening reads the list again
            entries = static_cast<ADNLib&>(d).entryList()->count();
            d.reject();
        };
        p.trigger(cmd::NuclideLibraries);
        QCOMPARE(p.modal, std::vector<std::string>{"zev::ADNLib"});
        QVERIFY(entries > 0);

        loadSignal(p);
        p.activate(kBufSignalFon);
        p.trigger(cmd::PeakSearch);
        // The library is emptied only after the peak search, so Identification has peaks to work
        // on and stops at the missing library instead.
        p.ctx().libraries->library() = NukLib{};
        p.ui.expectMessage(Answer::Ok);
        p.trigger(cmd::Identification);
        QVERIFY(p.ui.messages().back().text.find("желаете редактировать библиотеку?") !=
                std::string::npos);
        // Answering Ok to the question opens the library list, which makes it the second modal
        // dialog of this test.
        QCOMPARE(p.modal.size(), size_t(2));
        QCOMPARE(p.modal.back(), std::string("zev::ADNLib"));
    }

    void radiometryComputesFromTheActiveWindowAndItsSettingsShortcut() {
        Program p;
        const auto materDat = p.ws.paths().resolve("mater.dat");
        RadiometrySettings s;  // point source, no layers, S = 2 cm2, R = 10 cm
        s.effectiveSurface = {"2", "1", "1"};
        s.distance = "10";
        s.sphereRadius = "1";
        s.thickness = {"0", "0", "0"};
        // The file is written after the program has started, so the result below depends on the
        // command reading it when it runs.
        QVERIFY(saveMaterDat(materDat, s));
        Frame_qel& sf = *p.buffer(kBufSignalFon).getRecord();
        // Clears the whole spectrum so that only the channels set below can contribute: 600 + 400
        // = 1000 counts.
        std::fill(sf.displayCounts.begin(), sf.displayCounts.end(), 0);
        sf.displayCounts[100] = 600;
        sf.displayCounts[400] = 400;
        sf.displayCounts[1000] = 5000;  // above 3 MeV: not counted
        sf.liveTime = 100;
        p.buffer(kBufSignalFon).setTitle("CS.QEL - Cигнал-фон");
        p.activate(kBufSignalFon);

        // q = 1000 / 2 / 100 = 5; F = 4 pi R^2 q.
        auto expect = [&](double r) {
            // For r = 10 this is 4 * pi * 100 * 5 = 6283.2, shown as 6.28e+03. For r = 20 it is
            // four times as much, 25132.7, shown as 2.51e+04. The field width of 9 pads with
            // blanks, hence the trimming on both sides.
            return QString::fromStdString(cformat("%9.3g", 4.0 * M_PI * r * r * 5.0)).trimmed();
        };
        QString caption, value;
        p.onModal = [&](QDialog& d) {
            caption = d.windowTitle();
            value = child<QLabel>(d, "value")->text().trimmed();
            d.accept();
        };
        p.trigger(cmd::Radiometry);
        // For a standard buffer the caption takes only the part of the title after the file name.
        // The new spectrum further down appears with its whole title.
        QCOMPARE(caption, QStringLiteral("Радиометрия - Cигнал-фон"));
        QCOMPARE(value, expect(10));

        // The bar's "Настройки радиометрии" edits the same settings.
        p.onModal = [&](QDialog& d) {
            child<QLineEdit>(d, "distance")->setText(QStringLiteral("20"));
            child<QPushButton>(d, "set")->click();
        };
        QVERIFY(p.frame().doseBar()->actions().contains(p.frame().action(cmd::RadiometrySetup)));
        p.trigger(cmd::RadiometrySetup);
        QCOMPARE(p.modal.back(), std::string("zev::ADRadMod"));
        // The settings dialog writes mater.dat, so the new distance is read back from the file.
        // The next calculation must then use it.
        QCOMPARE(loadMaterDat(materDat).distance, std::string("20"));
        // The handler that edits the settings has to be replaced before Radiometry runs, because
        // both dialogs come through the same hook.
        p.onModal = [&](QDialog& d) {
            value = child<QLabel>(d, "value")->text().trimmed();
            d.accept();
        };
        p.trigger(cmd::Radiometry);
        QCOMPARE(value, expect(20));

        // Another spectrum window on top: its spectrum, its title.
        TFrameDocument* fresh = p.docs().newSpectrum();
        p.frame().mdiArea()->setActiveSubWindow(p.docs().windowOf(fresh));
        p.onModal = [&](QDialog& d) {
            caption = d.windowTitle();
            value = child<QLabel>(d, "value")->text().trimmed();
            d.accept();
        };
        p.trigger(cmd::Radiometry);
        QCOMPARE(caption, QString::fromStdString("Радиометрия - " + fresh->title()));
        // The new spectrum has no counts, so the flux is zero and %9.3g prints it as a plain 0.
        QCOMPARE(value, QStringLiteral("0"));
        fresh->setDirty(false);
    }

    void activityCommandsOpenTheirDialogsOverSignalMinusBackground() {
        Program p;
        loadSignal(p);
        // The flag must start out false, or the check after the command would not show that
        // opening the activity dialog sets it.
        QVERIFY(!p.ctx().signalFonFlag);
        p.trigger(cmd::ActivityByPeaks);
        AKProb* activity = p.dialogs().activity().activityDialog();
        QVERIFY(activity && activity->isVisible());
        // The dialog belongs to the signal-minus-background view, whichever window was active when
        // the command came.
        QCOMPARE(activity->parentWidget(), p.view(kBufSignalFon));
        QVERIFY(p.ctx().signalFonFlag);
        p.trigger(cmd::EffCalibrationByPeaks);
        QVERIFY(p.dialogs().activity().calibrationDialog());

        p.trigger(cmd::ActivityByErn);
        p.trigger(cmd::EffCalibrationByErn);
        // Only these two dialogs are recorded, because the two by-peaks dialogs above are
        // modeless. With no onModal set, both return at once.
        QCOMPARE(p.modal, (std::vector<std::string>{"zev::AkERN", "zev::AkERNg"}));

        // The calibration file commands: write and reset, each after its question.
        const auto rep = p.ws.paths().akprobRep;
        // Removing the file first means the text read below can only have come from the save
        // command.
        std::filesystem::remove(rep);
        p.ui.expectMessage(Answer::Yes);
        p.trigger(cmd::EffCalibrationSave);
        QCOMPARE(p.ui.messages().back().caption, std::string("Предупреждение"));
        QCOMPARE(fileText(rep), formatParamVectors(p.ctx().paramVectors));
        // Any value other than the default will do here. The clear command has to bring it back to
        // 1000.
        p.ctx().paramVectors[0].values[0] = 250.0;
        p.ui.expectMessage(Answer::Yes);
        p.trigger(cmd::EffCalibrationClear);
        QCOMPARE(p.ui.messages().back().caption, std::string("Внимание"));
        QCOMPARE(p.ctx().paramVectors[0].values[0], 1000.0);
        QCOMPARE(fileText(rep), formatParamVectors(p.ctx().paramVectors));
    }

    void protocolWindowEntriesAndTheQuestionOnClose() {
        Program p;
        loadSignal(p);
        p.activate(kBufSignalFon);
        p.trigger(cmd::ShowProtocol);
        ADProtViev* protocol = p.dialogs().protocol().view();
        QVERIFY(protocol);
        auto* window = qobject_cast<DocumentWindow*>(protocol->parentWidget());
        // A persistent window survives being closed by the user, unlike the windows of opened
        // protocol files, which the next test checks for the opposite.
        QVERIFY(window && window->isPersistent());
        QCOMPARE(p.current(), window);
        QCOMPARE(window->windowTitle(), QStringLiteral("Протокол-OBR12.TXT"));
        // The count is taken with the protocol window already open, so showing it again must leave
        // the number unchanged.
        const int windows = p.frame().mdiArea()->subWindowList().size();
        p.activate(kBufSignal);
        p.trigger(cmd::ShowProtocol);  // the tool box button: the same window comes back
        QCOMPARE(p.frame().mdiArea()->subWindowList().size(), windows);
        QCOMPARE(p.current(), window);

        // "Занести в протокол..." from the signal-minus-background window.
        p.activate(kBufSignalFon);
        p.onModal = [&](QDialog& d) {
            auto& dlg = static_cast<ADProtPar&>(d);
            QCOMPARE(dlg.spectrumField()->text(),
                     QString::fromStdString(p.buffer(kBufSignalFon).title()));
            dlg.button(ADProtPar::kAdd)->click();
        };
        p.trigger(cmd::AddToProtocol);
        QCOMPARE(p.modal.back(), std::string("zev::ADProtPar"));
        QVERIFY(protocol->text().find("Протокол обработки спектра гамма-излучения пробы:") !=
                std::string::npos);
        QCOMPARE(p.current(), window);
        // Adding an entry also brings the protocol window to the front and maximizes it, so the
        // next AddToProtocol is sent from there.
        QVERIFY(window->isMaximized());

        // The same from the protocol window itself (no spectrum view behind it).
        p.onModal = [&](QDialog& d) {
            // With the protocol window active there is no spectrum to name, so the field is empty.
            // The dialog still opens and is rejected, leaving the entry as it was.
            QCOMPARE(static_cast<ADProtPar&>(d).spectrumField()->text(), QString());
            d.reject();
        };
        p.trigger(cmd::AddToProtocol);
        QCOMPARE(p.modal.size(), size_t(2));

        // The edit and save commands of the menu reach the protocol window.
        p.frame().mdiArea()->setActiveSubWindow(window);
        // Kept so that undo can be checked against the exact text, not merely against a text that
        // is not empty.
        const std::string entry = protocol->text();
        p.trigger(cmd::EditClear);
        QCOMPARE(protocol->text(), std::string());
        p.trigger(cmd::EditUndo);
        QCOMPARE(protocol->text(), entry);
        const auto copy = p.ctx().settings.archDir / "OBR12.TXT";
        // The copy must not exist yet, otherwise finding it after FileSave would say nothing about
        // the command.
        QVERIFY(!std::filesystem::exists(copy));
        p.trigger(cmd::FileSave);
        QVERIFY(fileText(copy).find("Протокол обработки спектра") != std::string::npos);
        QVERIFY(!protocol->isModified());

        // Closing the program asks about a changed protocol: Cancel keeps it open, Yes saves
        // it under the copy name.
        protocol->appendPlainText(QStringLiteral("Заметка оператора"));
        // The save above cleared the modified mark. The appended line sets it again, and that is
        // what makes closing the program ask.
        QVERIFY(protocol->isModified());
        p.ui.expectMessage(Answer::Cancel);
        // QWidget::close() returns false when the close event is refused, so Cancel has stopped
        // the whole program from closing.
        QVERIFY(!p.frame().close());
        QCOMPARE(p.ui.messages().back().text,
                 std::string("Документ был изменен.\n\nХотите сохранить изменения ?"));
        QVERIFY(fileText(copy).find("Заметка оператора") == std::string::npos);
        p.ui.expectMessage(Answer::Yes);
        QVERIFY(p.frame().close());
        QVERIFY(fileText(copy).find("Заметка оператора") != std::string::npos);
    }

    void protocolFilesOpenAndDropIntoWindowsOfTheirOwn() {
        Program p;
        const auto old = p.ctx().settings.archDir / "OLD.TXT";
        // The archive folder may not exist in a fresh workspace, and the test file needs it before
        // it can be written.
        std::filesystem::create_directories(old.parent_path());
        QVERIFY(writeFileAtomic(old, utf8ToCp1251("Старый протокол\r\n")));
        p.files.openFilesAnswers.push_back({QString::fromStdString(old.string())});
        p.trigger(cmd::FileOpen);
        QCOMPARE(p.dialogs().protocolFileViews().size(), size_t(1));
        ADProtViev* v = p.dialogs().protocolFileViews().front();
        auto* w = qobject_cast<DocumentWindow*>(v->parentWidget());
        QVERIFY(w && !w->isPersistent());
        QCOMPARE(w->windowTitle(), QStringLiteral("OLD.TXT"));
        QCOMPARE(p.current(), w);
        QVERIFY(v->text().find("Старый протокол") != std::string::npos);

        // Its own close asks; Cancel keeps the window.
        v->setPlainText(QStringLiteral("Новый текст"));
        // Replacing the whole text leaves a Qt text document unmodified, so the mark is set by
        // hand. Without it the close would not ask.
        v->setModified(true);
        p.ui.expectMessage(Answer::Cancel);
        QVERIFY(!w->close());
        // At program close it asks again and Yes writes that file.
        p.ui.expectMessage(Answer::Yes);
        QVERIFY(p.frame().close());
        QVERIFY(fileText(old).find("Новый текст") != std::string::npos);
        // The frame has just closed, but the test goes on with the same Program. The flag is
        // cleared here because the destructor would do so only at the end.
        DocumentWindow::setApplicationClosing(false);

        // A dropped protocol gets a window too; an unreadable one only its message.
        p.frame().filesDropped({QString::fromStdString(old.string())});
        // The view opened through FileOpen is still counted after the frame was closed, so the
        // dropped file makes two.
        QCOMPARE(p.dialogs().protocolFileViews().size(), size_t(2));
        p.ui.expectMessage(Answer::Ok);
        // The message names the file that could not be read, and the number of views stays at two:
        // no empty window is left behind.
        p.frame().filesDropped({QString::fromStdString((old.parent_path() / "NONE.TXT").string())});
        QVERIFY(p.ui.messages().back().text.find("NONE.TXT") != std::string::npos);
        QCOMPARE(p.dialogs().protocolFileViews().size(), size_t(2));
    }

    void printingTheProtocolAndASpectrumWindow() {
        Program p;
        ProtocolPrinter& printer = p.dialogs().protocol().printer();
        // The checks below look for PDF files in the archive folder. With a real printer installed
        // the output would not go there, so the test does not apply.
        if (printer.hasSystemPrinter()) QSKIP("a system printer is installed");
        int confirmations = 0, setups = 0;
        // The comma expression counts the call and then returns true, which stands for a user who
        // confirmed the print dialog.
        printer.confirm = [&](QPrinter&, QWidget*) { return ++confirmations, true; };
        printer.pageSetup = [&](QPrinter&, QWidget*) { return ++setups, true; };
        p.trigger(cmd::FilePrinterSetup);
        QCOMPARE(setups, 1);

        loadSignal(p);
        const auto arch = p.ctx().settings.archDir;
        // A spectrum window prints its plot, named after its window.
        p.activate(kBufSignalFon);
        p.trigger(cmd::FilePrint);
        QCOMPARE(confirmations, 1);
        QVERIFY(std::filesystem::exists(arch / "Cигнал-фон.pdf"));
        // Also makes sure that the protocol's PDF is not there yet, so that finding it later is
        // due to the second print.
        QVERIFY(!std::filesystem::exists(arch / "OBR12.pdf"));

        // The protocol window prints its text under the copy name, which follows the Signal.
        p.trigger(cmd::ShowProtocol);
        // The same FilePrint command goes to whichever window is active, which is now the
        // protocol.
        p.trigger(cmd::FilePrint);
        QCOMPARE(confirmations, 2);
        QCOMPARE(printer.lastPageCount(), 1);
        QVERIFY(std::filesystem::exists(arch / "OBR12.pdf"));
    }

    void doseBarReachesTheCommandsTheMenuDoesNot() {
        Program p;
        QToolBar* bar = p.frame().doseBar();
        QCOMPARE(bar->windowTitle(), QStringLiteral("Дозиметр"));
        // Separators are entered as 0, the same convention the button tables use, so one
        // comparison covers both the order and the grouping.
        std::vector<int> ids;
        for (QAction* a : bar->actions()) {
            if (a->isSeparator()) {
                ids.push_back(0);
                continue;
            }
            const int id = a->property("zevCommand").toInt();
            ids.push_back(id);
            QVERIFY(!a->icon().isNull());
            QCOMPARE(a->statusTip().toStdString(), std::string(stringResource(id)));
            // No command on this bar has a menu item, so the bar is the only visible way to reach
            // it.
            QVERIFY(!menuText(id));
        }
        QCOMPARE(ids, (std::vector<int>{cmd::DoseRate, cmd::DoseSettings, cmd::ArchiveDirectory, 0,
                                        cmd::RadiometrySetup}));
        // The two bars of the system keep their buttons.
        int buttons = 0;
        for (QAction* a : p.frame().toolBar()->actions())
            if (!a->isSeparator()) ++buttons;
        QCOMPARE(buttons, 18);
        // Without a spectrometer there is no dose-rate measurement.
        p.frame().updateCommandStates();
        QVERIFY(!p.frame().action(cmd::DoseRate)->isEnabled());
        QVERIFY(p.frame().action(cmd::ArchiveDirectory)->isEnabled());
    }

    void openDialogsGoBeforeTheDocuments() {
        Program p;
        loadSignal(p);
        p.activate(kBufSignalFon);
        p.trigger(cmd::PeakSearch);
        p.trigger(cmd::ActivityByPeaks);
        p.trigger(cmd::EffCalibrationByPeaks);
        // Energy calibration warns before it opens its dialog, so the Ok has to be queued first.
        p.ui.expectMessage(Answer::Ok);
        p.trigger(cmd::EnergyCalibration);
        p.trigger(cmd::ShowProtocol);
        // A QPointer turns null when its object is destroyed, so it can be tested after the
        // program is gone, where a plain pointer would dangle.
        QPointer<QDialog> list = p.dialogs().peakLists().dialog();
        QPointer<QDialog> activity = p.dialogs().activity().activityDialog();
        QPointer<QDialog> calibration = p.dialogs().activity().calibrationDialog();
        QPointer<QDialog> energy = p.dialogs().calibrationDialog();
        QPointer<QWidget> protocol = p.dialogs().protocol().view();
        QVERIFY(list && activity && calibration && energy && protocol);
        // A modified protocol could raise a question during shutdown, and none is scripted here.
        p.dialogs().protocol().view()->setModified(false);
        // Destroys the whole program while the Program struct lives on. The workspace and scripted
        // answers are still there for anything used during the teardown.
        p.app.reset();
        QVERIFY(!list && !activity && !calibration && !energy && !protocol);
    }
};

// QTEST_MAIN supplies main() with a QApplication, which widgets need. The moc output is included
// below it because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestDialogCommands)
#include "test_dialog_commands.moc"
