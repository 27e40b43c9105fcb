// The accumulation panel in the program, on the simulator spectrometer: an exposure runs, the
// counters move, the accumulation window repaints incrementally, and the questions come up.
#include <QDockWidget>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWindow>
#include <functional>

#include "acquisition/accumulation_journal.h"
#include "acquisition/driver_entry.h"
#include "acquisition/ui/accumulation_panel.h"
#include "app/app_context.h"
#include "app/app_setup.h"
#include "app/application.h"
#include "app/main_frame.h"
#include "app_test_support.h"
#include "dose/ui/dose_settings_dialog.h"
#include "dose/ui/dose_window.h"
#include "platform/atomic_file.h"
#include "platform/clock.h"
#include "platform/profile.h"
#include "platform/ui/command_ids.h"
#include "spectrum/spectrum_record.h"
#include "support/simulator_clock.h"

using namespace zev;
using namespace zev::test;

namespace {

// The program on the simulator, both on clocks the test steps: an accumulation takes the same
// course however fast the machine runs it.
struct Program {
    explicit Program(const std::function<void(Program&)>& beforeStart = {}) {
        writePrivateProfileString("simulator", "speed", "100", ws.dir() / "simulator.ini");
        writePrivateProfileString("simulator", "clock", "manual", ws.dir() / "simulator.ini");
        if (beforeStart) beforeStart(*this);
        QelAppOptions o;
        o.ui = &ui;
        o.files = &files;
        o.sound = false;
        o.viewFactory = [this](TFrameDocument& d, int) -> QWidget* {
            auto* v = new FakeView(d);
            views.push_back(v);
            return v;
        };
        app = std::make_unique<QelApp>(ws.paths(), o);
        app->context().useClock(clock);
        app->start();
        if (TDNakop* panel = app->accumulationPanel()) {
            panel->controller().binding().setCallTimeout(kSteppedCallTimeout);
            // The binding's answers come through the event loop.
            for (int i = 0; i < 60000 && panel->controller().startingUp(); ++i)
                QTest::qWait(1);
        }
    }
    // The indication timer's period passes on both clocks and the timer fires. The tick's calls
    // run ahead on the driver's worker and the tick itself runs on their answers: it is taken
    // as soon as they have come, so every tick runs, at the moment the test chose.
    void indicationTick() {
        QTimer* timer = panel().indicationTimer();
        if (!timer->isActive()) return;
        clock.advance(timer->interval());
        simulator.advance(timer->interval());
        QTimerEvent fired(timer->timerId());
        QCoreApplication::sendEvent(timer, &fired);
        AccumulationController& c = panel().controller();
        for (int i = 0; i < 600000 && c.binding().busy(); ++i)
            QThread::msleep(1);
        c.deliver();
        panel().refresh();
    }
    // Ticks until the accumulation is over; a fixed number of ticks stops a hang.
    void runToIdle() {
        for (int i = 0; i < 100000 && panel().isRunning(); ++i)
            indicationTick();
    }
    ~Program() { DocumentWindow::setApplicationClosing(false); }
    TDNakop& panel() { return *app->accumulationPanel(); }
    QString counter(const char* name) { return panel().findChild<QLabel*>(name)->text(); }
    QPushButton* button(const char* name) { return panel().findChild<QPushButton*>(name); }
    QLineEdit* exposure() { return panel().findChild<QLineEdit*>("edit101"); }
    FakeView& accumulationView() { return *views[kBufNakop]; }
    Frame_qel& record() { return *app->docs().standardDocument(kBufNakop)->getRecord(); }

    TestWorkspace ws;
    ManualClock clock;
    SimulatorClock simulator{builtSimulatorModule()};
    ScriptedInteraction ui;
    ScriptedFiles files;
    std::vector<FakeView*> views;
    std::unique_ptr<QelApp> app;
};

int repaints(const FakeView& v) {
    return static_cast<int>(std::count(v.handled.begin(), v.handled.end(), cmd::Repaint));
}

}  // namespace

