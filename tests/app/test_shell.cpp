// The shell driven the way a user drives it: start-up, the file commands, copying between
// windows, routing and enabling of commands, hints, help, closing.
#include <sys/wait.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QStatusBar>
#include <QTableWidget>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QWindow>

#include "app/app_context.h"
#include "app/app_setup.h"
#include "app/application.h"
#include "app/archive_dir_dialog.h"
#include "app/buffer_drag.h"
#include "app/dialog_commands.h"
#include "app/main_frame.h"
#include "app/tool_box.h"
#include "app_test_support.h"
#include "interchange/spectrum_io.h"
#include "peaks/ui/peak_table.h"
#include "platform/atomic_file.h"
#include "platform/numbers.h"
#include "platform/profile.h"
#include "platform/ui/command_ids.h"
#include "platform/ui/help_window.h"
#include "protocol/protocol_journal.h"
#include "protocol/ui/protocol_session.h"
#include "protocol/ui/protocol_window.h"
#include "spectrum/qel_file.h"
#include "spectrum/spectrum_record.h"
#include "support/temp_dir.h"

using namespace zev;
using namespace zev::test;

namespace {

// QString keeps UTF-16 while document titles and the expected literals are std::string.
// toStdString gives UTF-8, so both sides of a QCOMPARE have one type and Cyrillic text is compared
// byte for byte.
std::string text(const QString& s) {
    return s.toStdString();
}

// One started program on a fresh workspace, with fake views and scripted answers.
struct Shell {
    // Order matters here: the workspace is prepared and the answers to start-up questions are
    // queued before start() runs, because start() may already read those files and ask.
    // startupMessages must equal the number of boxes expected during start-up, and startupAnswer
    // is given to each of them.
    explicit Shell(const std::function<void(TestWorkspace&)>& prepare = {}, int startupMessages = 0,
                   Answer startupAnswer = Answer::Ok) {
        if (prepare) prepare(ws);
        for (int i = 0; i < startupMessages; ++i)
            ui.expectMessage(startupAnswer);
        QelAppOptions o;
        o.ui = &ui;
        o.files = &files;
        o.sound = false;
        o.accumulationPanel = false;
        // Every view the program asks for is a FakeView, remembered in creation order. Tests rely
        // on that order: views[kBufFon] is taken as the view of that standard buffer, and
        // views.back() as that of the newest window. The vector holds plain pointers for looking
        // at; Shell itself deletes none of them.
        o.viewFactory = [this](TFrameDocument& d, int) -> QWidget* {
            auto* v = new FakeView(d);
            views.push_back(v);
            return v;
        };
        app = std::make_unique<QelApp>(ws.paths(), o);
        // The fake accumulation is linked before start(), so that no step of the start-up runs
        // without it.
        app->setAccumulationLink(&accumulation);
        app->start();
    }
    // The closing flag is set through a static function, so it would outlast this Shell and reach
    // the next test in the same process. The destructor body runs before the members are
    // destroyed, so the windows owned through app are also torn down with the flag cleared.
    ~Shell() { DocumentWindow::setApplicationClosing(false); }
    DocManager& docs() { return app->docs(); }
    MainFrame& frame() { return app->frame(); }
    // The result is dereferenced without a check, so i has to be the index of a standard buffer
    // (the kBuf constants, 0 to 3). Documents made by newSpectrum() are reached through the
    // pointer it returns.
    TFrameDocument& buffer(int i) { return *docs().standardDocument(i); }
    void activate(int i) { docs().activateStandard(i); }
    // "Загрузить..." into standard buffer i, the file dialog answering with `file`.
    void loadInto(int i, const std::filesystem::path& file) {
        // FileLoad works on the active window, hence the activation first. The answer has to be
        // queued before the dispatch, since the file is asked for while the command runs.
        activate(i);
        files.openFileAnswers.push_back(QString::fromStdString(file.string()));
        frame().dispatch(cmd::FileLoad);
    }
    std::string title(int i) { return buffer(i).title(); }
    std::string ini(const char* section, const char* key) {
        return Profile::load(ws.paths().iniPath).getString(section, key, "<none>");
    }

    // The order of these members is part of the design. They are destroyed from the last to the
    // first, so app goes while the workspace, the scripted answers and the accumulation that it
    // was given pointers to still exist. Keep app at the end when adding a member.
    TestWorkspace ws;
    ScriptedInteraction ui;
    ScriptedFiles files;
    FakeAccumulation accumulation;
    std::vector<FakeView*> views;
    std::unique_ptr<QelApp> app;
};

// A small peak whose top (channel 102 of the file) is `top` counts.
std::vector<int32_t> peakCounts(int32_t top = 200) {
    // writeSpectrumFile places the first value at channel 100, so index 2, the top, lands on
    // channel 102. With {1, 2, 3} channel 101 likewise holds 2, and there the third argument is 10
    // instead of 100, so that argument does not move the counts.
    return {10, 50, top, 50, 10};
}

}  // namespace

