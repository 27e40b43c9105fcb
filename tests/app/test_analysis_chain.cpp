// One sample analysed twice: by the operator in the program (load into the background and
// Signal windows, the peak search of the Signal-background window, activity by peaks and by
// the natural-radionuclide windows, "Добавить" in the protocol dialog) and by zev-cli on the
// same files. The protocol entry the program appends is the text zev-cli writes.
#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <deque>

#include "activity/ui/activity_commands.h"
#include "activity/ui/ak_ern.h"
#include "activity/ui/ak_prob.h"
#include "activity/ui/ak_probg.h"
#include "app/app_context.h"
#include "app/app_setup.h"
#include "app/dialog_commands.h"
#include "app/file_chooser.h"
#include "app/main_frame.h"
#include "app/qel_app.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/ui/command_ids.h"
#include "protocol/ui/ad_prot_par.h"
#include "protocol/ui/ad_prot_viev.h"
#include "protocol/ui/protocol_session.h"
#include "spectrum/standard_buffers.h"
#include "spectrum/tframe_document.h"
#include "spectrum/tpic.h"
#include "support/qt_test_support.h"
#include "support/sample_spectra.h"
#include "support/scripted_interaction.h"
#include "support/test_workspace.h"
#include "tools/run_cli.h"

using namespace zev;

namespace {

namespace fs = std::filesystem;

// "Загрузить в окно..." answers with the queued files.
class QueuedFiles : public FileChooser {
  public:
    std::deque<fs::path> next;
    QStringList openFiles(const QString&, const QString&, const QString&) override { return {}; }
    std::optional<QString> openFile(const QString&, const QString&, const QString&) override {
        if (next.empty()) return std::nullopt;
        const QString f = QString::fromStdString(next.front().string());
        next.pop_front();
        return f;
    }
    std::optional<QString> saveFile(const QString&, const QString&, const QString&,
                                    const QString&) override {
        return std::nullopt;
    }
};

}  // namespace

class TestAnalysisChain : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() {
        initApplicationResources();
        qRegisterMetaType<zev::TFrameDocument*>("zev::TFrameDocument*");
    }
    void theProgramsProtocolEntryIsTheTextOfZevCli();
};

void TestAnalysisChain::theProgramsProtocolEntryIsTheTextOfZevCli() {
    // A calibration with efficiency points and natural-radionuclide sensitivities, a room
    // background and a caesium sample that carry it.
    test::DefaultWorkspace ws("zev_chain");
    ws.write("AKPROB.REP", test::calibrationFileText(1000, 1000, true));
    const fs::path background = ws.dir() / "ARCH" / "ROOM.QEL";
    const fs::path sample = ws.dir() / "ARCH" / "PROBA.QEL";
    fs::create_directories(background.parent_path());
    test::writeSpectrumFile(background, test::roomBackground(3600, 70),
                            test::calibrationVectors(1000, 1000, true), utf8ToCp1251("Фон"));
    test::writeSpectrumFile(sample, test::caesiumSample(1200, 81, 15.0),
                            test::calibrationVectors(900, 1000, true), utf8ToCp1251("Проба"));

    // zev-cli first, on the workspace as it was written (the program keeps its settings).
    const test::ProcessResult cli =
        test::runCliProcess({"analyze", "--home", ws.dir().string(), "--background",
                             background.string(), sample.string()});
    QCOMPARE(cli.status, 0);
    QCOMPARE(cli.err, std::string());
    QVERIFY(cli.out.find("|_Cs137_|") != std::string::npos);

    test::ScriptedInteraction ui;
    ui.allowAnyMessages(Answer::Ok);  // the results of the two computations
    QueuedFiles files;
    ManualClock clock;
    clock.wall = test::kRunEpoch;
    QelAppOptions options;
    options.ui = &ui;
    options.files = &files;
    options.sound = false;
    options.accumulationPanel = false;
    QelApp app(ws.paths, options);
    // zev-cli's processing date (the entry's footer and the Signal's processing stamp).
    app.context().useClock(clock);
    app.start();
    DocManager& docs = app.docs();
    MainFrame& frame = app.frame();
    auto trigger = [&](int command) {
        frame.updateCommandStates();
        QAction* a = frame.action(command);
        QVERIFY2(a && a->isEnabled(), qPrintable(QString::number(command)));
        a->trigger();
    };

    // "Загрузить в окно..." into the background window, then into the Signal window.
    docs.activateStandard(kBufFon);
    files.next.push_back(background);
    trigger(cmd::FileLoad);
    docs.activateStandard(kBufSignal);
    files.next.push_back(sample);
    trigger(cmd::FileLoad);
    TFrameDocument& sigFon = *docs.standardDocument(kBufSignalFon);
    QCOMPARE(sigFon.title(), std::string("PROBA.QEL - Cигнал-фон"));

    // The peak search of the Signal-background window: identified, the reference peak named.
    docs.activateStandard(kBufSignalFon);
    trigger(cmd::PeakSearch);
    QVERIFY(sigFon.peaks.count() > 1);
    bool caesium = false;
    for (const TPic& p : sigFon.peaks.records())
        caesium = caesium || std::string(p.nuclideName()) == "Cs137";
    QVERIFY(caesium);

    // Activity by peaks with the fields the dialog shows.
    trigger(cmd::ActivityByPeaks);
    AKProb* byPeaks = app.dialogs().activity().activityDialog();
    QVERIFY(byPeaks);
    byPeaks->refresh();
    QTest::mouseClick(byPeaks->button(AKProb::kCompute), Qt::LeftButton);
    QVERIFY(app.context().nukList.count() > 0);

    // The natural-radionuclide activity, then "В протокол" of its dialog and "Добавить".
    bool naturalComputed = false;
    app.dialogs().runModal = [&](QDialog& d) {
        if (auto* ern = qobject_cast<AkERN*>(&d)) {
            naturalComputed = ern->compute().has_value();
            QTest::mouseClick(ern->button(AkERN::kToProtocol), Qt::LeftButton);
        } else if (auto* add = qobject_cast<ADProtPar*>(&d)) {
            add->button(ADProtPar::kAdd)->click();
        }
        return d.result();
    };
    docs.activateStandard(kBufSignalFon);
    trigger(cmd::ActivityByErn);
    QVERIFY(naturalComputed);
    ADProtViev* protocol = app.dialogs().protocol().view();
    QVERIFY(protocol);

    // The working protocol starts with two empty lines; the entry follows them.
    QCOMPARE(protocol->text(), "\n\n" + cli.out);
    protocol->setModified(false);
    // Only the two results were shown: no question, no failure on the way.
    QCOMPARE(ui.messageCount(), 2);
    for (const auto& m : ui.messages())
        QVERIFY(m.caption.find("Результат вычислений") != std::string::npos);
}

QTEST_MAIN(TestAnalysisChain)
#include "test_analysis_chain.moc"
