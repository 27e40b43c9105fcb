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
#include "activity/ui/natural_activity_dialog.h"
#include "activity/ui/peak_activity_dialog.h"
#include "activity/ui/peak_efficiency_dialog.h"
#include "app/app_context.h"
#include "app/app_setup.h"
#include "app/application.h"
#include "app/dialog_commands.h"
#include "app/file_chooser.h"
#include "app/main_frame.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/ui/command_ids.h"
#include "protocol/ui/protocol_add_dialog.h"
#include "protocol/ui/protocol_session.h"
#include "protocol/ui/protocol_window.h"
#include "spectrum/param_vectors.h"
#include "spectrum/peak_list.h"
#include "spectrum/spectrum_document.h"
#include "spectrum/standard_buffers.h"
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

// What the operator does for one scenario, and what zev-cli is told to do the same.
struct ChainScenario {
    bool efficiency = true;        // the calibration holds efficiency points
    bool natural = true;           // ... and the natural-radionuclide sensitivities
    bool background = true;        // a background is loaded (zev-cli: --no-background without)
    bool loadCalibration = false;  // "Загрузить" of the efficiency calibrations (--calibration)
    bool byPeaks = true;           // activity by peaks is computed
    bool byNatural = true;         // activity by the natural-radionuclide windows is computed
    int results = 2;               // "Результат вычислений" messages on the way
};
Q_DECLARE_METATYPE(ChainScenario)

class TestAnalysisChain : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() {
        initApplicationResources();
        qRegisterMetaType<zev::TFrameDocument*>("zev::TFrameDocument*");
    }
    void theProgramsProtocolEntryIsTheTextOfZevCli_data();
    void theProgramsProtocolEntryIsTheTextOfZevCli();
};

void TestAnalysisChain::theProgramsProtocolEntryIsTheTextOfZevCli_data() {
    QTest::addColumn<ChainScenario>("scenario");
    QTest::newRow("peaks and both activity methods") << ChainScenario{};
    QTest::newRow("peaks only") << ChainScenario{
        .efficiency = false, .natural = false, .byPeaks = false, .byNatural = false, .results = 0};
    QTest::newRow("activity by peaks")
        << ChainScenario{.natural = false, .byNatural = false, .results = 1};
    QTest::newRow("no background")
        << ChainScenario{.natural = false, .background = false, .byNatural = false, .results = 1};
    QTest::newRow("a calibration loaded") << ChainScenario{.loadCalibration = true};
}

void TestAnalysisChain::theProgramsProtocolEntryIsTheTextOfZevCli() {
    QFETCH(ChainScenario, scenario);
    // A calibration (efficiency points, natural-radionuclide sensitivities as the scenario
    // says), a room background and a caesium sample. With "Загрузить" the sample carries a
    // calibration without sensitivities and takes the workspace's on the way.
    test::DefaultWorkspace ws("zev_chain");
    ParamVectors calibration = test::calibrationVectors(1000, 1000, scenario.natural);
    if (!scenario.efficiency) calibration.resize(1);
    ws.write("AKPROB.REP", formatParamVectors(calibration));
    ParamVectors sampleVectors =
        test::calibrationVectors(900, 1000, scenario.natural && !scenario.loadCalibration);
    if (!scenario.efficiency) sampleVectors.resize(1);
    const fs::path background = ws.dir() / "ARCH" / "ROOM.QEL";
    const fs::path sample = ws.dir() / "ARCH" / "PROBA.QEL";
    fs::create_directories(background.parent_path());
    test::writeSpectrumFile(background, test::roomBackground(3600, 70), calibration,
                            utf8ToCp1251("Фон"));
    test::writeSpectrumFile(sample, test::caesiumSample(1200, 81, 15.0), sampleVectors,
                            utf8ToCp1251("Проба"));

    // zev-cli first, on the workspace as it was written (the program keeps its settings).
    std::vector<std::string> args = {"analyze", "--home", ws.dir().string()};
    if (scenario.background) {
        args.push_back("--background");
        args.push_back(background.string());
    } else {
        args.push_back("--no-background");
    }
    if (scenario.loadCalibration) {
        args.push_back("--calibration");
        args.push_back((ws.dir() / "AKPROB.REP").string());
    }
    args.push_back(sample.string());
    const test::ProcessResult cli = test::runCliProcess(args);
    QCOMPARE(cli.status, 0);
    QCOMPARE(cli.err, std::string());
    QVERIFY(cli.out.find("|_Cs137_|") != std::string::npos);
    // What could not be computed follows the entry in lines of its own.
    std::string entry = cli.out;
    const std::size_t notes = entry.find("\n! ");
    if (notes != std::string::npos) entry.resize(notes + 1);
    QCOMPARE(notes != std::string::npos, !scenario.efficiency);

    test::ScriptedInteraction ui;
    // The results of the computations; the questions (computing without a background, loading
    // the calibration) are answered Yes.
    ui.allowAnyMessages(Answer::Yes);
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
    if (scenario.background) {
        docs.activateStandard(kBufFon);
        files.next.push_back(background);
        trigger(cmd::FileLoad);
    }
    docs.activateStandard(kBufSignal);
    files.next.push_back(sample);
    trigger(cmd::FileLoad);
    TFrameDocument& sigFon = *docs.standardDocument(kBufSignalFon);
    QCOMPARE(sigFon.title(), std::string("PROBA.QEL - Cигнал-фон"));
    if (scenario.loadCalibration) trigger(cmd::EffCalibrationLoad);

    // The peak search of the Signal-background window: identified, the reference peak named.
    docs.activateStandard(kBufSignalFon);
    trigger(cmd::PeakSearch);
    QVERIFY(sigFon.peaks.count() > 1);
    bool caesium = false;
    for (const TPic& p : sigFon.peaks.records())
        caesium = caesium || std::string(p.nuclideName()) == "Cs137";
    QVERIFY(caesium);

    // Activity by peaks with the fields the dialog shows.
    if (scenario.byPeaks) {
        trigger(cmd::ActivityByPeaks);
        AKProb* byPeaks = app.dialogs().activity().activityDialog();
        QVERIFY(byPeaks);
        byPeaks->refresh();
        QTest::mouseClick(byPeaks->button(AKProb::kCompute), Qt::LeftButton);
        QVERIFY(app.context().nukList.count() > 0);
    }

    // The natural-radionuclide activity and "В протокол" of its dialog, or "Занести в
    // протокол" of the Signal-background window; then "Добавить".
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
    if (scenario.byNatural) {
        trigger(cmd::ActivityByErn);
        QVERIFY(naturalComputed);
    } else {
        trigger(cmd::AddToProtocol);
    }
    ADProtViev* protocol = app.dialogs().protocol().view();
    QVERIFY(protocol);

    // The working protocol starts with two empty lines; the entry follows them.
    QCOMPARE(protocol->text(), "\n\n" + entry);
    protocol->setModified(false);
    // Only the results and the scenario's questions were shown: no failure on the way.
    int results = 0;
    for (const auto& m : ui.messages()) {
        const bool result = m.caption.find("Результат вычислений") != std::string::npos;
        results += result ? 1 : 0;
        QVERIFY2(result || m.buttons != Buttons::Ok, m.text.c_str());
    }
    QCOMPARE(results, scenario.results);
}

QTEST_MAIN(TestAnalysisChain)
#include "test_analysis_chain.moc"
