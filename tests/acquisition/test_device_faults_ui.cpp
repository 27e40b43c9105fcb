// The accumulation panel and the dose-rate window on the scriptable driver module: a call that
// hangs in the module leaves the event loop running and the panel names the stall; the dose
// window shows an impossible reading as the device's fault, not as "no reading yet".
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <thread>

#include "acquisition/ui/accumulation_panel.h"
#include "acquisition_fixture.h"
#include "dose/ui/dose_window.h"
#include "support/monotonic_probe.h"

namespace zev::test {

namespace {

const std::string kEntry = "libzev_fake_driver.so[1024:0,";

// While a module call hangs, the program's event loop goes on: a timer fires and a menu action
// triggers.
bool eventLoopRuns() {
    bool fired = false, triggered = false;
    QTimer::singleShot(0, [&] { fired = true; });
    QAction action;
    QObject::connect(&action, &QAction::triggered, [&] { triggered = true; });
    QTimer::singleShot(0, &action, &QAction::trigger);
    return QTest::qWaitFor([&] { return fired && triggered; }, 5000);
}

struct Panel {
    // `before` sets the device up ahead of the binding; `bound` waits for the binding's answers.
    explicit Panel(const std::function<void(Panel&)>& before = {}, bool bound = true) {
        AccumulationPanelSetup setup;
        setup.document = &rig.document;
        setup.kal = &rig.kal;
        setup.stabilization = &rig.stabilization;
        setup.filter = &rig.filter;
        setup.dose = &rig.dose;
        setup.speaker = &rig.speaker;
        setup.ui = &rig.ui;
        setup.clock = &rig.clock;
        setup.paths = &rig.paths;
        setup.driverDirs = rig.driverDirs;
        setup.driver = parseDriverEntry(kEntry, 0, 0);
        if (before) before(*this);
        panel = std::make_unique<TDNakop>(setup);
        panel->show();
        // The binding's answers come through the event loop.
        for (int i = 0; bound && i < 60000 && panel->controller().startingUp(); ++i)
            QTest::qWait(1);
    }
    QString fault() const { return panel->findChild<QLabel*>("deviceFault")->text(); }
    Nak_qel& binding() { return panel->controller().binding(); }
    void hold(int ordinal, bool on) {
        fake.state().holdOrdinal = ordinal;
        std::atomic_ref<bool>(fake.state().holding).store(on);
    }
    bool called(int ordinal) const {
        const auto calls = fake.calls();
        return std::find(calls.begin(), calls.end(), ordinal) != calls.end();
    }

    FakeDriver fake;
    AccumulationRig rig;
    std::unique_ptr<TDNakop> panel;
};

}  // namespace

class DeviceFaultsUiTest : public QObject {
    Q_OBJECT
  private slots:
    void aHangingCallLeavesTheEventLoopRunningAndThePanelNamesTheStall() {
        Panel p;
        QCOMPARE(p.fault(), QString());
        auto& st = p.fake.state();
        st.total = 500;
        st.live = 10;
        // Long enough that a tick waiting on the module would hold the loop past the checks.
        p.binding().setCallTimeout(std::chrono::seconds(60));
        QTest::mouseClick(p.panel->findChild<QPushButton*>("button102"), Qt::LeftButton);
        QVERIFY(p.panel->isRunning());
        st.idle = 0;
        p.panel->indicationTimer()->start(10);
        QTRY_COMPARE(p.panel->findChild<QLabel*>("static106")->text(), QStringLiteral("500"));

        p.fake.clearLog();
        p.hold(24, true);
        QTRY_VERIFY(p.called(24));  // a tick is inside the module now
        QVERIFY(eventLoopRuns());
        QVERIFY(p.binding().stalled() == false);
        st.total = 900;  // what the hanging tick will see; nothing of it may show yet
        QTest::qWait(50);
        QCOMPARE(p.panel->findChild<QLabel*>("static106")->text(), QStringLiteral("500"));

        // Past its time-out the panel names it, beside the one message box of the command.
        p.rig.ui.expectMessage();
        p.binding().setCallTimeout(std::chrono::milliseconds(100));
        const QString stall = QStringLiteral(
            "Спектрометр не отвечает: модуль libzev_fake_driver.so, операция 24 не ответила за "
            "0.1 с");
        QTRY_COMPARE_WITH_TIMEOUT(p.fault(), stall, 10000);
        QVERIFY(p.binding().stalled());
        QTRY_COMPARE(p.rig.ui.messageCount(), 1);
        QCOMPARE(QString::fromStdString(p.rig.ui.messages()[0].text), stall);

        // The module returns: the answers come, the counters move on and the stall is gone.
        p.binding().setCallTimeout(std::chrono::seconds(60));
        p.hold(24, false);
        QTRY_COMPARE_WITH_TIMEOUT(p.fault(), QString(), 10000);
        QTRY_COMPARE(p.panel->findChild<QLabel*>("static106")->text(), QStringLiteral("900"));
        QCOMPARE(p.binding().replayMisses(), 0);
    }

