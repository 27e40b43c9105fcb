// The analysis commands and the one-call sequence over the standard buffers of a headless
// session, on synthetic spectra with known sources.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "activity/activity_results.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/numbers.h"
#include "platform/profile.h"
#include "spectrum/qel_file.h"
#include "spectrum/standard_buffers.h"
#include "support/sample_spectra.h"
#include "support/scripted_interaction.h"
#include "support/test_workspace.h"
#include "workflow/signal_analysis.h"
#include "workflow/workstation.h"

namespace zev {
namespace {

using test::caesiumSample;
using test::calibrationFileText;
using test::calibrationVectors;
using test::DefaultWorkspace;
using test::roomBackground;
using test::ScriptedInteraction;
using test::writeSpectrumFile;

// Compared as a whole with the recorded question, so the line break and the space before the
// question mark count.
const char* const kWithoutBackground =
    "В окно 'Фон' не загружен файл фона.\nПроводить вычисления без вычитания фона ?";

// Each message counts once, however often the text occurs in it.
int countContaining(const std::vector<test::RecordedCall>& calls, std::string_view text) {
    int n = 0;
    for (const auto& c : calls)
        n += c.text.find(text) != std::string::npos;
    return n;
}

// Returns the first peak assigned to the nuclide, or null. The pointer leads into the list, so it
// must not be kept across a new search or a change of the list.
const TPic* peakOf(const TPicList& peaks, std::string_view nuclide) {
    for (const TPic& p : peaks.records())
        if (p.nuclideName() == nuclide) return &p;
    return nullptr;
}

TEST(WorkstationSetup, ReadsTheWorkspaceAsTheProgramStarts) {
    DefaultWorkspace ws;
    // Most values differ from the defaults, so that a key that was not read shows up. e_eraz is
    // the exception: 25 lies outside its range and must leave the built-in reference energy in
    // place.
    ws.write("ZEV.INI",
             "[qeldriver]\r\ndriver0 =libzev_sim.so[2048:0,1024:0,\r\nNKanal=1\r\n"
             "[main]\r\nKRepMin=300\r\nAllSpChNumber=900\r\nAdvSubFonMode=1\r\nSRepMin=20\r\n"
             "[Ident]\r\ndopusk=7.5\r\n[qelpic]\r\neraz=9.0\r\ne_eraz=25\r\n");
    ScriptedInteraction ui;
    const WorkstationSetup s = WorkstationSetup::start(ws.paths, ui);
    EXPECT_EQ(ui.messageCount(), 0);
    // NKanal counts from 0 in the list after the bracket of driver0: item 0 is 2048 channels, item
    // 1 is 1024.
    EXPECT_EQ(s.defaultChannelCount, 1024);  // item 1 of the entry
    EXPECT_EQ(s.ident.zone.kRepMin, 300);
    EXPECT_EQ(s.subtraction().allSpChNumber, 900);
    EXPECT_EQ(s.subtraction().advSubFonMode, 1);
    EXPECT_DOUBLE_EQ(s.ident.tolerance, 7.5);
    EXPECT_DOUBLE_EQ(s.ident.zone.sRepMin, 20);
    EXPECT_FLOAT_EQ(s.searchParameters.resolution, 9.0f);
    EXPECT_FLOAT_EQ(s.searchParameters.referenceEnergy, 0.662f);  // 25 MeV is refused
    // The energy calibration of the workspace is the scale of new records.
    bool caesiumPoint = false;
    // The points are searched by energy, so the check does not depend on where the caesium point
    // stands in the calibration.
    for (int i = 0; i < s.kal->calibrationPoints.count; ++i)
        caesiumPoint |= std::fabs(s.kal->calibrationPoints.at(i).energy - 0.661657f) < 1e-6f;
    EXPECT_TRUE(caesiumPoint);
    EXPECT_TRUE(s.libraryLoaded);
    EXPECT_GE(s.library().find("Cs137"), 0);
    EXPECT_EQ(s.paramVectors.size(), 3u);
}

TEST(WorkstationSetup, FilesThatCannotBeReadAreReportedAndReplaced) {
    DefaultWorkspace ws;
    // The calibration file has to be gone before start reads the workspace. The library is
    // replaced through an override instead, and as it can be read it adds no message: the one
    // expected message belongs to the calibration.
    ws.remove("ZEV.rep");
    const auto lib = ws.write("other.nlb",
                              "1\r\n1\r\nCo60\r\n2\r\nCo60:0\r\n1.1732\r\n99.85\r\n"
                              "Co60:1\r\n1.3325\r\n99.98\r\n");
    ScriptedInteraction ui;
    ui.expectMessage();
    WorkstationOverrides o;
    o.library = lib;
    const WorkstationSetup s = WorkstationSetup::start(ws.paths, ui, o);
    ASSERT_EQ(ui.messageCount(), 1);
    EXPECT_NE(ui.messages()[0].text.find("Невозможно загрузить калибровочный файл"),
              std::string::npos);
    // Start-up goes on after the message, and the scale still needs at least one point to turn
    // channels into energies.
    EXPECT_GE(s.kal->calibrationPoints.count, 1);  // the fallback point of the calibration
    // The override takes the place of the workspace library and is not merged with it: one nuclide
    // remains, without the Cs137 of the default one.
    ASSERT_EQ(s.library().count(), 1u);
    EXPECT_EQ(s.library().at(0).name, "Co60");
}

// The headless start reads and never writes: zev-cli leaves the settings as they were.
TEST(WorkstationSetup, TheHeadlessStartWritesNothing) {
    DefaultWorkspace ws;
    ws.write("ZEV.INI", "[qeldriver]\r\ndriver0 =libzev_sim.so[2048:0,1024:0,\r\nNKanal=1\r\n");
    // Both files are read as text before the start, so the comparison afterwards also notices a
    // rewrite that keeps the values but changes the layout.
    const std::string ini = ws.read(ws.paths.iniPath);
    const std::string driverIni = ws.read(ws.paths.qelIniPath);
    ScriptedInteraction ui;
    const WorkstationSetup s = WorkstationSetup::start(ws.paths, ui);
    EXPECT_EQ(ws.read(ws.paths.iniPath), ini);
    EXPECT_EQ(ws.read(ws.paths.qelIniPath), driverIni);
    EXPECT_FALSE(s.stabilizationFileLoaded);  // the program's stage, not run

    // Saving the channel choice is a separate call, and it goes to the driver's own INI file, not
    // to ZEV.INI. It comes after the comparisons above because it changes one of the compared
    // files.
    s.writeChannelSelection(ui);
    EXPECT_EQ(Profile::load(ws.paths.qelIniPath).getString("qeldriver", "NKanal", ""), "1");
}

// The program's stage after the energy calibration: the dose settings, then the stabilization
// coefficients, which switch the stabilization on as StabWorkEnable says, or off for the session
// with a message when the file cannot be read (the key keeps the user's choice).
TEST(WorkstationSetup, TheStabilizationFollowsItsFileAndItsKey) {
    struct Case {
        bool file;
        const char* stabWorkEnable;
        int enabled;
    };
    // The three cases are file and key on, file present but key off, and key on without the file.
    // The last must end with the stabilization off, although its key is the same as in the first.
    for (const Case c : {Case{true, "1", 1}, Case{true, "0", 0}, Case{false, "1", 0}}) {
        DefaultWorkspace ws;
        ws.write("ZEV.INI", std::string("[main]\r\nStabWorkEnable=") + c.stabWorkEnable +
                                "\r\n[doza]\r\nBatFlag=0\r\n");
        if (!c.file) ws.remove("ZEV.pol");
        ScriptedInteraction ui;
        // The setup is built stage by stage because start() does not run the instrument stage. The
        // order matters: the paths lead to the settings, and the settings name the coefficient
        // file that the last stage loads.
        WorkstationSetup s;
        s.paths = ws.paths;
        s.readSettings();
        s.loadEnergyCalibration(ui);
        // Announced only after the energy calibration, so that a message from that stage could not
        // pass for the one about the coefficients.
        if (!c.file) ui.expectMessage();
        s.loadInstrumentSettings(ui);
        EXPECT_FALSE(s.dose.BatteryPollAtHighDose);
        EXPECT_EQ(s.stabilizationFileLoaded, c.file) << c.stabWorkEnable;
        EXPECT_EQ(s.kal->enabled, c.enabled) << c.file << c.stabWorkEnable;
        // The file name is kept even when the file could not be read.
        EXPECT_EQ(s.kal->coefficientFile, s.settings.polyFile);
        ASSERT_EQ(ui.messageCount(), c.file ? 0 : 1);
        if (!c.file) {
            EXPECT_EQ(ui.messages()[0].text,
                      cformat("Невозможно загрузить файл %s\n Работа без стабилизации "
                              "cпектрометрического тракта. ",
                              s.settings.polyFile.string().c_str()));
            // The session runs without stabilization while the setting stays 1, so saving the
            // settings later does not turn the user's choice off.
            EXPECT_EQ(s.settings.stabWorkEnable, 1);
        }
    }
}

TEST(Workstation, LoadsTheDefaultBackgroundAtStart) {
    DefaultWorkspace ws;
    writeSpectrumFile(ws.dir() / "FON" / "DEF_FON.QEL", roomBackground(3000, 5),
                      calibrationVectors(1000, 1000, false));
    // The paths are built again once the background file is in place, before the setup takes them
    // over.
    ws.paths = Paths::fromWorkspace(ws.dir());
    ScriptedInteraction ui;
    ManualClock clock;
    const WorkstationSetup setup = WorkstationSetup::start(ws.paths, ui);
    // The background is loaded by the constructor of the station, not by the setup. This is why
    // the broken file below brings its messages at the second construction and not at the second
    // start.
    Workstation station(setup, ui, clock);
    EXPECT_EQ(station.fon().title(), "DEF_FON.QEL - Фон ");
    EXPECT_EQ(station.fon().record()->liveTime, 3000u);
    EXPECT_EQ(station.signal().title(), "Сигнал");

    // The text breaks off after two lines, far short of the 1024 channels its first line
    // announces.
    ws.write("FON/DEF_FON.QEL", "1024\r\n77\r\n");
    const WorkstationSetup broken = WorkstationSetup::start(ws.paths, ui);
    ui.expectMessage();  // "Невозможно загрузить файл %s" of the document
    ui.expectMessage();  // and start-up's own
    Workstation other(broken, ui, clock);
    EXPECT_EQ(countContaining(ui.messages(), "Невозможно загрузить файл"), 2);
    // After the failed load the buffer still has a record, an empty one, and carries its own title
    // without a file name.
    EXPECT_EQ(other.fon().record()->liveTime, 0u);
    EXPECT_EQ(other.fon().title(), "Фон");
}

// A workspace with a background, a calibration with efficiency points and natural-radionuclide
// sensitivities, and a caesium sample whose file carries that calibration.
struct CaesiumCase {
    DefaultWorkspace ws;
    std::filesystem::path sample;
    // natural fills the ten sensitivities with values other than zero; background decides whether
    // a default background file exists. With both off, an analysis has to ask about the missing
    // background and cannot try the natural-radionuclide method.
    CaesiumCase(bool natural = true, bool background = true) {
        ws.write("AKPROB.REP", calibrationFileText(1000, 1000, natural));
        if (background)
            writeSpectrumFile(ws.dir() / "FON" / "DEF_FON.QEL", roomBackground(3600, 7),
                              calibrationVectors(1000, 1000, natural));
        sample = ws.dir() / "cs.QEL";
        // The sample has another seed than the background (8 against 7), so their noise is
        // independent and does not cancel in the subtraction.
        writeSpectrumFile(sample, caesiumSample(1200, 8), calibrationVectors(1000, 1000, natural));
        ws.paths = Paths::fromWorkspace(ws.dir());
    }
};

TEST(SignalAnalysis, RunsTheWholeSequenceOnTheStandardBuffers) {
    CaesiumCase k;
    ScriptedInteraction ui;
    ManualClock clock;
    const WorkstationSetup setup = WorkstationSetup::start(k.ws.paths, ui);
    Workstation station(setup, ui, clock);
    std::vector<AnalysisStage> stages;
    SignalAnalysisOptions o;
    // The callback keeps a reference to stages, which therefore has to live until the analysis has
    // returned.
    o.stageStarted = [&](AnalysisStage s) { stages.push_back(s); };
    // Both boxes are announced before the call, because analyzeSignal runs through to the protocol
    // without returning in between.
    ui.expectMessage();  // the result of activity by peaks
    ui.expectMessage();  // the result of the natural-radionuclide method
    const SignalAnalysis a = analyzeSignal(station.context(), k.sample, o);

    ASSERT_TRUE(a.loaded);
    EXPECT_EQ(stages,
              (std::vector<AnalysisStage>{
                  AnalysisStage::Load, AnalysisStage::PeakSearch, AnalysisStage::PeakActivity,
                  AnalysisStage::NaturalActivity, AnalysisStage::Protocol}));
    EXPECT_EQ(ui.messageCount(), 2);
    EXPECT_EQ(station.signal().title(), "cs.QEL - Сигнал");
    EXPECT_EQ(station.signalFon().title(), "cs.QEL - Cигнал-фон");

    // The search ran in the Signal-background window and identified caesium there.
    EXPECT_EQ(a.search.peaks, station.signalFon().peaks.count());
    // The peaks belong to the document that was searched, so the list of the Signal window stays
    // empty.
    const TPic* cs = peakOf(station.signalFon().peaks, "Cs137");
    ASSERT_NE(cs, nullptr);
    EXPECT_NEAR(cs->energy, 0.662, 0.02);
    EXPECT_TRUE(station.signal().peaks.empty());

    // 20 counts/s in the peak, 85.1 % yield, 2 % efficiency, density 1: 1175 Bq.
    ASSERT_TRUE(a.peakActivityDone);
    // The vectors hold the mass in grams and the result shows kilograms: 1000 becomes "1.0000".
    EXPECT_EQ(a.massKg, "1.0000");
    EXPECT_EQ(a.volume, "1000.0");
    const TNuklid* r = station.results().find("Cs137");
    ASSERT_NE(r, nullptr);
    // The error is in percent, so the tolerance is the reported error itself but at least 1 %: an
    // error of 5 allows 1175 * 0.05 = 58.75 Bq to either side.
    EXPECT_NEAR(r->activity, 1175.0, std::max(1.0, r->error) / 100.0 * 1175.0);

    ASSERT_TRUE(a.naturalAttempted);
    ASSERT_TRUE(a.natural.has_value());
    EXPECT_FLOAT_EQ(station.results().natural.mass, 1.0f);

    for (const char* part : {"Файл спектра:       cs.QEL\n", "Файл фона:           DEF_FON.QEL",
                             "Отчет по идентификации:", "Отчет по активности пробы:",
                             "Отчет по активности естественных радионуклидов и CS-137:"})
        EXPECT_NE(a.entryText.find(part), std::string::npos) << part;
    // The text kept in the result must be the same as one built afterwards from the context, which
    // shows that nothing the entry depends on changed after the protocol stage.
    EXPECT_EQ(a.entryText, protocolEntryText(protocolEntryFor(station.context(), false)));

    // The activity dialog has been opened: from now on an engine sees a fresh
    // Signal-background buffer.
    EXPECT_TRUE(station.context().signalFonFlag);
    // The signal is emptied behind the back of the Signal-background buffer, which at this point
    // still holds the old difference.
    Frame_qel* signal = station.signal().getRecord();
    std::fill(signal->measuredCounts.begin(), signal->measuredCounts.end(), 0);
    // Constructing the engine is enough to bring the buffer up to date; no search is started. With
    // an empty signal and a background above zero the displayed difference has to be 0, not
    // negative.
    Pic_qel engine(*station.signalFon().getRecord(), station.signalFon().peaks,
                   station.context().peakEnv);
    const auto& d = station.signalFon().record()->displayCounts;
    EXPECT_TRUE(std::all_of(d.begin(), d.end(), [](int32_t v) { return v == 0; }));
}

TEST(Workstation, ARestartedSessionIsANewOne) {
    CaesiumCase k;
    ManualClock clock;
    ScriptedInteraction startUi;
    // Both sessions are built over this one setup, so any difference between them comes from what
    // the reused one has kept.
    const WorkstationSetup setup = WorkstationSetup::start(k.ws.paths, startUi);
    // Everything a file's analysis leaves behind: documents, peaks, results, the flag, the
    // session's calibration vectors.
    ScriptedInteraction first;
    Workstation reused(setup, first, clock);
    first.expectMessage();
    first.expectMessage();
    ASSERT_TRUE(analyzeSignal(reused.context(), k.sample).loaded);
    // The vectors of the session are emptied here, so the restart has to fetch them from the setup
    // again. The same holds for the dirty mark set next, which a new session does not have.
    reused.context().paramVectors.clear();
    reused.signal().setDirty();
    // A session may be restarted for a setup only if it was built over it; this is the check to
    // make before reuse.
    ASSERT_TRUE(reused.startedFrom(setup));

    // Each session gets its own script, so that messages and answers of one cannot be used up by
    // the other.
    ScriptedInteraction second, third;
    reused.restart(second, clock);
    Workstation fresh(setup, third, clock);
    // Compares two sessions buffer by buffer and then in their shared context. It is run right
    // after the restart and again after an analysis, since left-over state may show only once it
    // has been used.
    const auto same = [](Workstation& a, Workstation& b) {
        TFrameDocument* da[3] = {&a.fon(), &a.signal(), &a.signalFon()};
        TFrameDocument* db[3] = {&b.fon(), &b.signal(), &b.signalFon()};
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(da[i]->title(), db[i]->title()) << i;
            EXPECT_EQ(da[i]->path(), db[i]->path()) << i;
            EXPECT_EQ(da[i]->isDirty(), db[i]->isDirty()) << i;
            EXPECT_EQ(da[i]->descriptionText, db[i]->descriptionText) << i;
            EXPECT_EQ(da[i]->peaks.count(), db[i]->peaks.count()) << i;
            EXPECT_EQ(da[i]->peaks.room(), db[i]->peaks.room()) << i;
            ASSERT_TRUE(da[i]->record() && db[i]->record()) << i;
            Frame_qel ra = *da[i]->record(), rb = *db[i]->record();
            // Comparing the written files covers the saved fields in one step. The energy table is
            // compared separately, as exact values.
            EXPECT_EQ(writeQel(ra), writeQel(rb)) << i;
            EXPECT_EQ(ra.energyTable, rb.energyTable) << i;
        }
        EXPECT_EQ(a.results().count(), b.results().count());
        EXPECT_EQ(a.context().signalFonFlag, b.context().signalFonFlag);
        EXPECT_EQ(a.context().paramVectors, b.context().paramVectors);
        EXPECT_EQ(a.context().peakEnv.rawNet.size(), b.context().peakEnv.rawNet.size());
    };
    same(reused, fresh);
    // The context has to refer to the new interaction; a reference left on the old one would send
    // messages to a script that is finished. The cast makes both sides pointers to the same base
    // type, so the addresses can be compared.
    EXPECT_EQ(&reused.context().ui, static_cast<Interaction*>(&second));

