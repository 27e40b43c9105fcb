#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

#include "dose/dose_state.h"
#include "dose/ui/beeper_timer.h"
#include "dose/ui/dose_trend_plot.h"
#include "dose/ui/dose_window.h"
#include "dose_ui_support.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/profile.h"
#include "support/local_moment.h"
#include "support/scripted_interaction.h"

namespace zev::test {

namespace {

// 2023-11-14 22:13:20 in the zone the test runs in.
const std::time_t kStart = localStart();

}  // namespace

// The window works on these members directly, so a test can change a fake while the window is
// open. They must outlive it: cleanup destroys the window before init assigns fresh values to
// them.
class DoseWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir_;
    std::filesystem::path ini_;
    DoseState state_;
    FakeDoseDevice device_;
    FakeBattery battery_;
    FakeSpeaker speaker_;
    ScriptedInteraction ui_;
    ManualClock clock_;
    QPointer<TDozaDlg> window_;

    // A test that wants file values in the fields must write the file first, because the
    // constructor reads it. Both timers are stopped before the test processes events again; a live
    // one would add readings and beeper steps the test did not count.
    TDozaDlg& open() {
        window_ = new TDozaDlg(state_, ini_, ui_, &device_, &battery_, &speaker_, nullptr, &clock_);
        window_->show();
        // The tests step the window themselves.
        window_->doseTimer()->stop();
        window_->beeperTimer()->stop();
        return *window_;
    }
    template <class W>
    W* child(const char* name) {
        W* w = window_->findChild<W*>(QLatin1StringView(name));
        if (!w) qFatal("no control %s", name);
        return w;
    }
    QString text(const char* name) { return child<QLabel>(name)->text(); }
    void type(const char* field, const QString& text) {
        QLineEdit* e = child<QLineEdit>(field);
        e->selectAll();
        QTest::keyClicks(e, text);
        // Catches keys that the field refused. A failed check returns from this helper only: the
        // test is marked as failed but its caller goes on.
        QCOMPARE(e->text(), text);
    }
    void click(const char* button) {
        QTest::mouseClick(child<QAbstractButton>(button), Qt::LeftButton);
    }
    // Reads the display text from the model, so rows count whether or not they are scrolled into
    // view. The columns within a line are separated by tabs.
    QStringList lines() {
        QStringList out;
        auto* model = child<QListView>("protocol")->model();
        for (int r = 0; r < model->rowCount(); ++r)
            out << model->index(r, 0).data().toString();
        return out;
    }
    // Each call stands for one firing of the 100 ms dose timer.
    void ticks(int n) {
        for (int i = 0; i < n; ++i)
            window_->timerTick();
    }
    std::string iniValue(const char* key) {
        return Profile::load(ini_).getString("doza", key, "<missing>");
    }
    // Continuous series of one-reading exposures at a constant dose rate on channel I.
    void runSeries(double uSvPerHour) {
        // The rate is captured by value because the device calls the function long after this
        // helper has returned.
        device_.channelI = [uSvPerHour] { return rawChannelI(uSvPerHour); };
        click("continuous");
        QVERIFY(window_->measurement().running());
    }