    void stopOnAHangingDeviceKeepsTheLoopRunningAndEndsWhenTheCallReturns() {
        Panel p;
        auto& st = p.fake.state();
        p.binding().setCallTimeout(std::chrono::seconds(60));
        auto* start = p.panel->findChild<QPushButton*>("button102");
        auto* stop = p.panel->findChild<QPushButton*>("button103");
        auto* reset = p.panel->findChild<QPushButton*>("button105");
        QTest::mouseClick(start, Qt::LeftButton);
        QTRY_VERIFY(stop->isEnabled());  // Пуск's answers have come
        for (int i = 0; i < 1024; ++i)
            st.counts[i] = 4;
        st.idle = 0;
        st.idleAfterStopQuestions = 2;

        p.hold(22, true);
        QTest::mouseClick(stop, Qt::LeftButton);
        QTRY_VERIFY(p.called(22));  // the stop is inside the module now
        QVERIFY(eventLoopRuns());
        QVERIFY(p.panel->controller().stopping());
        QCOMPARE(stop->text(), QStringLiteral("Стоп…"));
        for (QPushButton* b : {start, stop, reset})
            QVERIFY(!b->isEnabled());
        QCOMPARE(p.rig.spectrum().measuredCounts[1023], 0);

        // The module returns: the stop completes as a direct one would have.
        p.hold(22, false);
        QTRY_VERIFY_WITH_TIMEOUT(!p.panel->controller().stopping(), 10000);
        QCOMPARE(p.panel->controller().state(), AccumulationController::State::Idle);
        QVERIFY(!p.panel->indicationTimer()->isActive());
        QCOMPARE(stop->text(), QStringLiteral("Стоп"));
        for (QPushButton* b : {start, stop, reset})
            QVERIFY(b->isEnabled());
        QCOMPARE(p.rig.spectrum().measuredCounts[1023], 4);
        QCOMPARE(p.binding().replayMisses(), 0);
        QCOMPARE(p.rig.ui.messageCount(), 0);
    }

    void aCommandNeedingTheAccumulationEndedWaitsForAStopOnItsWay() {
        Panel p;
        auto& st = p.fake.state();
        p.binding().setCallTimeout(std::chrono::seconds(60));
        QTest::mouseClick(p.panel->findChild<QPushButton*>("button102"), Qt::LeftButton);
        QTRY_VERIFY(p.panel->findChild<QPushButton*>("button103")->isEnabled());
        st.counts[7] = 9;
        st.idle = 0;
        p.hold(22, true);
        QTest::mouseClick(p.panel->findChild<QPushButton*>("button103"), Qt::LeftButton);
        QTRY_VERIFY(p.called(22));
        // Released from elsewhere while the command waits, as a device answering late.
        std::thread release([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            p.hold(22, false);
        });
        const bool running = p.panel->isRunning();
        release.join();
        QVERIFY(!running);
        QVERIFY(!p.panel->controller().stopping());
        QCOMPARE(p.rig.spectrum().measuredCounts[7], 9);
    }

    void aDeviceHangingAtItsSetUpLeavesTheStartUpRunningAndNamesTheStall() {
        Panel p([](Panel& q) { q.hold(5, true); }, false);
        // The panel is there while the module's set-up hangs on the worker.
        QVERIFY(p.panel->controller().startingUp());
        QTRY_VERIFY(p.called(5));
        QVERIFY(eventLoopRuns());
        QCOMPARE(p.fault(), QStringLiteral("Модуль libzev_fake_driver.so: подключение…"));
        for (const char* name : {"button102", "button103", "button105"})
            QVERIFY(!p.panel->findChild<QPushButton*>(name)->isEnabled());

        p.rig.ui.expectMessage();
        p.binding().setCallTimeout(std::chrono::milliseconds(100));
        const QString stall = QStringLiteral(
            "Спектрометр не отвечает: модуль libzev_fake_driver.so, операция 5 не ответила за "
            "0.1 с");
        QTRY_COMPARE_WITH_TIMEOUT(p.fault(), stall, 10000);
        QTRY_COMPARE(p.rig.ui.messageCount(), 1);
        QVERIFY(p.panel->controller().startingUp());

        // The module returns: the binding completes as a direct one would have.
        p.binding().setCallTimeout(std::chrono::seconds(60));
        p.hold(5, false);
        QTRY_VERIFY_WITH_TIMEOUT(!p.panel->controller().startingUp(), 10000);
        QTRY_COMPARE(p.fault(), QString());
        for (const char* name : {"button102", "button103", "button105"})
            QVERIFY(p.panel->findChild<QPushButton*>(name)->isEnabled());
        const std::vector<int> calls = p.fake.calls();
        const std::vector<int> head{5, 8, 9, 30, 32, 24, 25, 27, 26, 13, 20, 16, 16, 24};
        QVERIFY(calls.size() >= head.size());
        QVERIFY(std::equal(head.begin(), head.end(), calls.begin()));
        QCOMPARE(p.binding().replayMisses(), 0);
    }