    // And the next analysis gives what a new session gives.
    for (ScriptedInteraction* ui : {&second, &third}) {
        ui->expectMessage();
        ui->expectMessage();
    }
    // The restarted and the new session analyse the same file under the same clock, so the
    // protocol entries have to agree to the letter.
    const SignalAnalysis again = analyzeSignal(reused.context(), k.sample);
    const SignalAnalysis anew = analyzeSignal(fresh.context(), k.sample);
    EXPECT_EQ(again.entryText, anew.entryText);
    EXPECT_EQ(second.messages().size(), third.messages().size());
    same(reused, fresh);

    // A session belongs to the setup object it was built over, not to another like it.
    const WorkstationSetup another = WorkstationSetup::start(k.ws.paths, startUi);
    EXPECT_FALSE(reused.startedFrom(another));
}

TEST(SignalAnalysis, TheBackgroundQuestionDecidesTheActivityByPeaks) {
    for (Answer answer : {Answer::No, Answer::Yes}) {
        CaesiumCase k(false, false);
        ScriptedInteraction ui;
        ManualClock clock;
        const WorkstationSetup setup = WorkstationSetup::start(k.ws.paths, ui);
        Workstation station(setup, ui, clock);
        // The answers are used in order: first the one to the background question, then, only
        // after Yes, the one that closes the result box.
        ui.expectMessage(answer);
        if (answer == Answer::Yes) ui.expectMessage();  // the result box
        const SignalAnalysis a = analyzeSignal(station.context(), k.sample);
        ASSERT_GE(ui.messageCount(), 1);
        EXPECT_EQ(ui.messages()[0].text, kWithoutBackground);
        EXPECT_EQ(ui.messages()[0].buttons, Buttons::YesNo);
        // No ends the activity by peaks but not the sequence: the protocol entry is still written,
        // without the activity section and with the note that no background is loaded.
        EXPECT_EQ(a.peakActivityDone, answer == Answer::Yes);
        EXPECT_FALSE(a.naturalAttempted);  // the calibration has no sensitivities
        EXPECT_EQ(a.entryText.find("Отчет по активности пробы:") != std::string::npos,
                  answer == Answer::Yes);
        EXPECT_NE(a.entryText.find("Файл фона не загружен\n"), std::string::npos);
        if (answer == Answer::Yes) {
            // Without a background and a dead-time correction the error is 206.6 / sqrt(N).
            const TNuklid* r = station.results().find("Cs137");
            const TPic* p = peakOf(station.signalFon().peaks, "Cs137");
            // Both pointers are used below, so a missing nuclide or peak has to end the test here.
            ASSERT_TRUE(r && p);
            // The error depends on the net area of the peak alone: an area of 10000 counts gives
            // 206.6 / 100 = 2.066 percent.
            EXPECT_NEAR(r->error, 206.6 / std::sqrt(p->netArea), 1e-6);
        }
    }
}

TEST(SignalAnalysis, LoadingTheCalibrationReplacesTheVectorsOfTheFile) {
    for (bool load : {false, true}) {
        DefaultWorkspace ws;
        // The workspace calibration has efficiency points but describes another sample, 1000 g and
        // 1000 in volume. The different numbers in the file show which of the two sources a value
        // came from.
        ws.write("AKPROB.REP", calibrationFileText(1000, 1000, false));
        writeSpectrumFile(ws.dir() / "FON" / "DEF_FON.QEL", roomBackground(3600, 7),
                          calibrationVectors(1000, 1000, false));
        // The file's own vectors: its sample, and a reset calibration without points.
        const ParamVectors own = test::resetVectors(500, 400);
        const auto sample = ws.dir() / "old.QEL";
        writeSpectrumFile(sample, caesiumSample(1200, 9), own);
        ws.paths = Paths::fromWorkspace(ws.dir());

        ScriptedInteraction ui;
        ManualClock clock;
        const WorkstationSetup setup = WorkstationSetup::start(ws.paths, ui);
        Workstation station(setup, ui, clock);
        // Loading the calibration asks for confirmation first, so this answer has to be queued
        // ahead of the one for the closing message.
        if (load) ui.expectMessage(Answer::Yes);  // "Вы действительно хотите загрузить ..."
        ui.expectMessage();  // the result, or why there is none
        SignalAnalysisOptions o;
        o.loadCalibration = load;
        const SignalAnalysis a = analyzeSignal(station.context(), sample, o);
        // The file's own vectors have one pair of zeros instead of efficiency points, so without
        // loading the calibration no activity can be computed and a message says why.
        EXPECT_EQ(a.peakActivityDone, load);
        EXPECT_EQ(countContaining(ui.messages(), "нет необходимых градуировочных"), load ? 0 : 1);
        // Either way the sample is the file's own.
        EXPECT_EQ(a.massKg, "0.5000");
        EXPECT_EQ(a.volume, "400.0");
        // The results keep the mass in grams, while massKg above shows the same 500 g as "0.5000".
        EXPECT_DOUBLE_EQ(station.results().sampleMass, 500.0);
    }
}

TEST(AnalysisCommands, ANewSignalOrBackgroundClearsTheResults) {
    DefaultWorkspace ws;
    ScriptedInteraction ui;
    ManualClock clock;
    const WorkstationSetup setup = WorkstationSetup::start(ws.paths, ui);
    Workstation station(setup, ui, clock);
    AnalysisContext& c = station.context();
    const auto file = ws.dir() / "bg.QEL";
    writeSpectrumFile(file, roomBackground(100, 3), calibrationVectors(1000, 1000, false));
    // The background is loaded first, then the signal. Each round puts a result line and a natural
    // mass in place again, so the clearing is proved for both buffers and not just for the first
    // load.
    for (int index : {kBufFon, kBufSignal}) {
        c.results.addLine("Cs137", 1, 100, 100, 5, 0);
        c.results.natural.mass = 1;
        ASSERT_TRUE(loadIntoBuffer(c, index, file));
        EXPECT_TRUE(c.results.empty());
        EXPECT_EQ(c.results.natural.mass, 0.0f);
    }
    EXPECT_EQ(station.fon().title(), "bg.QEL - Фон");
    EXPECT_EQ(station.signalFon().title(), "bg.QEL - Cигнал-фон");
    // Signal and background are the same spectrum: nothing is left.
    const auto& d = station.signalFon().record()->measuredCounts;
    // The difference is taken with equal live times and equal counts, so each channel must come
    // out as exactly 0.
    EXPECT_TRUE(std::all_of(d.begin(), d.end(), [](int32_t v) { return v == 0; }));

    ui.expectMessage();
    EXPECT_FALSE(loadIntoBuffer(c, kBufSignal, ws.dir() / "missing.QEL"));
    EXPECT_EQ(countContaining(ui.messages(), "Невозможно открыть файл"), 1);
    // A load that fails leaves the buffer as it was, with the title of the file loaded before.
    EXPECT_EQ(station.signal().title(), "bg.QEL - Сигнал");
}

TEST(AnalysisCommands, ACopyFromAWindowWithoutAFileNameTakesTheBuffersOwnTitle) {
    DefaultWorkspace ws;
    ScriptedInteraction ui;
    ManualClock clock;
    const WorkstationSetup setup = WorkstationSetup::start(ws.paths, ui);
    Workstation station(setup, ui, clock);
    AnalysisContext& c = station.context();
    const auto file = ws.dir() / "s.QEL";
    writeSpectrumFile(file, caesiumSample(100, 3), calibrationVectors(1000, 1000, false));
    // The signal is filled first, so that the zeros found at the end come from the copy and not
    // from a buffer that was empty all along.
    ASSERT_TRUE(loadIntoBuffer(c, kBufSignal, file));

    // A window outside the three standard buffers. It has a record after open() but no file, and
    // its own title must not pass to the buffer.
    TFrameDocument accumulation(station.spectrumEnv());
    ASSERT_TRUE(accumulation.open());
    accumulation.setTitle("Накопление");
    putIntoBuffer(c, kBufSignal, accumulation, std::nullopt);
    EXPECT_EQ(station.signal().title(), std::string(standardBuffer(kBufSignal).title));
    // The title of Signal-background keeps the former file name although its counts are computed
    // anew from the copied record.
    EXPECT_EQ(station.signalFon().title(), "s.QEL - Cигнал-фон");
    // Signal-background follows the (empty) copy all the same.
    const auto& d = station.signalFon().record()->measuredCounts;
    EXPECT_TRUE(std::all_of(d.begin(), d.end(), [](int32_t v) { return v == 0; }));
}

TEST(AnalysisCommands, APeakSearchWithAnEmptyLibraryOffersItsEditor) {
    DefaultWorkspace ws;
    ScriptedInteraction ui;
    ManualClock clock;
    WorkstationSetup setup = WorkstationSetup::start(ws.paths, ui);
    // The library is emptied in the setup before a station is built over it. This is why the setup
    // is not const here, unlike in the other tests.
    setup.libraries->library() = NukLib{};
    const auto file = ws.dir() / "s.QEL";
    writeSpectrumFile(file, caesiumSample(600, 3), calibrationVectors(1000, 1000, false));
    for (const Answer answer : {Answer::Ok, Answer::Cancel}) {
        // A new station for each answer starts without the peaks and assignments of the round
        // before.
        Workstation station(setup, ui, clock);
        ASSERT_TRUE(loadIntoBuffer(station.context(), kBufSignal, file));
        int editorOpened = 0;
        ui.expectMessage(answer);
        const PeakSearchSummary s =
            peakSearchCommand(station.context(), station.signalFon(), [&] { ++editorOpened; });
        // The search itself does not need the library: peaks are found, and only their assignment
        // to nuclides is missing.
        EXPECT_GT(s.peaks, 0);
        EXPECT_EQ(s.assignments, 0);
        // The editor is opened through the callback, once after Ok and not at all after Cancel;
        // the summary is returned either way.
        EXPECT_EQ(editorOpened, answer == Answer::Ok ? 1 : 0);
        EXPECT_NE(ui.messages().back().text.find("желаете редактировать библиотеку?"),
                  std::string::npos);
    }
    // An answer left over would mean that one of the two searches did not ask.
    EXPECT_TRUE(ui.allAnswersUsed());
}

TEST(AnalysisCommands, NaturalSensitivitiesAreTenValuesNotAllZero) {
    SpectrumEnv env;
    TFrameDocument doc(env);
    ASSERT_TRUE(doc.open());
    struct Case {
        int vectors;
        int count;
        bool anyNonZero;
        bool expected;
    } cases[] = {
        {2, 0, false, false}, {3, 10, false, false}, {3, 9, true, false}, {3, 10, true, true}};
    // The four cases are no third vector, ten zeros, nine counted values that are not zero, and
    // ten such values. Only the last is accepted, so both the count and the values have to be
    // right.
    for (const Case& k : cases) {
        Frame_qel* r = doc.getRecord();
        r->paramVectors = calibrationVectors(1000, 1000, k.anyNonZero);
        r->paramVectors.resize(static_cast<std::size_t>(k.vectors));
        // The count is set after the vectors are built, because calibrationVectors always gives
        // 10. With two vectors there is no element 2 to write to, and the count of that case is
        // not used.
        if (k.vectors > 2) r->paramVectors[2].count = static_cast<int16_t>(k.count);
        EXPECT_EQ(hasNaturalSensitivities(doc), k.expected) << k.vectors << " " << k.count;
    }
}

}  // namespace
}  // namespace zev