// Qt Test runs the private slots in the order of their declaration. Each test that needs the
// program builds its own Shell on a fresh workspace, so windows, settings and queued answers do
// not carry over. Process-wide switches, such as the write fault, do carry over, and the test that
// sets one has to reset it.
class TestShell : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() { initApplicationResources(); }
    // Runs after each test, when the locals of that test are already gone, so a failure recorded
    // while its Shell was being destroyed is counted against it as well.
    void cleanup() { QCOMPARE(newInteractionFailures(), 0); }

    void startupReportsMissingCalibrationFiles() {
        Shell shell(
            [](TestWorkspace& ws) {
                // Both files go before the program starts. Each missing file brings its own box,
                // which is why two start-up messages are announced to Shell below.
                std::filesystem::remove(ws.dir() / "ZEV.rep");
                std::filesystem::remove(ws.dir() / "ZEV.pol");
            },
            2);
        // Both messages came up during start-up (the scripted user answers with OK).
        const auto boxes = shell.ui.messages();
        QCOMPARE(int(boxes.size()), 2);
        // The boxes are compared by position: the one for ZEV.rep comes first, the one about
        // stabilization second. The trailing newline and blank belong to the expected text.
        QCOMPARE(boxes[0].text, cformat("Невозможно загрузить калибровочный файл %s\n ",
                                        (shell.ws.dir() / "ZEV.rep").string().c_str()));
        QCOMPARE(boxes[0].caption, std::string("QEL"));
        QVERIFY(boxes[0].icon == Icon::Exclamation);
        QCOMPARE(boxes[1].caption, std::string("ZEV"));
        // The word after "стабилизации" begins with a Latin "c", not the Cyrillic letter that
        // looks the same. The comparison is by bytes, so retyping the word on a Russian keyboard
        // would make the search fail.
        QVERIFY(boxes[1].text.find("Работа без стабилизации cпектрометрического тракта. ") !=
                std::string::npos);

        // Without its file the stabilization is off and cannot be switched on.
        QAction* stab = shell.frame().action(cmd::Stabilization);
        QVERIFY(!stab->isChecked());
        shell.ui.expectMessage(Answer::Ok);
        shell.frame().dispatch(cmd::Stabilization);
        QCOMPARE(shell.ui.messages().back().text,
                 std::string("Не загружен файл ZEV.POL. \nРабота без стабилизации "
                             "cпектрометрического тракта. "));
        QCOMPARE(shell.ui.messages().back().caption, std::string("Стабилизация"));
        QVERIFY(!stab->isChecked());
        // A refused switch must not leave a trace in the settings: the key is still absent, not
        // "0". Otherwise the refusal would look like a choice of the user in later sessions.
        QCOMPARE(shell.ini("main", "StabWorkEnable"), std::string("<none>"));
    }

    void stabilizationSwitchWritesItsKey() {
        Shell shell;
        QAction* stab = shell.frame().action(cmd::Stabilization);
        // With the calibration files in place and no key written yet the switch starts on. The two
        // dispatches therefore write "0" and then "1", and each value is read from the file right
        // after its dispatch, without waiting for shutdown.
        QVERIFY(stab->isChecked());
        shell.frame().dispatch(cmd::Stabilization);
        QVERIFY(!stab->isChecked());
        QCOMPARE(shell.ini("main", "StabWorkEnable"), std::string("0"));
        shell.frame().dispatch(cmd::Stabilization);
        QVERIFY(stab->isChecked());
        QCOMPARE(shell.ini("main", "StabWorkEnable"), std::string("1"));
    }

    void shutdownWritesTheExitKeys() {
        Shell shell([](TestWorkspace& ws) {
            // The key is given a value other than "0" before the start, so the "0" found after
            // shutdown must have been written by the program and cannot be a leftover of the
            // workspace.
            writePrivateProfileString("qeldriver", "currentdriver", "5", ws.paths().iniPath);
        });
        shell.app->shutdown();
        QCOMPARE(shell.ini("qeldriver", "currentdriver"), std::string("0"));
        QVERIFY(shell.ini("qelfile", "ReperFile") != "<none>");
        // This key lives in the second settings file, qelIniPath. The empty default makes a
        // missing key differ from the expected "0".
        QCOMPARE(Profile::load(shell.ws.paths().qelIniPath).getString("qeldriver", "NKanal", ""),
                 std::string("0"));
    }

    void aFailedSettingsWriteIsReportedOnceNamingTheFile() {
        Shell shell;
        QAction* stab = shell.frame().action(cmd::Stabilization);
        const std::string before = test::readBytes(shell.ws.paths().iniPath);
        // Every write fails from here on, as on a full disk.
        setWriteFaultForTesting(0);
        // One answer is queued although three steps try to write: two switches and the shutdown. A
        // second report would find no answer waiting, and the message count below would be 2
        // instead of 1.
        shell.ui.expectMessage(Answer::Ok);
        shell.frame().dispatch(cmd::Stabilization);
        shell.frame().dispatch(cmd::Stabilization);
        shell.app->shutdown();
        // The fault holds for the whole process, so it is lifted before the first check. A failing
        // QCOMPARE returns from the test at once; placed above this line it would leave every
        // later test with a disk that refuses writes.
        setWriteFaultForTesting(std::nullopt);
        // The switch works for the session all the same; the user heard once that it is lost.
        QVERIFY(stab->isChecked());
        QCOMPARE(int(shell.ui.messages().size()), 1);
        QCOMPARE(shell.ui.messages()[0].text,
                 "Невозможно записать файл " + shell.ws.paths().iniPath.string());
        QCOMPARE(shell.ui.messages()[0].caption, std::string("ZEV"));
        QVERIFY(shell.ui.messages()[0].icon == Icon::Exclamation);
        // The bytes are the same as before the fault, so the failed attempts neither cut the
        // settings file short nor left half of the new text in it.
        QCOMPARE(test::readBytes(shell.ws.paths().iniPath), before);
    }

    void startUpRemovesTheTemporariesOfAnInterruptedWrite() {
        // A process killed between writing and renaming leaves its temporary beside the file.
        const pid_t child = ::fork();
        // The child exists just to supply the number of a process that is surely gone. _exit ends
        // it without running the exit handlers or flushing the buffers copied from the parent, and
        // waitpid then reaps it; until that moment the number would still belong to an existing
        // process.
        if (child == 0) ::_exit(0);
        ::waitpid(child, nullptr, 0);
        // Declared outside because the workspace folder is known only once Shell is being built.
        // The lambda fills it in through the reference, before the program starts.
        std::filesystem::path stale;
        Shell shell([&](TestWorkspace& ws) {
            stale = ws.dir() / atomicTempName("ZEV.INI", child, 0);
            test::writeBytes(stale, "[main]\r\n");
        });
        QVERIFY(!std::filesystem::exists(stale));
        QVERIFY(std::filesystem::exists(shell.ws.paths().iniPath));
    }

    void newWindowsAreNumberedFromOne() {
        Shell shell;
        TFrameDocument* a = shell.docs().newSpectrum();
        TFrameDocument* b = shell.docs().newSpectrum();
        const auto arch = shell.app->context().settings.archDir;
        // A new spectrum gets its file path at once, in the archive folder and with a two-digit
        // number, although nothing has been saved there yet. The title carries the same number
        // without the leading zero and ends in three blanks, which are part of it.
        QCOMPARE(a->path()->string(), (arch / "NEW01.QEL").string());
        QCOMPARE(b->path()->string(), (arch / "NEW02.QEL").string());
        QCOMPARE(a->title(), std::string("Новый спектр 1   "));
        QCOMPARE(b->title(), std::string("Новый спектр 2   "));
        QCOMPARE(text(shell.docs().windowOf(b)->windowTitle()), b->title());
    }

    void loadingIntoSignalTitlesBothWindows() {
        Shell shell;
        const auto file = shell.ws.dir() / "ARCH" / "A.QEL";
        writeSpectrumFile(file, peakCounts(), 100);
        shell.loadInto(kBufSignal, file);
        QCOMPARE(shell.title(kBufSignal), std::string("A.QEL - Сигнал"));
        // "Cигнал-фон" starts with a Latin C, while "Сигнал" starts with the Cyrillic letter. The
        // two look alike, so copy these strings rather than retyping them.
        QCOMPARE(shell.title(kBufSignalFon), std::string("A.QEL - Cигнал-фон"));
        QCOMPARE(text(shell.docs().standardWindow(kBufSignal)->windowTitle()),
                 std::string("A.QEL - Сигнал"));
        // The background is empty, so signal minus background is the signal itself.
        QCOMPARE(shell.buffer(kBufSignalFon).record()->measuredCounts[102], 200);
        // Loading also moves the archive folder in the settings to the folder the file came from.
        QCOMPARE(shell.ini("qeldir", "ArchDir"), file.parent_path().string());
        QCOMPARE(text(shell.docs().standardWindow(kBufSignalFon)->windowTitle()),
                 std::string("A.QEL - Cигнал-фон"));
    }

    void failedLoadLeavesTheWindowAlone() {
        Shell shell;
        const auto good = shell.ws.dir() / "ARCH" / "A.QEL";
        writeSpectrumFile(good, peakCounts(), 100);
        // A good file is loaded first so that there is something to lose. With an empty buffer, a
        // window left alone and a window cleared by the failed load would look the same.
        shell.loadInto(kBufSignal, good);

        const auto bad = shell.ws.dir() / "ARCH" / "BROKEN.QEL";
        QVERIFY(writeFileAtomic(bad, "1024\r\n999\r\n"));
        shell.files.openFileAnswers.push_back(QString::fromStdString(bad.string()));
        shell.ui.expectMessage(Answer::Ok);  // the document's own "cannot load" message
        shell.frame().dispatch(cmd::FileLoad);
        QCOMPARE(shell.ui.messages().back().caption, std::string("QEL"));
        QCOMPARE(shell.title(kBufSignal), std::string("A.QEL - Сигнал"));
        QCOMPARE(shell.buffer(kBufSignal).record()->measuredCounts[102], 200);
        // The word "bad" in a description is what makes a later load keep the old titles, as the
        // next test shows. A failed load must not leave that mark on the record that stays in the
        // buffer.
        QVERIFY(!shell.buffer(kBufSignal).record()->descriptionContains("bad"));
    }

    void aFileMarkedBadIsLoadedButKeepsTheTitles() {
        Shell shell;
        const auto a = shell.ws.dir() / "ARCH" / "A.QEL";
        writeSpectrumFile(a, peakCounts(), 100);
        shell.loadInto(kBufSignal, a);
        const auto file = shell.ws.dir() / "ARCH" / "C.QEL";
        // The word anywhere in the description is enough, here as part of a remark on the weather.
        // The top of 50 instead of 200 shows which file the counts came from while the titles
        // still name A.QEL.
        writeSpectrumFile(file, peakCounts(50), 100, "bad weather, sample 3");
        shell.loadInto(kBufSignal, file);
        QCOMPARE(shell.title(kBufSignal), std::string("A.QEL - Сигнал"));
        QCOMPARE(shell.title(kBufSignalFon), std::string("A.QEL - Cигнал-фон"));
        QCOMPARE(text(shell.docs().standardWindow(kBufSignal)->windowTitle()),
                 std::string("A.QEL - Сигнал"));
        // The spectrum itself is taken, and what is computed from it follows.
        QCOMPARE(shell.buffer(kBufSignal).record()->measuredCounts[102], 50);
        QCOMPARE(shell.buffer(kBufSignalFon).record()->measuredCounts[102], 50);
    }

    // The table of all peaks is in the window menu and shows the peaks of the active window.
    void thePeakTableFollowsTheActiveWindow() {
        Shell shell;
        shell.frame().show();
        PeakTable* table = shell.app->peakTable();
        QVERIFY(table);
        QAction* toggle = shell.frame().findChild<QAction*>(QStringLiteral("showPeakTable"));
        QVERIFY(toggle);
        QVERIFY(shell.frame().topMenu(QStringLiteral("Окно"))->actions().contains(toggle));
        toggle->trigger();
        QVERIFY(table->isVisible());
        for (int buffer : {kBufSignal, kBufFon}) {
            shell.activate(buffer);
            QCOMPARE(table->document(), &shell.buffer(buffer));
        }
        // The peak is put straight into the document's set, so peaksChanged() has to announce it
        // before the table is read. kBufFon was the last buffer activated in the loop, so its
        // peaks are the ones on display and the row count becomes 1.
        shell.buffer(kBufFon).peaks.insert(TPic{});
        shell.buffer(kBufFon).peaksChanged();
        QCOMPARE(table->table()->rowCount(), 1);
    }

    // Unsaved protocol text a crash left behind is offered back when the program starts.
    void theProtocolTextOfACrashedSessionIsOfferedBack() {
        Shell shell(
            [](TestWorkspace& ws) {
                // The journal must be on disk before the program starts, as it would be after a
                // crash. The single start-up message is the offer to restore it, answered with Yes
                // by the arguments below.
                writeFileAtomic(protocolJournalPath(ws.paths()),
                                protocolJournalBytes({1700000000, "Образец 12\nне сохранено\n"}));
            },
            1, Answer::Yes);
        QCOMPARE(shell.ui.messageCount(), 1);
        // rfind with position 0 can match only at the start of the string, so this is a test for a
        // prefix; what follows the question is left open.
        QVERIFY(shell.ui.messages()[0].text.rfind("Восстановить несохранённый текст протокола",
                                                  0) == 0);
        ADProtViev* view = shell.app->dialogs().protocol().view();
        QVERIFY(view);
        QCOMPARE(view->text(), std::string("Образец 12\nне сохранено\n"));
        // The restored text counts as modified because it still exists in no saved file. Were the
        // view unmodified, the text could be lost a second time without a question on closing.
        QVERIFY(view->isModified());
    }

    void loadIsDisabledWhileTheProtocolIsActive() {
        Shell shell;
        QAction* load = shell.frame().action(cmd::FileLoad);
        shell.activate(kBufSignal);
        // The command states are refreshed by hand, so the check does not depend on when the event
        // loop would get to it.
        shell.frame().updateCommandStates();
        QVERIFY(load->isEnabled());
        QMdiSubWindow* protocol =
            shell.docs().addOtherWindow(new QWidget, QStringLiteral("ZEV_PROT.TXT"), true);
        protocol->show();
        shell.frame().mdiArea()->setActiveSubWindow(protocol);
        protocol->widget()->setFocus();
        shell.frame().updateCommandStates();
        QVERIFY(!load->isEnabled());
        // Display commands have no receiver there either.
        QVERIFY(!shell.frame().action(cmd::ZoomIn)->isEnabled());
        // Load run anyway with the protocol on top touches no spectrum window.
        const auto file = shell.ws.dir() / "ARCH" / "A.QEL";
        writeSpectrumFile(file, peakCounts(), 100);
        // A valid file is offered on purpose. If the load wrongly fell back to some spectrum
        // window it would succeed, and the loop below would find 200 counts in channel 102 or a
        // title starting with A.QEL. All four standard buffers are checked, whichever was active
        // before.
        shell.files.openFileAnswers.push_back(QString::fromStdString(file.string()));
        shell.docs().loadIntoActive();
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(shell.title(i), std::string(standardBuffer(i).title));
            QCOMPARE(shell.buffer(i).record()->measuredCounts[102], 0);
        }
    }

    void commandsReachTheirReceivers() {
        Shell shell;
        shell.activate(kBufFon);
        // The view is picked by buffer index, which holds because the views of the standard
        // buffers were created first and in buffer order.
        FakeView* fon = shell.views[kBufFon];
        shell.frame().action(cmd::ZoomIn)->trigger();
        QCOMPARE(fon->handled, std::vector<int>{cmd::ZoomIn});
        // The application's command: a new window.
        const size_t before = shell.docs().documents().size();
        shell.frame().action(cmd::FileNew)->trigger();
        QCOMPARE(shell.docs().documents().size(), before + 1);
        // The view of the new window gets the display commands now.
        shell.frame().action(cmd::Logarithm)->trigger();
        // The newest view is the last one in the list. The second check matters as much: the
        // earlier view still has its single command, so the display command went to one receiver
        // and was not broadcast.
        QCOMPARE(shell.views.back()->handled, std::vector<int>{cmd::Logarithm});
        QCOMPARE(fon->handled.size(), size_t(1));
        // The frame's: tiling changes the window geometry.
        QMdiSubWindow* w = shell.docs().standardWindow(kBufNakop);
        const QRect maximized = w->geometry();
        shell.frame().action(cmd::WindowTile)->trigger();
        QVERIFY(w->geometry() != maximized);
        // The tool box buttons activate their buffers.
        shell.frame().action(cmd::ShowSignal)->trigger();
        QCOMPARE(shell.frame().mdiArea()->currentSubWindow(),
                 shell.docs().standardWindow(kBufSignal));
    }

    void exitHintShowsWhileTheItemIsHighlighted() {
        Shell shell;
        shell.frame().show();
        QMenu* file = shell.frame().topMenu(QStringLiteral("Файл"));
        QVERIFY(file);
        QAction* exit = shell.frame().action(cmd::Exit);
        QCOMPARE(exit->text(), QStringLiteral("&Выход\tAlt+F4"));
        // popup() returns at once, unlike exec(), so the test can go on while the menu is open.
        // Making the action active stands for the mouse resting on it, and the hint must be in the
        // status bar while the menu is still up.
        file->popup(QPoint(10, 10));
        QVERIFY(QTest::qWaitForWindowExposed(file));
        file->setActiveAction(exit);
        QCOMPARE(shell.frame().statusBar()->currentMessage(),
                 QStringLiteral("Завершить qelApp с запросом о сохранении изменений"));
        file->close();
    }

    void copyIntoARunningAccumulationAsksFirst() {
        Shell shell;
        const auto file = shell.ws.dir() / "ARCH" / "A.QEL";
        writeSpectrumFile(file, peakCounts(), 100);
        shell.loadInto(kBufSignal, file);

        shell.accumulation.running = true;
        QWidget* signal = shell.docs().standardWindow(kBufSignal);
        QWidget* nakop = shell.docs().standardWindow(kBufNakop);
        shell.ui.expectMessage(Answer::No);
        // The copy is asked for in the way the windows ask for it: a signal with the source window
        // first and the target second. The slots run before emit returns, so the results can be
        // checked on the next line.
        emit shell.app->context().notifier.copySpectrum(signal, nakop);
        QCOMPARE(shell.ui.messages().back().text,
                 std::string("Процесс накопления будет прерван!\n   Копировать спектр в окно "
                             "Накопление?"));
        QCOMPARE(shell.ui.messages().back().caption, std::string("Идет процесс накопления данных"));
        QCOMPARE(shell.accumulation.stops, 0);
        QCOMPARE(shell.buffer(kBufNakop).record()->displayCounts[102], 0);
        QCOMPARE(shell.title(kBufNakop), std::string("Накопление"));

        // Yes stops it; the copy itself is then confirmed with both titles.
        shell.ui.expectMessage(Answer::Yes);
        // Two questions follow one another, and the answers are taken in the order they were
        // queued: Yes to the interruption, then Ok to the copy itself. After No above the second
        // question did not come up, which is why one answer was enough there.
        shell.ui.expectMessage(Answer::Ok);
        emit shell.app->context().notifier.copySpectrum(signal, nakop);
        QCOMPARE(shell.ui.messages().back().text, std::string(" A.QEL - Сигнал в Накопление "));
        QCOMPARE(shell.ui.messages().back().caption, std::string("Копирование спектра:"));
        QCOMPARE(shell.accumulation.stops, 1);
        QCOMPARE(shell.accumulation.takeOvers, 1);
        QCOMPARE(shell.buffer(kBufNakop).record()->displayCounts[102], 200);
        // The new title joins the file name of the source title to the name of the target buffer:
        // "A.QEL - Сигнал" copied into "Накопление" gives "A.QEL - Накопление".
        QCOMPARE(shell.title(kBufNakop), std::string("A.QEL - Накопление"));
    }

    // Dropping a buffer button's drag on another button copies between the two buffers.
    void toolBoxDropCopiesBetweenBuffers() {
        Shell shell;
        const auto file = shell.ws.dir() / "ARCH" / "A.QEL";
        writeSpectrumFile(file, peakCounts(), 100);
        shell.loadInto(kBufNakop, file);
        QCOMPARE(shell.title(kBufNakop), std::string("A.QEL - Накопление"));

        shell.frame().show();
        BufferButton* target = shell.frame().toolBox()->bufferButton(kBufSignal);
        QVERIFY(target);
        // Drag and drop events only point to the mime data and do not own it. The same object
        // serves both drags in this test, so it is deleted by hand at the end and not between
        // them.
        QMimeData* mime = makeBufferMime(kBufNakop);
        const QPoint at = target->rect().center();
        // The events are sent straight to the button, without a real drag, which would run its own
        // loop and wait for the mouse. The enter event has to be accepted first, since Qt delivers
        // a drop only to a widget that accepted the drag.
        QDragEnterEvent enter(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        shell.ui.expectMessage(Answer::Ok);
        QApplication::sendEvent(target, &drop);
        // The copy may be made after the drop event has returned, so the title is polled with the
        // event loop running. The checks after it can then be immediate.
        QTRY_COMPARE(shell.title(kBufSignal), std::string("A.QEL - Сигнал"));
        QCOMPARE(shell.ui.messages().back().text, std::string(" A.QEL - Накопление в Сигнал "));
        QCOMPARE(shell.title(kBufSignalFon), std::string("A.QEL - Cигнал-фон"));
        QCOMPARE(shell.buffer(kBufSignalFon).record()->measuredCounts[102], 200);

        // The same drag dropped on any spectrum window copies into that window.
        TFrameDocument* mine = shell.docs().newSpectrum();
        DocumentWindow* window = shell.docs().windowOf(mine);
        window->show();
        QDragEnterEvent enterWindow(QPoint(5, 5), Qt::CopyAction, mime, Qt::LeftButton,
                                    Qt::NoModifier);
        QApplication::sendEvent(window, &enterWindow);
        QVERIFY(enterWindow.isAccepted());
        QDropEvent dropWindow(QPoint(5, 5), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        shell.ui.expectMessage(Answer::Ok);
        QApplication::sendEvent(window, &dropWindow);
        QTRY_COMPARE(mine->record()->displayCounts[102], 200);
        // The four blanks at the end are three from the title "Новый спектр 1   " and one that the
        // message puts after the target name, the same one that follows "Сигнал" in the earlier
        // message.
        QCOMPARE(shell.ui.messages().back().text,
                 std::string(" A.QEL - Накопление в Новый спектр 1    "));
        delete mime;
    }

    // The same copy from the button's context menu and from the keyboard.
    void toolBoxCopiesByMenuAndKeyboard() {
        Shell shell;
        const auto file = shell.ws.dir() / "ARCH" / "A.QEL";
        writeSpectrumFile(file, peakCounts(), 100);
        shell.loadInto(kBufNakop, file);
        shell.frame().show();
        BufferButton* nakop = shell.frame().toolBox()->bufferButton(kBufNakop);
        BufferButton* signal = shell.frame().toolBox()->bufferButton(kBufSignal);
        BufferButton* fon = shell.frame().toolBox()->bufferButton(kBufFon);

        // The menu has no parent, so the test owns it. It lists the other three standard buffers
        // and leaves out the button's own, which puts "Сигнал" at index 1, the entry triggered
        // below.
        std::unique_ptr<QMenu> menu(nakop->makeCopyMenu(nullptr));
        QStringList texts;
        for (QAction* a : menu->actions())
            texts << a->text();
        QCOMPARE(texts, (QStringList{QStringLiteral("Копировать в «Фон»"),
                                     QStringLiteral("Копировать в «Сигнал»"),
                                     QStringLiteral("Копировать в «Cигнал-фон»")}));
        shell.ui.expectMessage(Answer::Ok);
        menu->actions().at(1)->trigger();
        QCOMPARE(shell.title(kBufSignal), std::string("A.QEL - Сигнал"));
        QCOMPARE(shell.ui.messages().back().text, std::string(" A.QEL - Накопление в Сигнал "));

        // Ctrl+V with nothing taken, and on the buffer itself, copies nothing.
        const int before = shell.ui.messageCount();
        QTest::keyClick(fon, Qt::Key_V, Qt::ControlModifier);
        QTest::keyClick(signal, Qt::Key_C, Qt::ControlModifier);
        QTest::keyClick(signal, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(shell.ui.messageCount(), before);
        shell.ui.expectMessage(Answer::Ok);
        QTest::keyClick(fon, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(shell.ui.messages().back().text, std::string(" A.QEL - Сигнал в Фон "));
        QTRY_COMPARE(shell.title(kBufFon), std::string("A.QEL - Фон"));
    }

    void titleStemRule() {
        struct Case {
            const char* title;
            std::optional<std::string> stem;
        };
        // The stem is the file name in front of " - ", or the whole title if it is just a file
        // name. A blank inside the name does not end it, a trailing blank after the buffer name
        // does no harm, and a title without a file name gives no stem at all, which is different
        // from an empty one.
        const Case cases[] = {{"A.QEL - Сигнал", "A.QEL"},
                              {"DEF_FON.QEL - Фон ", "DEF_FON.QEL"},
                              {"X.QEL", "X.QEL"},
                              {"Новый спектр 1   ", std::nullopt},
                              {"my file.QEL - Фон", "my file.QEL"}};
        for (const Case& c : cases)
            QCOMPARE(titleStem(c.title), c.stem);
    }

    void saveAsKeepsTheDocumentInItsOwnFileFirst() {
        Shell shell;
        shell.activate(kBufSignal);
        TFrameDocument& signal = shell.buffer(kBufSignal);
        // The value is written straight into the record, and 77 in channel 5 is then looked for in
        // both files that the successful save writes.
        signal.getRecord()->measuredCounts[5] = 77;
        const auto target = shell.ws.dir() / "out" / "S.QEL";
        // The target folder is not the archive folder, so a change of ArchDir can be told from its
        // earlier value: it must not happen after the failed save and must happen after the good
        // one.
        std::filesystem::create_directories(target.parent_path());
        const QString q = QString::fromStdString(target.string());

        // Cancel at the overwrite question: nothing changes.
        QVERIFY(writeFileAtomic(target, "old"));
        shell.files.saveFileAnswers.push_back(q);
        shell.ui.expectMessage(Answer::Cancel);
        shell.frame().dispatch(cmd::FileSaveAs);
        QCOMPARE(shell.ui.messages().back().text,
                 cformat("Файл %s уже существует, переписать ?", target.string().c_str()));
        QCOMPARE(*readFileBytes(target), std::string("old"));
        QCOMPARE(shell.title(kBufSignal), std::string("Сигнал"));
        QCOMPARE(shell.files.captions.back(),
                 QStringLiteral("Сохранить спектр [Сигнал] в новом файле"));

        // A failing write keeps the old file and the old title.
        shell.files.saveFileAnswers.push_back(q);
        shell.ui.expectMessage(Answer::Ok);
        // The first answer agrees to overwrite, the second acknowledges the write error. The error
        // is therefore the last message, which is what the check below reads.
        shell.ui.expectMessage(Answer::Ok);
        setWriteFaultForTesting(10);
        shell.frame().dispatch(cmd::FileSaveAs);
        // Lifted before the checks, since a failing one would leave the test with the fault still
        // set for the whole process.
        setWriteFaultForTesting(std::nullopt);
        QCOMPARE(shell.ui.messages().back().text,
                 cformat("Ошибка записи файла %s ", target.string().c_str()));
        QCOMPARE(*readFileBytes(target), std::string("old"));
        QCOMPARE(shell.title(kBufSignal), std::string("Сигнал"));
        QVERIFY(shell.ini("qeldir", "ArchDir") != target.parent_path().string());

        // Success: the new file, the titles of the signal and of what is computed from it, the
        // archive folder; the buffer was first written to its own file, which it keeps.
        shell.files.saveFileAnswers.push_back(q);
        shell.ui.expectMessage(Answer::Ok);
        shell.frame().dispatch(cmd::FileSaveAs);
        const Result<Frame_qel> backRead = loadQelFile(
            target, Frame_qel(shell.app->context().spectrumEnv.defaultChannelCount, Repers{}, 0));
        QVERIFY(backRead.ok());
        const Frame_qel& back = *backRead;
        QCOMPARE(back.measuredCounts[5], 77);
        QCOMPARE(shell.title(kBufSignal), std::string("S.QEL - Сигнал"));
        QCOMPARE(shell.title(kBufSignalFon), std::string("S.QEL - Cигнал-фон"));
        QCOMPARE(text(shell.docs().standardWindow(kBufSignalFon)->windowTitle()),
                 std::string("S.QEL - Cигнал-фон"));
        QCOMPARE(shell.ini("qeldir", "ArchDir"), target.parent_path().string());
        // Save as does not move the buffer to the new file. The document keeps SIGNAL.QEL as its
        // path although its title now names S.QEL, so the title cannot be used to find out where
        // the buffer is stored.
        QCOMPARE(signal.path()->string(), (shell.ws.dir() / "SIGNAL.QEL").string());
        const Result<Frame_qel> ownRead = loadQelFile(
            shell.ws.dir() / "SIGNAL.QEL",
            Frame_qel(shell.app->context().spectrumEnv.defaultChannelCount, Repers{}, 0));
        QVERIFY(ownRead.ok());
        const Frame_qel& own = *ownRead;
        QCOMPARE(own.measuredCounts[5], 77);
        // The content is in the buffer's own file too, so closing the program now has nothing to
        // ask about this document.
        QVERIFY(!signal.isDirty());
    }

    void savingTheBackgroundOnCloseReplacesTheDefaultBackground() {
        Shell shell;
        TFrameDocument& fon = shell.buffer(kBufFon);
        fon.getRecord()->measuredCounts[10] = 42;
        // The flag is set by hand, since a write into the record's array passes by the document.
        // Without it the close would have no changed document to ask about.
        fon.setDirty();
        shell.ui.expectMessage(Answer::Yes);
        QVERIFY(shell.frame().close());
        QCOMPARE(shell.ui.messages().back().text,
                 "Документ был изменен.\n\nХотите сохранить изменения ?\n\nФон\nФайл: " +
                     shell.ws.paths().defaultBackground.string());
        QCOMPARE(shell.ui.messages().back().caption, std::string("Фон"));
        const Result<Frame_qel> backRead =
            loadQelFile(shell.ws.paths().defaultBackground, Frame_qel(16, Repers{}, 0));
        QVERIFY(backRead.ok());
        const Frame_qel& back = *backRead;
        QCOMPARE(back.measuredCounts[10], 42);
    }

    void exitNamesEachChangedDocumentAndTheFileItGoesTo() {
        Shell shell;
        shell.buffer(kBufSignal).setDirty();
        shell.buffer(kBufNakop).setDirty();
        TFrameDocument* fresh = shell.docs().newSpectrum();
        // A new spectrum already has a path in the archive folder. Taking it away gives the third
        // form of the question, in which no file can be named and the user is told that the name
        // will be asked for.
        fresh->setPath(std::nullopt);
        fresh->setDirty();
        for (int i = 0; i < 3; ++i)
            shell.ui.expectMessage(Answer::No);
        QVERIFY(shell.frame().close());
        const std::string head = "Документ был изменен.\n\nХотите сохранить изменения ?\n\n";
        std::vector<std::string> asked;
        for (const auto& m : shell.ui.messages())
            asked.push_back(m.text);
        const std::vector<std::string> expected = {
            head + "Сигнал\nФайл: " + (shell.ws.dir() / "SIGNAL.QEL").string(),
            head + "Накопление\nФайл: " + (shell.ws.dir() / "NAKOP.QEL").string(),
            head + "Новый спектр 1   \nИмя файла будет запрошено.",
        };
        // The whole list is compared, so an extra question, a missing one or another order fails.
        // The buffers that were not changed must not appear in it.
        QCOMPARE(asked, expected);
    }

    void cancelOnCloseKeepsTheProgramOpen() {
        Shell shell;
        shell.buffer(kBufSignal).setDirty();
        shell.ui.expectMessage(Answer::Cancel);
        QVERIFY(!shell.frame().close());
        // After a cancelled close the flag has to be false again. The program goes on running, and
        // windows that still saw it set would behave as if the exit were under way.
        QVERIFY(!DocumentWindow::applicationClosing());
        // The standard windows never close on their own, and offer no Close.
        QVERIFY(!shell.docs().standardWindow(kBufSignal)->close());
        // The ampersand marks the shortcut letter and may stand anywhere in the word, so it is
        // removed before the search; "&Close" would match without that, "C&lose" would not.
        for (QAction* a : shell.docs().standardWindow(kBufSignal)->systemMenu()->actions())
            QVERIFY(!QString(a->text()).remove(QLatin1Char('&')).contains(QLatin1String("Close")));
        QVERIFY(shell.docs().standardDocument(kBufSignal));
    }

    // The counter starts again every session: an earlier NEW01.QEL is not overwritten silently.
    void aNewWindowAsksBeforeReplacingAnEarlierSessionsFile() {
        Shell shell;
        const auto earlier = shell.ws.dir() / "ARCH" / "NEW01.QEL";
        QVERIFY(writeFileAtomic(earlier, "earlier session"));
        TFrameDocument* doc = shell.docs().newSpectrum();
        doc->setDirty();
        QMdiSubWindow* w = shell.docs().windowOf(doc);
        // Yes asks to save, but the new document's path is NEW01.QEL, which exists already, so the
        // overwrite question follows. Cancel there has to stop the closing as well, otherwise the
        // unsaved spectrum would be gone.
        shell.ui.expectMessage(Answer::Yes);
        shell.ui.expectMessage(Answer::Cancel);
        QVERIFY(!w->close());
        QCOMPARE(shell.ui.messages().back().text,
                 cformat("Файл %s уже существует, переписать ?", earlier.string().c_str()));
        QCOMPARE(*readFileBytes(earlier), std::string("earlier session"));
        // Answering No drops the changes and closes the window; whoever holds the document
        // hears of it first.
        TFrameDocument* closing = nullptr;
        QObject::connect(&shell.app->context().notifier, &Notifier::documentClosing,
                         [&closing](TFrameDocument* d) { closing = d; });
        shell.ui.expectMessage(Answer::No);
        QVERIFY(w->close());
        // The signal is waited for, as it may come after close() has returned. Only the address is
        // compared: the document may no longer exist by then and must not be used.
        QTRY_COMPARE(closing, doc);
        QCOMPARE(*readFileBytes(earlier), std::string("earlier session"));
    }

    void openAndDroppedFilesGetWindows() {
        Shell shell;
        const auto a = shell.ws.dir() / "ARCH" / "A.QEL";
        const auto b = shell.ws.dir() / "ARCH" / "b.qel";
        writeSpectrumFile(a, peakCounts(), 100);
        writeSpectrumFile(b, {1, 2, 3}, 10);
        const size_t before = shell.docs().documents().size();
        const qsizetype windowsBefore = shell.frame().mdiArea()->subWindowList().size();
        // One answer holds two files, as when several are selected in the dialog. The second has
        // its extension in lower case and must be recognised all the same.
        shell.files.openFilesAnswers.push_back(
            {QString::fromStdString(a.string()), QString::fromStdString(b.string())});
        shell.frame().dispatch(cmd::FileOpen);
        QCOMPARE(shell.docs().documents().size(), before + 2);
        QCOMPARE(shell.docs().documents().back()->title(), std::string("b.qel"));
        QCOMPARE(shell.docs().documents().back()->record()->measuredCounts[101], 2);
        // Opening an open file again brings up its window instead.
        shell.ui.expectMessage(Answer::Ok);
        shell.docs().openFile(a);
        QCOMPARE(shell.ui.messages().back().text, std::string("Документ уже загружен."));
        QCOMPARE(shell.docs().documents().size(), before + 2);
        // Files dropped from the desktop: a spectrum that cannot be read gets no window (after
        // the document's message); other kinds are left alone.
        shell.ui.expectMessage(Answer::Ok);
        // One message is queued for two files: the settings file is passed over in silence, while
        // the second path has the right extension but no such file exists, so it reports an error.
        // The window count below also shows that no empty window was left behind.
        shell.frame().filesDropped({QString::fromStdString((shell.ws.dir() / "ZEV.INI").string()),
                                    QString::fromStdString(b.string() + ".copy.QEL")});
        QCOMPARE(shell.ui.messages().back().caption, std::string("QEL"));
        QCOMPARE(shell.docs().documents().size(), before + 2);
        QCOMPARE(shell.frame().mdiArea()->subWindowList().size(), windowsBefore + 2);
    }

    void interchangeFilesOpenLoadAndSaveInTheirFormats() {
        Shell shell;
        const auto arch = shell.ws.dir() / "ARCH";
        // The sample is copied into the workspace, so the test works on its own copy and the
        // shared data stays as it is whatever the program does with the file.
        const auto pair = arch / "pair.n42";
        std::filesystem::copy_file(
            std::filesystem::path(ZEV_TEST_DATA) / "interchange" / "example3_Al_Fe_NaI_3x3_1m.n42",
            pair);
        // The dialogs offer every format, all spectra and all files, the system's filter first.
        QVERIFY(DocManager::readFilter().startsWith(DocManager::spectrumFilter()));
        for (const QString& f : {QStringLiteral("Все спектры|"), QStringLiteral("Все файлы|*|"),
                                 QStringLiteral("*.n42"), QStringLiteral("*.chn")})
            QVERIFY2(DocManager::openFilter().contains(f), qPrintable(f));

        // A file marking a foreground and a background fills Сигнал and Фон.
        shell.files.openFilesAnswers.push_back({QString::fromStdString(pair.string())});
        const size_t before = shell.docs().documents().size();
        shell.frame().dispatch(cmd::FileOpen);
        // No document is added, because the two spectra go into buffers that already exist. The
        // live times 299 and 898 tell the two apart in the steps that follow.
        QCOMPARE(shell.docs().documents().size(), before);
        QCOMPARE(shell.buffer(kBufSignal).record()->liveTime, 299u);
        QCOMPARE(shell.buffer(kBufFon).record()->liveTime, 898u);
        QCOMPARE(shell.buffer(kBufSignal).record()->measuredCounts[5], 1364);
        QCOMPARE(shell.buffer(kBufFon).record()->measuredCounts[5], 2942);

        // Load into a window asks which of several spectra; the answer decides.
        std::vector<QStringList> offered;
        // This replaces the selection dialog. It answers 0, the Background entry, only if entry 1
        // was the one suggested, and -1 otherwise. The live time of the buffer changing from 299
        // to 898 proves both the suggestion and that the answer was followed.
        shell.docs().pickMeasurement = [&offered](const QStringList& items,
                                                  int current) -> std::optional<int> {
            offered.push_back(items);
            return current == 1 ? 0 : -1;
        };
        shell.loadInto(kBufSignal, pair);
        QCOMPARE(int(offered.size()), 1);
        QCOMPARE(offered[0].value(0), QStringLiteral("1 из 2 (Sample1, Background)"));
        QCOMPARE(shell.buffer(kBufSignal).record()->liveTime, 898u);

        // A file dropped on a tool box button goes into that button's window.
        const auto chnSource = arch / "drop.chn";
        {
            // A document outside the program serves to build a valid record for the file. It lives
            // just in this block, so it is gone before the program reads the file.
            TFrameDocument probe(shell.app->context().spectrumEnv);
            probe.open();
            Frame_qel& r = *probe.getRecord();
            r.measuredCounts[7] = 4321;
            r.liveTime = 77;
            QVERIFY(writeFileAtomic(chnSource, formatChn(r)));
        }
        // The signal buffer is the active one here, yet the file must go to the buffer whose
        // button it was dropped on. The live time of the signal is checked again to show that it
        // was left alone.
        shell.frame().toolBox()->fileDropped(kBufFon, QString::fromStdString(chnSource.string()));
        QCOMPARE(shell.buffer(kBufFon).record()->measuredCounts[7], 4321);
        QCOMPARE(shell.buffer(kBufFon).record()->liveTime, 77u);
        QCOMPARE(shell.buffer(kBufSignal).record()->liveTime, 898u);
        // Save as applies to the active window, and the drop may have changed which one that is,
        // so the signal is activated again.
        shell.activate(kBufSignal);

        // Save as by the chosen name's format, read back by contents.
        const auto out = arch / "back.chn";
        shell.files.saveFileAnswers.push_back(QString::fromStdString(out.string()));
        shell.frame().dispatch(cmd::FileSaveAs);
        const auto chn = readFileBytes(out);
        QVERIFY(chn);
        // The name "x" has no extension, so the format can be recognised by the contents alone.
        QCOMPARE(detectSpectrumFormat(*chn, "x"), SpectrumFormat::Chn);
        shell.files.openFilesAnswers.push_back({QString::fromStdString(out.string())});
        shell.frame().dispatch(cmd::FileOpen);
        TFrameDocument* opened = shell.docs().documents().back();
        QCOMPARE(opened->title(), std::string("back.chn"));
        QVERIFY(!opened->path());  // saving it never writes a .QEL image over the .chn file
        QCOMPARE(opened->record()->measuredCounts,
                 shell.buffer(kBufSignal).record()->measuredCounts);
        QCOMPARE(opened->record()->liveTime, 898u);

        // A malformed file names its format and the reason, in the windows' language, and leaves
        // no window.
        const auto bad = arch / "bad.n42";
        QVERIFY(writeFileAtomic(bad, "<RadInstrumentData><RadMeasurement>"));
        const qsizetype windows = shell.frame().mdiArea()->subWindowList().size();
        shell.ui.expectMessage(Answer::Ok);
        shell.frame().filesDropped({QString::fromStdString(bad.string())});
        QCOMPARE(shell.ui.messages().back().caption, std::string("QEL"));
        // Only the beginning is compared, since the reason given by the XML reader may follow it.
        QVERIFY(shell.ui.messages().back().text.rfind(
                    cformat("Невозможно загрузить файл %s\nФормат N42: файл не является правильным "
                            "документом XML",
                            bad.string().c_str()),
                    0) == 0);
        QCOMPARE(shell.frame().mdiArea()->subWindowList().size(), windows);
    }

    void recentFilesAreTheLastEightKeptInTheSettings() {
        Shell shell;
        QMenu* recent = shell.frame().recentMenu();
        QVERIFY(recent);
        QVERIFY(!recent->isEnabled());
        std::vector<std::filesystem::path> files;
        for (int i = 0; i < 10; ++i) {
            files.push_back(shell.ws.dir() / "ARCH" / cformat("R%d.QEL", i));
            writeSpectrumFile(files.back(), {i + 1, 2, 3}, 10);
        }
        for (const auto& f : files)
            shell.docs().openFile(f);
        // Opening an open one again only brings its window up; a cancelled Load adds nothing.
        shell.ui.expectMessage(Answer::Ok);
        // R0 to R9 were opened in turn, and the list keeps the newest eight with the latest first:
        // File1 is R9 and File8 is R2. Opening R4 again does not move it to the top. The load
        // after it has no queued file name, which counts as a cancelled dialog.
        shell.docs().openFile(files[4]);
        shell.docs().loadIntoActive();
        QCOMPARE(shell.ini("Recent", "File1"), files[9].string());
        QCOMPARE(shell.ini("Recent", "File8"), files[2].string());
        QCOMPARE(shell.ini("Recent", "File9"), std::string("<none>"));
        QCOMPARE(int(recent->actions().size()), 8);
        QCOMPARE(text(recent->actions()[0]->text()), "&1 " + files[9].string());

        // A click opens the file (after it was closed), a file gone since says so and leaves.
        std::filesystem::remove(files[9]);
        // The entry is tried and removed when its file turns out to be missing. The others move
        // up, so R8 becomes File1 in the menu and in the settings, and seven remain.
        shell.ui.expectMessage(Answer::Ok);
        recent->actions()[0]->trigger();
        QCOMPARE(shell.ui.messages().back().text,
                 cformat("Невозможно открыть файл %s", files[9].string().c_str()));
        QCOMPARE(int(recent->actions().size()), 7);
        QCOMPARE(shell.ini("Recent", "File1"), files[8].string());

        // The next session offers the same list.
        QelAppOptions o;
        ScriptedInteraction ui2;
        ScriptedFiles files2;
        o.ui = &ui2;
        o.files = &files2;
        o.sound = false;
        o.accumulationPanel = false;
        // The second program reads the same settings files, so the list can reach it only through
        // the disk. It has its own scripted answers, declared before it so that they outlive it.
        QelApp second(shell.ws.paths(), o);
        second.start();
        QCOMPARE(int(second.frame().recentMenu()->actions().size()), 7);
    }

    void archiveDirectoryDialogSetsTheKey() {
        Shell shell;
        const QString dir = QString::fromStdString((shell.ws.dir() / "elsewhere").string());
        // The command blocks until its dialog is closed, so the answer has to be arranged
        // beforehand. The timer fires inside the dialog's own event loop, finds the dialog among
        // the top-level windows, fills in the field and accepts.
        QTimer::singleShot(0, [dir] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* dlg = qobject_cast<ArchiveDirDialog*>(w)) {
                    dlg->findChild<QLineEdit*>(QStringLiteral("edit101"))->setText(dir);
                    dlg->accept();
                }
        });
        shell.frame().dispatch(cmd::ArchiveDirectory);
        QCOMPARE(shell.ini("qeldir", "ArchDir"), text(dir));
        // The new folder applies at once, without a restart: the next new spectrum already gets
        // its path there.
        QCOMPARE(shell.docs().newSpectrum()->path()->parent_path().string(), text(dir));
    }

    void helpShowsTopicsByCommandNumber() {
        Shell shell;
        HelpWindow& help = shell.frame().help();
        QVERIFY(!help.topicPath(HelpWindow::Book::Zev, cmd::FileLoad).isEmpty());
        // A number without a topic shows the index page and not an empty window or the topic shown
        // before.
        help.showTopic(HelpWindow::Book::Zev, 12345);
        QVERIFY(help.currentSource().endsWith(QStringLiteral("index.html")));
        // In context-help mode a command shows its topic instead of running.
        const size_t before = shell.docs().documents().size();
        shell.frame().setContextHelpMode(true);
        shell.frame().action(cmd::FileNew)->trigger();
        QCOMPARE(shell.docs().documents().size(), before);
        // The mode lasts for one command and then ends by itself, so the next command runs
        // normally again.
        QVERIFY(!shell.frame().contextHelpMode());
        QVERIFY(help.currentSource().endsWith(QStringLiteral("zev/24331.html")));
        // F1 on a highlighted menu item shows that item's topic and runs nothing.
        shell.frame().show();
        QMenu* file = shell.frame().topMenu(QStringLiteral("Файл"));
        file->popup(QPoint(10, 10));
        QVERIFY(QTest::qWaitForWindowExposed(file));
        file->setActiveAction(shell.frame().action(cmd::FileLoad));
        QTest::keyClick(file, Qt::Key_F1);
        QVERIFY(help.currentSource().endsWith(QStringLiteral("zev/24336.html")));
        QVERIFY(!file->isVisible());
        // The file dialog records a caption whenever it is asked for, so an empty list proves that
        // F1 on "load" did not also run it.
        QVERIFY(shell.files.captions.isEmpty());
        help.close();
    }

    // "Использование Справки", F1 and "Содержание" bring the help window back even after its
    // native window was destroyed under the program.
    void helpComesBackAfterItsNativeWindowWasDestroyed() {
        Shell shell;
        HelpWindow& help = shell.frame().help();
        shell.frame().dispatch(cmd::HelpContents);
        QVERIFY(QTest::qWaitForWindowExposed(&help));
        for (int command : {cmd::HelpUsing, cmd::HelpContents}) {
            // This destroys the native window behind the widget's back. The widget may still take
            // itself for visible, so a plain show() need not bring anything back; hence the wait
            // until the window is really exposed and not just the check of isVisible().
            help.windowHandle()->destroy();
            shell.frame().dispatch(command);
            QVERIFY(QTest::qWaitForWindowExposed(&help));
            QVERIFY(help.isVisible());
        }
        help.close();
    }

    // Help asked from a dialog that holds the input comes up above it and takes the input while
    // the dialog waits; afterwards it is an ordinary window again.
    void helpFromAModalDialogTakesTheInput() {
        Shell shell;
        shell.frame().show();
        HelpWindow& help = shell.frame().help();
        QDialog dialog(&shell.frame());
        QWidget* modalWhileHelp = nullptr;
        // The step runs inside exec() and just stores what it sees. A failing check in here would
        // return from the lambda before reject(), and exec() would wait for ever; so the checks
        // stand after it.
        QTimer::singleShot(0, &dialog, [&] {
            help.showTopic(HelpWindow::Book::Qel, 95);
            modalWhileHelp = QApplication::activeModalWidget();
            help.close();
            dialog.reject();
        });
        dialog.exec();
        QCOMPARE(modalWhileHelp, static_cast<QWidget*>(&help));
        QCOMPARE(help.windowHandle()->transientParent(), dialog.windowHandle());
        // Shown again without a waiting dialog, help must drop both the modality and the tie to
        // the dialog's window. Otherwise it would go on blocking the program, or stay bound to a
        // window about to be destroyed.
        help.showContents();
        QCOMPARE(help.windowModality(), Qt::NonModal);
        QVERIFY(!help.windowHandle()->transientParent());
        help.close();
    }

    // Escape leaves help as it leaves the dialogs, also when help holds the input above a
    // waiting dialog, which then has the input back; the keys of the page itself stay its own.
    void escapeClosesHelp() {
        Shell shell;
        shell.frame().show();
        HelpWindow& help = shell.frame().help();
        help.showContents();
        QVERIFY(QTest::qWaitForWindowExposed(&help));
        auto* browser = help.findChild<QTextBrowser*>();
        QVERIFY(browser);
        // The keys are sent to the text browser, the child that has the focus in real use. End
        // must be handled by the page and leave help open, whereas Escape has to get past the
        // browser and close the window.
        QTest::keyClick(browser, Qt::Key_End);
        QVERIFY(help.isVisible());
        QTest::keyClick(browser, Qt::Key_Escape);
        QVERIFY(!help.isVisible());

        QDialog dialog(&shell.frame());
        bool helpClosed = false;
        QWidget* modalAfter = nullptr;
        QTimer::singleShot(0, &dialog, [&] {
            help.showTopic(HelpWindow::Book::Qel, 95);
            QTest::keyClick(help.findChild<QTextBrowser*>(), Qt::Key_Escape);
            helpClosed = !help.isVisible();
            // Read before reject(), while the dialog is still waiting. Once help is closed the
            // dialog must be the active modal window again, or the user could not answer it.
            modalAfter = QApplication::activeModalWidget();
            dialog.reject();
        });
        dialog.exec();
        QVERIFY(helpClosed);
        QCOMPARE(modalAfter, static_cast<QWidget*>(&dialog));
    }

    void aCommandWhileF1IsHeldShowsItsHelpInsteadOfRunning() {
        Shell shell;
        shell.frame().show();
        QVERIFY(QTest::qWaitForWindowExposed(&shell.frame()));
        HelpWindow& help = shell.frame().help();
        const size_t before = shell.docs().documents().size();
        // A press without a release leaves the key held. The press alone already shows the
        // contents page; a command triggered while the key is down then replaces that page with
        // its own topic and creates no document. After the release the same action runs and adds
        // one.
        QTest::keyPress(&shell.frame(), Qt::Key_F1);
        QVERIFY(help.currentSource().endsWith(QStringLiteral("index.html")));
        shell.frame().action(cmd::FileNew)->trigger();
        QCOMPARE(shell.docs().documents().size(), before);
        QVERIFY(help.currentSource().endsWith(QStringLiteral("zev/24331.html")));
        QTest::keyRelease(&shell.frame(), Qt::Key_F1);
        shell.frame().action(cmd::FileNew)->trigger();
        QCOMPARE(shell.docs().documents().size(), before + 1);
        help.close();
    }
};

// The macro supplies main() with a QApplication, which the widgets need. The class with Q_OBJECT
// is defined in this .cpp file, so the generated moc code has to be included after it.
QTEST_MAIN(TestShell)
#include "test_shell.moc"