    void puskOnAHangingDeviceKeepsTheLoopRunningAndEndsWhenTheCallReturns() {
        Panel p;
        auto& st = p.fake.state();
        st.doseI = 0.01;  // 0.671 µSv/h: alarm level I with the default thresholds
        p.binding().setCallTimeout(std::chrono::seconds(60));
        p.panel->showDoseWindow();
        TDozaDlg* dose = p.panel->doseWindow();
        QTest::mouseClick(dose->findChild<QCheckBox*>("continuous"), Qt::LeftButton);
        QTRY_VERIFY(!dose->measurement().lines().empty());

        auto* start = p.panel->findChild<QPushButton*>("button102");
        auto* stop = p.panel->findChild<QPushButton*>("button103");
        p.hold(18, true);
        QTest::mouseClick(start, Qt::LeftButton);
        QTRY_VERIFY(p.called(18));  // Пуск is inside the module now
        QVERIFY(eventLoopRuns());
        QVERIFY(!start->isEnabled() && !stop->isEnabled());
        QVERIFY(dose->doseTimer()->isActive());
        const std::size_t lines = dose->measurement().lines().size();

        // Past its time-out both windows name the call that hangs.
        p.rig.ui.expectMessage();
        p.binding().setCallTimeout(std::chrono::milliseconds(100));
        const QString stall = QStringLiteral(
            "Спектрометр не отвечает: модуль libzev_fake_driver.so, операция 18 не ответила за "
            "0.1 с");
        QTRY_COMPARE_WITH_TIMEOUT(p.fault(), stall, 10000);
        QTRY_COMPARE(dose->findChild<QLabel*>("deviceFault")->text(), stall);
        QTRY_COMPARE(p.rig.ui.messageCount(), 1);

        // The module returns: Пуск completes as a direct one would, and the readings go on.
        p.binding().setCallTimeout(std::chrono::seconds(60));
        p.hold(18, false);
        QTRY_VERIFY_WITH_TIMEOUT(stop->isEnabled(), 10000);
        QCOMPARE(st.lastPreset, 1000);
        QCOMPARE(st.lastStart, 1000);
        QVERIFY(p.panel->isRunning());
        QTRY_VERIFY(dose->measurement().lines().size() > lines);
        QTRY_COMPARE(p.fault(), QString());
        QCOMPARE(p.binding().replayMisses(), 0);
        dose->close();
    }

    void theDoseReadingsAndTheAlarmGoOnWhileAStopWaitsForTheDevice() {
        Panel p;
        auto& st = p.fake.state();
        st.doseI = 0.01;
        st.idleAfterStopQuestions = -1;  // idle again only when the test says so
        p.binding().setCallTimeout(std::chrono::seconds(60));
        p.panel->showDoseWindow();
        TDozaDlg* dose = p.panel->doseWindow();
        QTest::mouseClick(dose->findChild<QCheckBox*>("continuous"), Qt::LeftButton);
        QTRY_VERIFY(!dose->measurement().lines().empty());
        QTRY_COMPARE(p.rig.dose.AlarmLevel, uint8_t{1});

        auto* stop = p.panel->findChild<QPushButton*>("button103");
        QTest::mouseClick(p.panel->findChild<QPushButton*>("button102"), Qt::LeftButton);
        QTRY_VERIFY(stop->isEnabled());
        std::atomic_ref<int16_t>(st.idle).store(0);
        QTest::mouseClick(stop, Qt::LeftButton);
        QTRY_VERIFY(p.called(22));  // the stop waits for idle now, up to 15 s
        const std::size_t lines = dose->measurement().lines().size();
        QTRY_VERIFY(dose->measurement().lines().size() >= lines + 3);
        QVERIFY(p.panel->controller().stopping());
        QCOMPARE(p.rig.dose.AlarmLevel, uint8_t{1});

        // The device reports idle: the stop completes as it would have without the readings.
        std::atomic_ref<int16_t>(st.idle).store(1);
        QTRY_VERIFY_WITH_TIMEOUT(!p.panel->controller().stopping(), 10000);
        QCOMPARE(p.panel->controller().state(), AccumulationController::State::Idle);
        QCOMPARE(p.binding().replayMisses(), 0);
        QCOMPARE(p.rig.ui.messageCount(), 0);
        dose->close();
    }