class TestAccumulationPanel : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() { initApplicationResources(); }
    void cleanup() { QCOMPARE(newInteractionFailures(), 0); }

    void panelSitsBelowTheClientAreaWithItsControls() {
        Program p;
        QVERIFY(p.app->accumulationPanel());
        QDockWidget* dock = p.app->frame().bottomDock();
        QCOMPARE(dock->widget(), &p.panel());
        QCOMPARE(p.app->frame().dockWidgetArea(dock), Qt::BottomDockWidgetArea);
        QVERIFY(!(dock->features() & QDockWidget::DockWidgetClosable));
        QCOMPARE(p.exposure()->text(), QStringLiteral("1000"));
        QVERIFY(p.button("button102")->isEnabled());  // the simulator is bound
        p.exposure()->clear();
        QTest::keyClicks(p.exposure(), "12a 3-");
        QCOMPARE(p.exposure()->text(), QStringLiteral("12 3"));
        // The frame cannot be narrower than its panel: a 1024-pixel wide screen shows it whole,
        // with a long device fault in it too.
        QVERIFY2(p.panel().minimumSizeHint().width() <= 1000,
                 qPrintable(QString::number(p.panel().minimumSizeHint().width())));
        p.panel().findChild<QLabel*>("deviceFault")->setText(QString(300, QLatin1Char('x')));
        QVERIFY(p.panel().minimumSizeHint().width() <= 1000);
        QVERIFY(p.exposure()->width() >=
                p.exposure()->fontMetrics().horizontalAdvance(QStringLiteral("86400")));
    }

    void anExposureRunsToItsEndOnTheSimulator() {
        Program p;
        p.exposure()->setText(QStringLiteral("250"));  // 2.5 s at the simulator's speed
        QTest::mouseClick(p.button("button102"), Qt::LeftButton);
        QVERIFY(p.panel().isRunning());
        QVERIFY(p.panel().indicationTimer()->isActive());
        QCOMPARE(p.panel().indicationTimer()->interval(), 1002);
        // The counters move and the accumulation window is repainted incrementally.
        const int before = repaints(p.accumulationView());
        p.indicationTick();
        QVERIFY(p.panel().isRunning());
        QVERIFY(p.counter("static106").toLongLong() > 0);
        QVERIFY(repaints(p.accumulationView()) > before);
        const qint64 first = p.counter("static106").toLongLong();
        p.runToIdle();
        QVERIFY(!p.panel().isRunning());
        QVERIFY(p.counter("static106").toLongLong() >= first);
        QVERIFY(!p.panel().indicationTimer()->isActive());
        // What was accumulated is kept as the measured contents, channel for channel.
        QCOMPARE(p.record().measuredCounts, p.record().displayCounts);
        QVERIFY(p.record().liveTime > 0);
        QVERIFY(p.counter("static108").trimmed().toLongLong() > 200);
    }

    // A crash 120 s into a 300 s exposure: the program offers it back at start, shows its counts
    // and times, and "Продолжить" runs it to its preset.
    void anInterruptedAccumulationIsOfferedBackAndContinued() {
        Frame_qel before(1024, Repers{}, 0);
        for (int i = 0; i < 1024; ++i)
            before.displayCounts[static_cast<size_t>(i)] = 3;
        before.liveTime = 118;
        AccumulationJournal j;
        j.preset = 300;
        j.realTime = 120;
        j.liveTime = 118;
        j.channels = 1024;
        Program p([&](Program& q) {
            QVERIFY(
                writeFileAtomic(accumulationJournalPath(q.ws.paths()), journalBytes(j, before)));
            q.ui.expectMessage(Answer::Yes);
        });
        QCOMPARE(p.ui.messageCount(), 1);
        QVERIFY(p.ui.messages()[0].text.find("(118 с)?") != std::string::npos);
        QCOMPARE(p.record().displayCounts, before.displayCounts);
        QCOMPARE(p.record().liveTime, 118u);
        QCOMPARE(p.counter("remaining"), QStringLiteral("180"));
        QCOMPARE(p.panel().findChild<QProgressBar*>("progress")->value(), 400);
        QPushButton* go = p.button("continueButton");
        QVERIFY(go->isEnabled());
        // The 118 s taken back hold no pulser counts: over the whole live time the reference
        // peak's rate (about 27/s) is below the zone's 30/s, and the stabilization after the end
        // says it could not take place.
        p.ui.expectMessage(Answer::Ok);
        QTest::mouseClick(go, Qt::LeftButton);
        QVERIFY(p.panel().isRunning());
        QVERIFY(!go->isEnabled());
        p.runToIdle();
        QVERIFY(!p.panel().isRunning());
        QCOMPARE(p.ui.messages().back().text, std::string("Стабилизация не состоялась"));
        QCOMPARE(p.counter("remaining"), QStringLiteral("0"));
        QCOMPARE(p.panel().findChild<QProgressBar*>("progress")->value(), 1000);
        QVERIFY(p.record().measuredCounts[500] >= 3);
        QVERIFY(!std::filesystem::exists(accumulationJournalPath(p.ws.paths())));
    }

    void copyingIntoTheRunningAccumulationAsks() {
        Program p;
        QTest::mouseClick(p.button("button102"), Qt::LeftButton);
        QVERIFY(p.panel().isRunning());
        p.ui.expectMessage(Answer::No);
        emit p.app->context().notifier.copySpectrum(p.app->docs().standardWindow(kBufSignal),
                                                    p.app->docs().standardWindow(kBufNakop));
        QCOMPARE(p.ui.messages().back().caption, std::string("Идет процесс накопления данных"));
        QVERIFY(p.panel().isRunning());
        p.ui.allowAnyMessages(Answer::Ok);
        // Пуск's answers have been taken: Стоп is usable once the panel has heard of them.
        QTRY_VERIFY(p.button("button103")->isEnabled());
        QTest::mouseClick(p.button("button103"), Qt::LeftButton);
        QVERIFY(!p.panel().isRunning());
    }

    void doseCommandsOpenTheDoseWindowOnce() {
        Program p;
        MainFrame& frame = p.app->frame();
        frame.updateCommandStates();
        QVERIFY(frame.action(cmd::DoseRate)->isEnabled());  // the simulator has dose channels
        QVERIFY(!frame.action(cmd::DoseSettings)->isEnabled());
        frame.dispatch(cmd::DoseRate);
        TDozaDlg* window = p.panel().doseWindow();
        QVERIFY(window);
        QVERIFY(window->isVisible());
        QCOMPARE(window->parentWidget(), &p.panel());
        frame.dispatch(cmd::DoseRate);
        QCOMPARE(p.panel().doseWindow(), window);
        frame.updateCommandStates();
        QVERIFY(frame.action(cmd::DoseSettings)->isEnabled());
        frame.dispatch(cmd::DoseSettings);
        QVERIFY(p.panel().findChild<ADNasDoza*>());
        window->close();
    }

    // Its native window destroyed under the program (a window manager that went away), the dose
    // window comes back when asked for again, with its protocol.
    void theDoseWindowComesBackAfterItsNativeWindowWasDestroyed() {
        Program p;
        MainFrame& frame = p.app->frame();
        frame.dispatch(cmd::DoseRate);
        QPointer<TDozaDlg> window = p.panel().doseWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        window->windowHandle()->destroy();
        QVERIFY(!window->windowHandle()->isExposed());
        frame.dispatch(cmd::DoseRate);
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QVERIFY(window->isVisible());
        QCOMPARE(p.panel().doseWindow(), window.data());
        window->close();
    }

    void resetAndExitAskFirst() {
        Program p;
        p.ui.expectMessage(Answer::No);
        QTest::mouseClick(p.button("button105"), Qt::LeftButton);
        QCOMPARE(p.ui.messages().back().text, std::string("Произвести сброс данных?"));
        QCOMPARE(p.ui.messages().back().caption, std::string("Сброс накопления"));

        p.app->frame().show();
        p.exposure()->setFocus();
        p.ui.expectMessage(Answer::No);
        QTest::keyClick(p.exposure(), Qt::Key_F4, Qt::AltModifier);
        QCOMPARE(p.ui.messages().back().text, std::string("Желаете выйти из программы?"));
        QCOMPARE(p.ui.messages().back().caption, std::string("Предупреждение"));
        QVERIFY(p.app->frame().isVisible());
    }
};

QTEST_MAIN(TestAccumulationPanel)
#include "test_accumulation_panel.moc"