  private slots:
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        ini_ = std::filesystem::path(dir_->path().toStdString()) / "ZEV.INI";
        state_ = DoseState{};
        device_ = FakeDoseDevice{};
        battery_ = FakeBattery{};
        speaker_ = FakeSpeaker{};
        ui_ = ScriptedInteraction{};
        clock_.wall = kStart;
        newUnscriptedBoxes();
    }
    void cleanup() {
        // Destroying the window first lets the checks below count any box raised on the way out.
        // After a test that closed its window the pointer is already null, and deleting null does
        // nothing.
        delete window_.data();
        QCOMPARE(newUnscriptedBoxes(), 0);
        QVERIFY(ui_.allAnswersUsed());
    }

    void opensWithTheFieldsOfTheSettingsFile() {
        writeBytes(ini_,
                   "[doza]\r\nLim1=0.5\r\nLim2=40\r\nWinSize=7\r\nExpTime=3\r\nArtLimit=0.9\r\n"
                   "SoundFlag=0\r\nkdoza=70\r\n");
        // Built without open(), which would stop the timers whose activity is checked below.
        window_ = new TDozaDlg(state_, ini_, ui_, &device_, &battery_, &speaker_, nullptr, &clock_);
        saveShot(*window_, QStringLiteral("doza_window_empty"));
        QCOMPARE(window_->windowTitle(), QStringLiteral("Мощность дозы"));
        QCOMPARE(child<QLineEdit>("lim1")->text(), QStringLiteral("0.50"));
        QCOMPARE(child<QLineEdit>("lim2")->text(), QStringLiteral("40.00"));
        // Lim3 is not in the file, so this is the default; the other fields show the stored
        // numbers, the limits with two decimals.
        QCOMPARE(child<QLineEdit>("lim3")->text(), QStringLiteral("300.00"));
        QCOMPARE(child<QLineEdit>("windowLength")->text(), QStringLiteral("7"));
        QCOMPARE(child<QLineEdit>("artLimit")->text(), QStringLiteral("0.90"));
        QCOMPARE(child<QLineEdit>("exposure")->text(), QStringLiteral("3"));
        QVERIFY(!child<QCheckBox>("sound")->isChecked());
        QVERIFY(!child<QCheckBox>("continuous")->isChecked());
        QCOMPARE(text("timer"), QStringLiteral("Таймер:   0"));
        QCOMPARE(text("result"), QStringLiteral("0.000"));
        QCOMPARE(text("protocolHeader"),
                 QStringLiteral("  N  Дата   Время  Эксп. Результат  Среднее  Отклонение,%  P,%"));
        QVERIFY(child<QPushButton>("start")->isDefault());
        // Opening the window also loads the coefficients into the shared state and enables the
        // device.
        QCOMPARE(state_.kdoza, 70.0);
        QCOMPARE(device_.lastEnable, 1);
        QCOMPARE(window_->doseTimer()->interval(), 100);
        QVERIFY(window_->doseTimer()->isActive());
        QCOMPARE(window_->beeperTimer()->interval(), 55);
        QVERIFY(window_->beeperTimer()->isActive());
    }

    // The level in force, in words and colour, the channel, the trend and the log of changes:
    // all of it without a sound device.
    void theAlarmLevelAndTheChannelAreShownWithoutSound() {
        writeBytes(ini_, "[doza]\r\nLim1=0.5\r\nLim2=30\r\nLim3=300\r\nSoundFlag=0\r\n");
        open();
        QCOMPARE(text("alarmLevel"), QStringLiteral("Уровень тревоги: нет"));
        QCOMPARE(text("doseChannel"), QStringLiteral("Канал I"));
        struct Step {
            double rate;
            const char* words;
            int level;
        };
        // Against the thresholds 0.5, 30 and 300, 0.2 exceeds none, 0.8 the first and 45 the first
        // two, which gives levels 0, 1 and 2.
        const Step steps[] = {{0.2, "Уровень тревоги: нет", 0},
                              {0.8, "Превышен порог I", 1},
                              {45.0, "Превышен порог II", 2}};
        runSeries(steps[0].rate);
        for (const Step& k : steps) {
            // The rate is copied into the function, as the device keeps it beyond this pass of the
            // loop.
            device_.channelI = [r = k.rate] { return rawChannelI(r); };
            ticks(1);
            // The manual clock stands still unless moved, so this puts the three readings a second
            // apart.
            clock_.advance(1000);
            QCOMPARE(text("alarmLevel"), QString::fromUtf8(k.words));
            QCOMPARE(child<QLabel>("alarmLevel")->palette().color(QPalette::Window),
                     alarmLevelColour(k.level));
        }
        QCOMPARE(text("doseChannel"), QStringLiteral("Канал I"));
        auto* log = child<QListWidget>("alarmLog");
        // Three readings make two entries, because only changes are logged: 0 to 1, then 1 to 2.
        // The newest is at the end.
        QCOMPARE(log->count(), 2);
        QVERIFY(log->item(1)->text().contains(QStringLiteral("Уровень тревоги: II, канал I")));
        // Unlike the log, the trend keeps a point for every reading, changed level or not.
        QCOMPARE(window_->measurement().trendSize(), std::size_t(3));
        saveShot(*window_, QStringLiteral("doza_window_alarm"));
    }

    void runningTimersPollTheDeviceAndStepTheBeeper() {
        // This test needs the real timers, so it does not go through open().
        window_ = new TDozaDlg(state_, ini_, ui_, &device_, &battery_, &speaker_, nullptr, &clock_);
        window_->show();
        // Idle, the window still reads nothing, but the beeper keeps the speaker off at level 0.
        // (The real timers run here; the long waits only stop a hang, so a loaded machine passes.)
        QTRY_VERIFY_WITH_TIMEOUT(speaker_.offCalls >= 3, 60000);
        QCOMPARE(device_.readsI, 0);
        runSeries(1.0);
        QTRY_VERIFY_WITH_TIMEOUT(lines().size() >= 2, 60000);
    }

    void continuousSeriesAddsALinePerExposure() {
        open();
        runSeries(1.0);
        // The default exposure is one reading long, so every tick finishes an exposure and adds a
        // line.
        ticks(3);
        const QStringList l = lines();
        QCOMPARE(l.size(), 3);
        // A series' first result: its own mean, no deviation yet.
        QCOMPARE(l[0], QStringLiteral("  1\t14.11 22:13:20   1\t    1.000\t    1.000\t   0.0"));
        QVERIFY(l[2].startsWith(QStringLiteral("  3\t")));
        // The list moves its current row to the line just added.
        QCOMPARE(child<QListView>("protocol")->currentIndex().row(), 2);
        QCOMPARE(text("timer"), QStringLiteral("Таймер:   0"));
        QCOMPARE(text("result"), QStringLiteral("1.000"));
        saveShot(*window_, QStringLiteral("doza_window_series"));

        // Unchecking the box ends the series after the running exposure.
        click("continuous");
        ticks(2);
        QCOMPARE(lines().size(), 4);
        QVERIFY(!window_->measurement().running());
    }

    void longExposureCountsReadingsInTheTimer() {
        open();
        type("exposure", QStringLiteral("5"));
        device_.channelI = [] { return rawChannelI(2.0); };
        click("start");
        // The timer label counts accepted readings. Three of five leave the protocol empty; the
        // line appears with the fifth.
        ticks(3);
        QCOMPARE(text("timer"), QStringLiteral("Таймер:   3"));
        QVERIFY(lines().isEmpty());
        ticks(2);
        // Not a series: line 0, its own mean.
        QCOMPARE(
            lines(),
            QStringList{QStringLiteral("  0\t14.11 22:13:20   5\t    2.000\t    2.000\t   0.0")});
        QVERIFY(!window_->measurement().running());
    }

    // Each row breaks one field and keeps the other valid, so the message can come from that field
    // only. The values lie just outside the ranges, on both sides: 0 and 101 for the exposure, 0
    // and 51 for the window length.
    void invalidFieldsRefuseToStart_data() {
        QTest::addColumn<QString>("exposure");
        QTest::addColumn<QString>("windowLength");
        QTest::addColumn<QString>("message");
        QTest::newRow("exposure 0") << "0"
                                    << "20"
                                    << "Время экспозиции должно быть не менее 1 сек.";
        QTest::newRow("exposure 101") << "101"
                                      << "20"
                                      << "Слишком большое время экспозиции";
        QTest::newRow("window 51") << "1"
                                   << "51"
                                   << "Слишком большая длина окна";
        QTest::newRow("window 0") << "1"
                                  << "0"
                                  << "Длина окна должна быть не менее 1.";
    }
    void invalidFieldsRefuseToStart() {
        QFETCH(QString, exposure);
        QFETCH(QString, windowLength);
        QFETCH(QString, message);
        open();
        type("exposure", exposure);
        type("windowLength", windowLength);
        ui_.expectMessage(Answer::Ok);
        click("continuous");
        QCOMPARE(ui_.messageCount(), 1);
        QCOMPARE(QString::fromStdString(ui_.messages()[0].text), message);
        QCOMPARE(ui_.messages()[0].caption, std::string("Ошибка"));
        // The click checked the box; the refused start has to clear it again, or it would show a
        // series that is not running.
        QVERIFY(!child<QCheckBox>("continuous")->isChecked());
        QVERIFY(!window_->measurement().running());

        // Closing reads the fields again, without the exposure check, and writes nothing when
        // they are wrong.
        const bool windowWrong = message.contains(QStringLiteral("окна"));
        if (windowWrong) ui_.expectMessage(Answer::Ok);
        window_->close();
        QCOMPARE(ui_.messageCount(), windowWrong ? 2 : 1);
        QCOMPARE(std::filesystem::exists(ini_), !windowWrong);
    }

    void resetAsksBeforeClearingTheProtocol() {
        open();
        runSeries(1.0);
        ticks(2);
        // The answer has to be scripted before the click, since the question is asked and answered
        // inside it.
        ui_.expectMessage(Answer::No);
        click("resetProtocol");
        QCOMPARE(lines().size(), 2);
        QCOMPARE(ui_.messages()[0].text, std::string("Произвести сброс данных?"));
        QCOMPARE(ui_.messages()[0].caption, std::string("Сброс протокола дозы"));
        QCOMPARE(ui_.messages()[0].buttons, Buttons::YesNo);

        ui_.expectMessage(Answer::Yes);
        click("resetProtocol");
        QVERIFY(lines().isEmpty());
        // Clearing the protocol does not end the series: it keeps running, and its next line is
        // numbered 1 again.
        QVERIFY(window_->measurement().running());
        ticks(1);
        QVERIFY(lines().value(0).startsWith(QStringLiteral("  1\t")));
    }

    void deleteRemovesOnlyTheSelectedLine() {
        open();
        runSeries(1.0);
        ticks(3);
        click("continuous");
        // Finishes the exposure still under way, so the list has four lines and stops growing
        // before one is deleted.
        ticks(1);
        QCOMPARE(lines().size(), 4);
        auto* list = child<QListView>("protocol");
        // Row 1 holds line number 2. Deleting it leaves 1, 3 and 4: the remaining lines keep their
        // numbers.
        list->setCurrentIndex(list->model()->index(1, 0));
        click("deleteLine");
        const QStringList l = lines();
        QCOMPARE(l.size(), 3);
        QVERIFY(l[0].startsWith(QStringLiteral("  1\t")));
        QVERIFY(l[1].startsWith(QStringLiteral("  3\t")));
        // Nothing selected: nothing to delete.
        QVERIFY(!list->selectionModel()->hasSelection());
        click("deleteLine");
        QCOMPARE(lines().size(), 3);
    }

    void reportGoesToTheChosenFile() {
        open();
        runSeries(1.0);
        ticks(2);
        const std::filesystem::path dir(dir_->path().toStdString());
        QStringList asked;
        window_->setReportDirectory(dir / "ARCH");
        // Stands in for the modal file dialog, which would block the test, and records the start
        // directory it is offered. It refers to local variables, so it must not be called after
        // this test returns.
        window_->setReportFileChooser([&](QWidget*, const QString& start) {
            asked << start;
            // The wildcard extension is replaced, so the report lands in `rep.TXT`.
            return QString::fromStdString((dir / "rep.*").string());
        });
        click("saveReport");
        QCOMPARE(asked, QStringList{QString::fromStdString((dir / "ARCH").string())});
        const std::string report = readBytes(dir / "rep.TXT");
        // CP1251 with CR LF on disk.
        const std::string expected = utf8ToCp1251(
            "\r\n\r\n Протокол измерения мощности эвивалентной дозы:\r\n\r\n      Дата     Время  "
            "Эксп. Результат   Среднее Рассеяние\r\n\r\n"
            "  1\t14.11 22:13:20   1\t    1.000\t    1.000\t   0.0\r\n");
        // Compares the heading and the first protocol line only; the report goes on with the
        // second line, and its ending is checked separately.
        QCOMPARE(report.substr(0, expected.size()), expected);
        // Two CR LF pairs and a blank take bytes 0 to 4, so byte 5 is the first letter. In CP1251
        // it is the single byte 0xCF; in UTF-8 it would be two bytes starting with 0xD0.
        QCOMPARE(static_cast<int>(static_cast<unsigned char>(report[5])), 0xCF);  // "П"
        QVERIFY(report.ends_with("\r\n\r\n\r\n"));

        // A name typed without an extension is given the text files' one.
        window_->setReportFileChooser([&](QWidget*, const QString&) {
            return QString::fromStdString((dir / "plain").string());
        });
        click("saveReport");
        QCOMPARE(readBytes(dir / "plain.TXT"), report);
        QVERIFY(!std::filesystem::exists(dir / "plain"));

        // Cancelled: nothing is written and nothing is said.
        window_->setReportFileChooser([](QWidget*, const QString&) { return QString(); });
        click("saveReport");

        window_->setReportFileChooser([&](QWidget*, const QString&) {
            // The directories on this path do not exist, so the file cannot be created.
            return QString::fromStdString((dir / "no" / "such" / "r.TXT").string());
        });
        ui_.expectMessage(Answer::Ok);
        click("saveReport");
        // One box in total shows that the two successful saves and the cancelled one raised none.
        QCOMPARE(ui_.messageCount(), 1);
        QCOMPARE(ui_.messages()[0].text, std::string("Указанный файл отчета создать не удалось"));
        QCOMPARE(ui_.messages()[0].caption, std::string("Ошибка"));
    }

    void closingWritesTheFieldsAndSilencesTheAlarm() {
        open();
        type("lim1", QStringLiteral("1.5"));
        type("windowLength", QStringLiteral("9"));
        click("sound");  // off
        // The spy has to be connected before the close, because the signal is emitted during it.
        QSignalSpy closed(window_.data(), &TDozaDlg::windowClosed);
        window_->close();
        QCOMPARE(closed.count(), 1);
        // Fractional fields are stored with six decimals, so the typed 1.5 becomes 1.500000, while
        // whole numbers are stored plainly.
        QCOMPARE(iniValue("Lim1"), std::string("1.500000"));
        QCOMPARE(iniValue("WinSize"), std::string("9"));
        QCOMPARE(iniValue("ExpTime"), std::string("1"));
        QCOMPARE(iniValue("SoundFlag"), std::string("0"));
        QCOMPARE(iniValue("ArtLimit"), std::string("0.950000"));
        // The window does not write the offsets, so closing it cannot overwrite what the settings
        // dialog stored.
        QCOMPARE(iniValue("Delta1"), std::string("<missing>"));
        QVERIFY(!speaker_.sounding);
        QCOMPARE(state_.DoseChannel, DoseState::kChannelI);
        QTRY_VERIFY(window_.isNull());
    }

    void closingWithInvalidFieldsKeepsTheFile() {
        writeBytes(ini_, "[doza]\r\nWinSize=20\r\n");
        open();
        type("windowLength", QStringLiteral("0"));
        ui_.expectMessage(Answer::Ok);
        child<QPushButton>("start")->setFocus();
        // Escape takes the same path as closing: the fields are checked, the error is shown, and
        // the window goes away without saving.
        QTest::keyClick(window_.data(), Qt::Key_Escape);
        QCOMPARE(ui_.messages().at(0).text, std::string("Длина окна должна быть не менее 1."));
        // The whole file is compared byte for byte, so even rewriting it with equal values in
        // another layout would fail.
        QCOMPARE(readBytes(ini_), std::string("[doza]\r\nWinSize=20\r\n"));
        QTRY_VERIFY(window_.isNull());
    }

    void hiddenWindowClosesItselfAtTheNextTick() {
        open();
        runSeries(1.0);
        window_->hide();
        // Connected after hiding, so the one signal counted comes from the tick and not from
        // hide().
        QSignalSpy closed(window_.data(), &TDozaDlg::windowClosed);
        ticks(1);
        QCOMPARE(closed.count(), 1);
        // The tick closes the window without finishing the one-reading exposure, which would have
        // added a line. The list can still be read because the window is destroyed later, from the
        // event loop.
        QVERIFY(lines().isEmpty());
        QCOMPARE(iniValue("ExpTime"), std::string("1"));
        QTRY_VERIFY(window_.isNull());
    }

    void alarmBeepsAsManyTimesAsThresholdsAreExceeded() {
        open();
        // Lowers the third threshold from its default of 300, so that a rate of 10 reaches level
        // 3.
        type("lim3", QStringLiteral("5"));
        runSeries(10.0);  // above all three thresholds
        ticks(1);
        QCOMPARE(state_.AlarmLevel, 3);
        // Eighteen steps of the 55 ms beeper timer cover 990 ms, about one second, in which level
        // 3 gives three beeps.
        for (int i = 0; i < 18; ++i)
            window_->beeperTimer()->step();
        QCOMPARE(speaker_.beeps, 3);
        QVERIFY(qAbs(speaker_.lastHz - 1000.0) < 1.0);

        click("sound");  // off: the next tick silences the speaker for good
        for (int i = 0; i < 18; ++i)
            window_->beeperTimer()->step();
        // The count stays at the earlier three: a further 18 steps add no beep once the sound is
        // off.
        QCOMPARE(speaker_.beeps, 3);
        QVERIFY(!speaker_.sounding);
        QVERIFY(!state_.SoundOn);
    }

    void settlingTicksLeaveTheDisplayAlone() {
        open();
        type("exposure", QStringLiteral("3"));
        // 350 µSv/h is accepted on channel I and switches to channel II.
        device_.channelI = [] { return rawChannelI(350.0); };
        click("start");
        ticks(1);
        QCOMPARE(text("timer"), QStringLiteral("Таймер:   1"));
        QVERIFY(state_.settling);
        // The switch may already have read channel II, so only the reads from here on are
        // compared.
        const int readsBefore = device_.readsII;
        ticks(151);
        // The device is read on every settling tick, but no such reading counts towards the
        // exposure: the timer label still shows the one reading accepted before the switch.
        QCOMPARE(device_.readsII - readsBefore, 151);
        QVERIFY(!state_.settling);
        QCOMPARE(text("timer"), QStringLiteral("Таймер:   1"));
    }

    void withoutADriverNothingIsEverRead() {
        // Null device, battery, speaker and clock must be accepted. The start button still begins
        // a measurement, but its ticks gather no readings, so the timer label stays at 0 and no
        // line appears.
        window_ = new TDozaDlg(state_, ini_, ui_, nullptr, nullptr, nullptr, nullptr, nullptr);
        window_->show();
        window_->doseTimer()->stop();
        click("start");
        ticks(5);
        QVERIFY(window_->measurement().running());
        QVERIFY(lines().isEmpty());
        QCOMPARE(text("timer"), QStringLiteral("Таймер:   0"));
    }
};

}  // namespace zev::test

// Declared outside the namespace to match the runner's declaration. The runner takes ownership and
// deletes the object.
QObject* makeDoseWindowTest() {
    return new zev::test::DoseWindowTest;
}

#include "test_dose_window.moc"