    void closingThePanelWhileACommandHangsLeavesNothingToRunOnItLater() {
        if (monotonicClockIsFaked()) QSKIP("the monotonic clock is faked: no time-out can expire");
        auto p = std::make_unique<Panel>();
        p->binding().setCallTimeout(std::chrono::milliseconds(100));
        p->hold(18, true);
        QTest::mouseClick(p->panel->findChild<QPushButton*>("button102"), Qt::LeftButton);
        QTRY_VERIFY(p->called(18));
        // The panel waits up to the time-out for Пуск's answers, then leaves the call in the
        // module to the end of the process; nothing of the command may run on it afterwards.
        p->panel.reset();
        p->hold(18, false);
        QTRY_VERIFY(p->called(20));  // the rest of Пуск's calls, on the worker alone
        QTest::qWait(20);
        QCOMPARE(p->rig.ui.messageCount(), 0);
    }

    void theDoseWindowOpensAtOnceOnAHangingDevice() {
        Panel p;
        auto& st = p.fake.state();
        st.doseI = 0.01;
        // A window that waited for the call would come up only with the device stalled.
        p.binding().setCallTimeout(std::chrono::milliseconds(200));
        p.hold(6, true);
        p.panel->showDoseWindow();  // switches the dose channels on
        QVERIFY(!p.binding().stalled());
        p.binding().setCallTimeout(std::chrono::seconds(60));
        TDozaDlg* dose = p.panel->doseWindow();
        QVERIFY(dose && dose->isVisible());
        QTRY_VERIFY(p.called(6));
        QVERIFY(eventLoopRuns());
        QTest::mouseClick(dose->findChild<QCheckBox*>("continuous"), Qt::LeftButton);
        QVERIFY(dose->measurement().lines().empty());
        // The module returns: the readings queued behind the call come.
        p.hold(6, false);
        QTRY_VERIFY(!dose->measurement().lines().empty());
        QCOMPARE(p.binding().replayMisses(), 0);
        dose->close();
    }

    void theDoseWindowShowsAnImpossibleReadingAsAFaultUntilASaneOne() {
        Panel p;
        auto& st = p.fake.state();
        st.doseI = std::numeric_limits<double>::quiet_NaN();
        p.panel->showDoseWindow();
        TDozaDlg* dose = p.panel->doseWindow();
        QVERIFY(dose);
        auto* fault = dose->findChild<QLabel*>("deviceFault");
        QVERIFY(fault && !fault->isVisible());
        const QString text = QStringLiteral(
            "Неисправность спектрометра: модуль libzev_fake_driver.so, операция 17 ответила nan");
        // What the operator sees while the fault's box is up, and whether the readings go on
        // meanwhile (the box runs its own loop; the alarm needs them).
        QString shownAtBox, timerAtBox, panelAtBox;
        std::size_t linesDuringBox = 0;
        p.rig.ui.expectMessage();
        p.rig.ui.duringMessage = [&] {
            shownAtBox = fault->isVisible() ? fault->text() : QString();
            timerAtBox = dose->findChild<QLabel*>("timer")->text();
            panelAtBox = p.panel->findChild<QLabel*>("deviceFault")->text();
            st.doseI = 0.25;
            QTRY_VERIFY_WITH_TIMEOUT(!dose->measurement().lines().empty(), 5000);
            linesDuringBox = dose->measurement().lines().size();
        };
        QTest::mouseClick(dose->findChild<QPushButton*>("start"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(p.rig.ui.messageCount(), 1, 5000);
        p.rig.ui.duringMessage = nullptr;
        QCOMPARE(QString::fromStdString(p.rig.ui.messages()[0].text), text);
        QCOMPARE(shownAtBox, text);
        QCOMPARE(panelAtBox, text);
        QCOMPARE(timerAtBox, QStringLiteral("Таймер:   0"));
        QCOMPARE(linesDuringBox, std::size_t{1});

        // The sane reading cleared it where it was shown.
        QTRY_VERIFY_WITH_TIMEOUT(!fault->isVisible(), 5000);
        QCOMPARE(fault->text(), QString());
        QTRY_COMPARE(p.panel->findChild<QLabel*>("deviceFault")->text(), QString());
        QCOMPARE(p.binding().replayMisses(), 0);
        dose->close();
    }
};

}  // namespace zev::test

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    zev::test::DeviceFaultsUiTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_device_faults_ui.moc"
