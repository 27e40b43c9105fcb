// zev-cli run as a process on small workspaces and spectra, its output checked against the
// workstation's own analysis of the same inputs in this process.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <memory>

#include "platform/atomic_file.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "spectrum/qel_file.h"
#include "spectrum/standard_buffers.h"
#include "support/sample_spectra.h"
#include "support/scripted_interaction.h"
#include "support/test_workspace.h"
#include "tools/json_value.h"
#include "tools/run_cli.h"
#include "workflow/signal_analysis.h"
#include "workflow/workstation.h"

namespace zev {
namespace {

namespace fs = std::filesystem;
using test::caesiumSample;
using test::calibrationFileText;
using test::calibrationVectors;
using test::DefaultWorkspace;
using test::JsonValue;
using test::parseJson;
using test::roomBackground;
using test::runCliProcess;
using test::writeSpectrumFile;

// Matches may overlap, as the search goes on one byte after the last start: "aaa" holds "aa"
// twice.
int occurrences(const std::string& s, const std::string& what) {
    int n = 0;
    for (std::size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1))
        ++n;
    return n;
}

// The workstation's analysis of one file in this process: a fresh session of the workspace,
// the background put into its window, the file analysed as the Signal.
struct InProcess {
    // The order of the members matters: ui, clock and setup are handed to the station, so they are
    // declared before it and destroyed after it.
    test::ScriptedInteraction ui;
    ManualClock clock;
    WorkstationSetup setup;
    std::unique_ptr<Workstation> station;
    SignalAnalysis analysis;

    InProcess(const Paths& paths, const fs::path& file, const std::optional<fs::path>& background) {
        // Set before the session starts, because start() already gets this ui and may have
        // something to say or ask.
        ui.allowAnyMessages(Answer::Yes);
        // The same number that runCliProcess() puts into SOURCE_DATE_EPOCH, so that both sides
        // work with one processing date and their texts can be compared whole.
        clock.wall = test::kRunEpoch;
        setup = WorkstationSetup::start(paths, ui);
        station = std::make_unique<Workstation>(setup, ui, clock);
        if (background) {
            // The background must be in its window before analyzeSignal() runs. EXPECT is used
            // because the fatal ASSERT macros return from the function and do not compile in a
            // constructor.
            EXPECT_TRUE(loadIntoBuffer(station->context(), kBufFon, *background));
        }
        analysis = analyzeSignal(station->context(), file);
    }
};

// A workspace whose calibration has efficiency points and natural-radionuclide sensitivities,
// a background file and caesium samples that carry the same calibration.
struct SampleSeries {
    // Declared first, so the folder exists before the paths below are built from it and goes away
    // after them.
    DefaultWorkspace ws;
    fs::path background;
    std::vector<fs::path> samples;

    explicit SampleSeries(int count) {
        // Written through the workspace, which resolves its paths anew, so that ws.paths names
        // this calibration for the in-process analysis too.
        ws.write("AKPROB.REP", calibrationFileText(1000, 1000, true));
        background = ws.dir() / "bg.QEL";
        writeSpectrumFile(background, roomBackground(3600, 70),
                          calibrationVectors(1000, 1000, true), utf8ToCp1251("Фон лаборатории"));
        // Each sample gets its own mass through the first argument of calibrationVectors: 800 +
        // 100 * i gives 800 for s1 and 900 for s2, which the tests look for as 0.8 and 0.9 kg.
        // Samples that differ also show when results are mixed up or come in the wrong order.
        for (int i = 0; i < count; ++i) {
            samples.push_back(ws.dir() / ("s" + std::to_string(i + 1) + ".QEL"));
            writeSpectrumFile(samples.back(), caesiumSample(1200, 80 + i, 10.0 + 5 * i),
                              calibrationVectors(800 + 100 * i, 1000, true), utf8ToCp1251("Проба"));
        }
    }
    // The common start of a command line. The tests append further options and the files to it, so
    // the files come last.
    std::vector<std::string> args(const std::string& command) const {
        return {command, "--home", ws.dir().string(), "--background", background.string()};
    }
};

TEST(CliAnalyze, TheTextIsTheProtocolEntryOfTheWorkstation) {
    SampleSeries series(2);
    auto args = series.args("analyze");
    for (const auto& s : series.samples)
        args.push_back(s.string());
    const auto r = runCliProcess(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");

    // The program is expected to print the entries one after another in the order of its
    // arguments, with nothing between them. Each file gets a new InProcess, so nothing is carried
    // over from the file before.
    std::string expected;
    for (const auto& s : series.samples) {
        InProcess w(series.ws.paths, s, series.background);
        expected += w.analysis.entryText;
        // These two make sure that the reference itself holds both activity calculations. Without
        // them two entries that both lack an activity would compare equal and the test would prove
        // little.
        ASSERT_TRUE(w.analysis.peakActivityDone);
        ASSERT_TRUE(w.analysis.natural.has_value());
    }
    EXPECT_EQ(r.out, expected);
    // The comparison above cannot notice an error that both sides share, so some lines are also
    // checked against fixed text. The mass comes from s2, whose vectors were written with 900.
    EXPECT_EQ(occurrences(r.out, "Протокол обработки спектра гамма-излучения пробы:"), 2);
    EXPECT_NE(r.out.find("Файл спектра:       s2.QEL\n"), std::string::npos);
    EXPECT_NE(r.out.find("Файл фона:           bg.QEL от "), std::string::npos);
    EXPECT_NE(r.out.find("Масса пробы, кг:      0.9\n"), std::string::npos);
    EXPECT_NE(r.out.find("|_Cs137_|"), std::string::npos);
    EXPECT_EQ(r.out.find("\n! "), std::string::npos);  // nothing failed, so no remarks
}

TEST(CliAnalyze, ABackgroundWhoseReadingSaysSomethingSaysItForEveryFile) {
    // With a workspace calibration that cannot be read (a FIFO in its place), reading the
    // background reports it. The background is then read for each file again, so every file's
    // messages keep the report.
    SampleSeries series(2);
    // mkfifo() fails on a name that exists, so the calibration written by SampleSeries has to go
    // first.
    const fs::path akprob = series.ws.dir() / "AKPROB.REP";
    fs::remove(akprob);
    ASSERT_EQ(::mkfifo(akprob.c_str(), 0600), 0);
    auto args = series.args("analyze");
    args.insert(args.end(), {"--format", "json", "--jobs", "2"});
    for (const auto& s : series.samples)
        args.push_back(s.string());
    const auto r = runCliProcess(args);
    const auto doc = parseJson(r.out);
    // Fatal, because the document is dereferenced next. The exit status is not looked at here;
    // only the messages matter.
    ASSERT_TRUE(doc) << r.out << r.err;
    const JsonValue& files = (*doc)["files"];
    ASSERT_EQ(files.size(), 2u);
    for (std::size_t i = 0; i < files.size(); ++i) {
        const JsonValue& messages = files[i]["messages"];
        // Counts the messages that have both the stage "background" and the calibration text.
        // Exactly one is wanted for each file: none would mean that only the other file got the
        // report, two that reports of separate readings pile up in one file.
        int fromBackground = 0;
        for (std::size_t k = 0; k < messages.size(); ++k)
            if (messages[k]["stage"].text == "background" &&
                messages[k]["text"].text.find("Невозможно загрузить файл градуировки") !=
                    std::string::npos)
                ++fromBackground;
        EXPECT_EQ(fromBackground, 1) << "file " << i << ": " << r.out;
    }
}

TEST(CliAnalyze, TheJsonHoldsTheSameNumbers) {
    SampleSeries series(1);
    auto args = series.args("analyze");
    args.push_back("--format=json");
    args.push_back(series.samples[0].string());
    const auto r = runCliProcess(args);
    ASSERT_EQ(r.status, 0) << r.err;
    const auto doc = parseJson(r.out);
    ASSERT_TRUE(doc) << r.out;
    EXPECT_EQ((*doc)["schema"].text, "zev-cli/analyze");
    EXPECT_EQ((*doc)["schemaVersion"].number, 1);
    ASSERT_EQ((*doc)["files"].size(), 1u);
    const JsonValue& f = (*doc)["files"][0];
    EXPECT_TRUE(f["ok"].boolean);
    // A missing member reads as null too, so this holds both for an "error" that is null and for
    // one that is not written.
    EXPECT_EQ(f["error"].kind, JsonValue::Null);

    // The reference is computed from the same file, background and workspace as the run above, so
    // the numbers have to agree exactly and no tolerance is used below.
    InProcess w(series.ws.paths, series.samples[0], series.background);
    EXPECT_EQ(f["protocolEntry"].text, w.analysis.entryText);

    const TPicList& peaks = w.station->signalFon().peaks;
    // The counts must agree before the peaks are compared one by one, and there must be at least
    // one peak, or the loop would pass without checking anything.
    ASSERT_EQ(f["peaks"].size(), static_cast<std::size_t>(peaks.count()));
    ASSERT_GT(peaks.count(), 0);
    for (int i = 0; i < peaks.count(); ++i) {
        const TPic& p = peaks.at(i);
        const JsonValue& j = f["peaks"][static_cast<std::size_t>(i)];
        EXPECT_EQ(j["number"].number, i + 1);
        EXPECT_EQ(j["leftChannel"].number, p.leftChannel);
        EXPECT_EQ(j["rightChannel"].number, p.rightChannel);
        EXPECT_EQ(j["nuclide"].text, p.nuclideName());
        // A peak counts as identified when a library line was assigned to it, which shows as a
        // line energy other than 0.
        EXPECT_EQ(j["identified"].boolean, p.lineEnergy != 0);
        const std::pair<const char*, float> fields[] = {{"channel", p.channel},
                                                        {"energy", p.energy},
                                                        {"leftEnergy", p.leftEnergy},
                                                        {"rightEnergy", p.rightEnergy},
                                                        {"lineEnergy", p.lineEnergy},
                                                        {"lineYield", p.lineYield},
                                                        {"netArea", p.netArea},
                                                        {"windowArea", p.windowArea},
                                                        {"backgroundArea", p.backgroundArea},
                                                        {"sigma", p.sigma},
                                                        {"countRate", p.countRate},
                                                        {"fwhmChannels", p.fwhmChannels},
                                                        {"fwhmEnergy", p.fwhmEnergy},
                                                        {"resolution", p.resolution},
                                                        {"height", p.height}};
        // The workstation holds floats, while the parser reads doubles. A float 0.1 written as
        // "0.1" reads back as the double 0.1, which differs from the widened float 0.10000000149;
        // narrowing it to float first gives the same value again.
        for (const auto& [name, value] : fields)
            EXPECT_EQ(static_cast<float>(j[name].number), value) << name << " of peak " << i;
    }

    const JsonValue& byPeaks = f["activityByPeaks"];
    EXPECT_TRUE(byPeaks["computed"].boolean);
    // The order is part of what is checked: nuclide i of the JSON must be record i of the results
    // table. The sizes are compared first, so that records and items can share the index.
    const auto& records = w.station->results().records();
    ASSERT_EQ(byPeaks["nuclides"].size(), records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        const JsonValue& n = byPeaks["nuclides"][i];
        EXPECT_EQ(n["name"].text, records[i].name);
        EXPECT_EQ(n["activityBq"].number, records[i].activity);
        EXPECT_EQ(n["errorPercent"].number, records[i].error);
        EXPECT_EQ(n["lines"].size(), static_cast<std::size_t>(records[i].lineCount()));
    }
    EXPECT_NE(byPeaks["resultText"].text.find("Активность     Cs137"), std::string::npos);

    const JsonValue& natural = f["naturalActivity"];
    EXPECT_TRUE(natural["attempted"].boolean);
    ASSERT_TRUE(natural["computed"].boolean);
    const NaturalResults& nr = w.station->results().natural;
    // The names stand in the order of the arrays A, a, dA and MDA, so index k means the same
    // radionuclide in the JSON, in the results and in present[].
    const char* kinds[] = {"Th232", "Ra226", "K40", "Cs137"};
    ASSERT_EQ(natural["kinds"].size(), 4u);
    for (std::size_t k = 0; k < 4; ++k) {
        const JsonValue& j = natural["kinds"][k];
        EXPECT_EQ(j["kind"].text, kinds[k]);
        // Narrowed to float for the same reason as the peak fields; the detectable activity below
        // is compared as it was read.
        EXPECT_EQ(static_cast<float>(j["activityBq"].number), nr.A[k]);
        EXPECT_EQ(static_cast<float>(j["specificActivityBqPerKg"].number), nr.a[k]);
        EXPECT_EQ(static_cast<float>(j["uncertaintyPercent"].number), nr.dA[k]);
        EXPECT_EQ(j["mdaBq"].number, nr.MDA[k]);
        EXPECT_EQ(j["present"].boolean, w.analysis.natural->present[k]);
    }
    EXPECT_EQ(natural["effectiveSpecificActivityBqPerKg"].number, w.analysis.natural->AmAll);

    EXPECT_EQ(f["spectrum"]["channels"].number, 1024);
    EXPECT_EQ(f["spectrum"]["liveTime"].number, 1200);
    // The comment was written to the file in code page 1251 and must come out as UTF-8.
    EXPECT_EQ(f["spectrum"]["comment"].text, "Проба");
    EXPECT_EQ(f["background"]["title"].text, "bg.QEL - Фон");
    // The mass of the first sample: its vectors were written with 800 + 100 * 0 = 800.
    EXPECT_EQ(f["sample"]["massKg"].number, 0.8);
}

// The schema in the documentation describes what the program writes.
TEST(CliJson, TheOutputFollowsTheDocumentedSchema) {
    // system() gives a nonzero status when python3 is missing or when the import fails, and the
    // test is then skipped instead of failed.
    if (std::system("python3 -c 'import jsonschema' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "python3 with jsonschema is not installed";
    SampleSeries series(1);
    // A file that breaks off after its first line, so that the schema is also tried on the entry
    // of a file that failed. The exit statuses are not checked, since this file makes the runs
    // fail on purpose.
    const fs::path bad = series.ws.write("bad.QEL", "1024\r\n");
    auto analyze = series.args("analyze");
    analyze.insert(analyze.end(), {"--format", "json", series.samples[0].string(), bad.string()});
    const auto info = runCliProcess({"info", "--home", series.ws.dir().string(), "--format", "json",
                                     series.samples[0].string(), bad.string()});
    int n = 0;
    for (const auto& r : {runCliProcess(analyze), info}) {
        // The number keeps the two outputs in separate files, out0.json for analyze and out1.json
        // for info.
        const fs::path out = series.ws.dir() / ("out" + std::to_string(n++) + ".json");
        ASSERT_TRUE(writeFileAtomic(out, r.out));
        // The first argument is the output and the second the schema. validate() raises an
        // exception on a mismatch, which ends python with a nonzero status. ZEV_SOURCE_DIR has to
        // be a string literal, as it is joined with the text after it by the compiler.
        const std::string cmd =
            "python3 -c 'import json, sys, jsonschema; "
            "jsonschema.validate(json.load(open(sys.argv[1])), "
            "json.load(open(sys.argv[2])))' " +
            out.string() + " " ZEV_SOURCE_DIR "/docs/zev-cli.schema.json";
        EXPECT_EQ(std::system(cmd.c_str()), 0) << r.out;
    }
}

TEST(CliAnalyze, ABadFileAmongGoodOnesFailsAloneAndTheJobsChangeNothing) {
    SampleSeries series(4);
    const fs::path bad = series.ws.write("bad.QEL", "1024\r\n77\r\n");
    const fs::path missing = series.ws.dir() / "missing.QEL";
    // The bad file stands at index 1 and the missing one at index 3, between good ones, so an
    // error that stopped the run or shifted the results would show. The check of "ok" below relies
    // on these two places.
    std::vector<std::string> files = {series.samples[0].string(), bad.string(),
                                      series.samples[1].string(), missing.string(),
                                      series.samples[2].string(), series.samples[3].string()};
    for (const std::string format : {"text", "json"}) {
        // Declared inside the loop over the formats, so each format compares its four-job run with
        // its own one-job run.
        std::string firstOut, firstErr;
        for (const char* jobs : {"1", "4"}) {
            auto args = series.args("analyze");
            args.insert(args.end(), {"--format", format, "--jobs", jobs});
            args.insert(args.end(), files.begin(), files.end());
            const auto r = runCliProcess(args);
            // One failed file is enough for status 1, although the other four are analysed and
            // written.
            EXPECT_EQ(r.status, 1) << r.err;
            EXPECT_NE(r.err.find("Невозможно загрузить файл " + bad.string()), std::string::npos)
                << r.err;
            EXPECT_NE(r.err.find("Невозможно открыть файл " + missing.string()), std::string::npos);
            EXPECT_EQ(r.err.find('\r'), std::string::npos);  // no progress line off a terminal
            if (format == "text") {
                EXPECT_EQ(occurrences(r.out, "Протокол обработки спектра"), 4);
            } else {
                const auto doc = parseJson(r.out);
                ASSERT_TRUE(doc);
                const JsonValue& f = (*doc)["files"];
                ASSERT_EQ(f.size(), files.size());
                for (std::size_t i = 0; i < files.size(); ++i) {
                    // The entries must keep the order of the arguments even when four jobs finish
                    // in another order.
                    EXPECT_EQ(f[i]["file"].text, files[i]);
                    EXPECT_EQ(f[i]["ok"].boolean, i != 1 && i != 3) << i;
                }
                EXPECT_NE(f[1]["error"].text.find("cannot be loaded"), std::string::npos);
            }
            // The first pass, with one job, is kept as the reference. The second must give the
            // same bytes on both streams, so neither the results nor the messages may depend on
            // which job ends first.
            if (firstOut.empty()) {
                firstOut = r.out;
                firstErr = r.err;
            } else {
                EXPECT_EQ(r.out, firstOut) << "--jobs " << jobs;
                EXPECT_EQ(r.err, firstErr) << "--jobs " << jobs;
            }
        }
    }
}

TEST(CliAnalyze, AQuestionWithoutItsOptionStopsTheFile) {
    DefaultWorkspace ws;  // no background, no efficiency points
    const fs::path sample = ws.dir() / "cs.QEL";
    // These vectors carry no efficiency points, so even when the question about the background is
    // answered, no activity can be computed. The last part of the test depends on that.
    writeSpectrumFile(sample, caesiumSample(600, 3), test::resetVectors(1000, 1000));
    const std::vector<std::string> base = {"analyze", "--home", ws.dir().string()};

    // The run has nobody to ask. The question goes to stderr together with the option that would
    // answer it, and in text form nothing is written for the file.
    auto r = runCliProcess({base[0], base[1], base[2], sample.string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("Проводить вычисления без вычитания фона ?"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("--no-background"), std::string::npos);
    // The JSON still holds the peaks and their identification.
    r = runCliProcess({base[0], base[1], base[2], "--format", "json", sample.string()});
    EXPECT_EQ(r.status, 1);
    auto stopped = parseJson(r.out);
    ASSERT_TRUE(stopped);
    const JsonValue& s = (*stopped)["files"][0];
    EXPECT_FALSE(s["ok"].boolean);
    EXPECT_NE(s["error"].text.find("Проводить вычисления без вычитания фона ?"), std::string::npos);
    // The question comes up after the peak search, so what was found before it must still be in
    // the entry of the stopped file.
    EXPECT_GT(s["peaks"].size(), 0u);
    EXPECT_GT(s["peakSearch"]["assignments"].number, 0);

    // Answered: the file goes through, and the entry says why there is no activity.
    r = runCliProcess({base[0], base[1], base[2], "--no-background", sample.string()});
    // Having no efficiency points is not a failure of the file: the status is 0, the
    // identification is written, and the reason stands in a remark line that starts with "! ".
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Отчет по идентификации:"), std::string::npos);
    EXPECT_EQ(r.out.find("Отчет по активности пробы:"), std::string::npos);
    EXPECT_NE(r.out.find("\n! activityByPeaks: В файле AKPROB.REP нет необходимых "
                         "градуировочных коэффициентов. Вычисление активности невозможно!\n"),
              std::string::npos)
        << r.out;
    r = runCliProcess(
        {base[0], base[1], base[2], "--no-background", "--format", "json", sample.string()});
    const auto doc = parseJson(r.out);
    ASSERT_TRUE(doc);
    const JsonValue& a = (*doc)["files"][0]["activityByPeaks"];
    EXPECT_FALSE(a["computed"].boolean);
    // The JSON carries the same reason as a message of the activity step. The natural activity is
    // marked as not attempted, which differs from attempted and not computed.
    ASSERT_EQ(a["messages"].size(), 1u);
    EXPECT_NE(a["messages"][0].text.find("нет необходимых градуировочных"), std::string::npos);
    EXPECT_FALSE((*doc)["files"][0]["naturalActivity"]["attempted"].boolean);
}

TEST(CliAnalyze, ANewEfficiencyCalibrationIsLoadedIntoEverySpectrum) {
    DefaultWorkspace ws;
    // The command below names no background and does not decline one either, so it depends on this
    // file to get past the question that stops the file in the test above.
    writeSpectrumFile(ws.dir() / "FON" / "DEF_FON.QEL", roomBackground(3600, 7),
                      calibrationVectors(1000, 1000, false));
    // The mass in these vectors, 700, differs from the 1000 of the new calibration. The output can
    // thus show which of the two was used.
    const ParamVectors old = test::resetVectors(700, 1000);  // no efficiency points yet
    const fs::path sample = ws.dir() / "old.QEL";
    writeSpectrumFile(sample, caesiumSample(1200, 4), old);
    const fs::path calibration = ws.write("new.rep", calibrationFileText(1000, 1000, false));

    const auto r = runCliProcess({"analyze", "--home", ws.dir().string(), "--calibration",
                                  calibration.string(), sample.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    // The spectrum itself has no efficiency points, so an activity report can only come from the
    // calibration given on the command line. The mass of 0.7 kg shows that this calibration does
    // not replace the sample's own mass.
    EXPECT_NE(r.out.find("Отчет по активности пробы:"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Масса пробы, кг:      0.7\n"), std::string::npos);  // the file's own

    const auto missing = runCliProcess({"analyze", "--home", ws.dir().string(), "--calibration",
                                        (ws.dir() / "none.rep").string(), sample.string()});
    // A calibration that cannot be read ends the command with status 2, as a usage error does, and
    // not with the 1 of a spectrum that fails.
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("none.rep cannot be read"), std::string::npos);
}

TEST(CliInfo, ShowsWhatTheFileHolds) {
    DefaultWorkspace ws;
    const fs::path file = ws.dir() / "probe.QEL";
    writeSpectrumFile(file, caesiumSample(1200, 5), calibrationVectors(1000, 1000, false),
                      utf8ToCp1251("Проба №5\r\nпочва"));
    const fs::path bad = ws.write("bad.QEL", "not a spectrum\r\n");
    const auto r = runCliProcess({"info", "--home", ws.dir().string(), file.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    // The file is read here as well, so that the integral and the time stamp expected below come
    // from the record and not from numbers copied into the test.
    Frame_qel record(1024, Repers{}, 0);
    ASSERT_EQ(readQel(record, *readFileBytes(file)), LoadStatus::Ok);
    // In the text form the second line of the comment is indented under the first, while the JSON
    // further down keeps the line break of the file, "\r\n". The element type is written out
    // because the list mixes literals with built strings.
    for (const std::string& line : std::vector<std::string>{
             "Channels:        1024\n", "Live time, s:    1200\n",
             "Integral:        " + std::to_string(record.integral) + "\n",
             "Time stamp:      " + record.stamp.textUtf8() + "\n",
             "                 channel 1023  4 MeV\n",
             "Comment:         Проба №5\n                 почва\n", "Device tag:      TEMBXX\n"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;

    const auto j = runCliProcess(
        {"info", "--home", ws.dir().string(), "--format", "json", file.string(), bad.string()});
    // The status tells of the bad file, yet the good one is still described in full, and the bad
    // one has its own entry with "ok" false.
    EXPECT_EQ(j.status, 1);
    EXPECT_NE(j.err.find("Невозможно загрузить файл " + bad.string()), std::string::npos);
    const auto doc = parseJson(j.out);
    ASSERT_TRUE(doc) << j.out;
    const JsonValue& s = (*doc)["files"][0]["spectrum"];
    EXPECT_EQ(s["integral"].number, record.integral);
    EXPECT_EQ(s["comment"].text, "Проба №5\r\nпочва");
    // The scale of this spectrum has two points, the second at 4 MeV, which is the same end point
    // the text form shows at channel 1023.
    EXPECT_EQ(s["scale"]["points"].size(), 2u);
    EXPECT_EQ(s["scale"]["points"][1]["energy"].number, 4.0);
    EXPECT_EQ(s["parameterVectors"].size(), 3u);
    EXPECT_FALSE((*doc)["files"][1]["ok"].boolean);

    // A folder stands for its spectrum files, in the order of their names.
    ws.write("notes.txt", "not a spectrum\r\n");
    const auto folder =
        runCliProcess({"info", "--home", ws.dir().string(), "--format", "json", ws.dir().string()});
    const auto listed = parseJson(folder.out);
    ASSERT_TRUE(listed);
    // The folder holds other files too, among them notes.txt, and only the two spectra may be
    // listed. bad.QEL is listed although it cannot be read, so the choice does not depend on the
    // contents.
    ASSERT_EQ((*listed)["files"].size(), 2u);
    EXPECT_EQ((*listed)["files"][0]["file"].text, bad.string());
    EXPECT_EQ((*listed)["files"][1]["file"].text, file.string());
    const auto empty =
        runCliProcess({"info", "--home", ws.dir().string(), (ws.dir() / "ARCH").string()});
    // A folder without spectra leaves nothing to do, and that is status 2 instead of an empty
    // result.
    EXPECT_EQ(empty.status, 2);
    EXPECT_NE(empty.err.find("hold no spectrum files"), std::string::npos);
}

// What a record keeps through a file written in another format and read back.
void expectSameSpectrum(const Frame_qel& a, const Frame_qel& b, bool exactScale, bool vectors) {
    // `exactScale` asks for identical scale points, `vectors` for the parameter vectors and the
    // upper channel as well. The callers switch them off for a format that does not carry these
    // through unchanged.
    EXPECT_EQ(a.measuredCounts, b.measuredCounts);
    EXPECT_EQ(a.liveTime, b.liveTime);
    EXPECT_EQ(a.stamp.textBytes(), b.stamp.textBytes());
    EXPECT_EQ(a.commentBytes(), b.commentBytes());
    // Fatal, because the loop uses one index for both scales. It leaves only this function; the
    // calling test goes on.
    ASSERT_EQ(a.points.count, b.points.count);
    for (int i = 0; i < a.points.count; ++i) {
        if (exactScale) {
            EXPECT_EQ(a.points.at(i).channel, b.points.at(i).channel) << i;
            EXPECT_EQ(a.points.at(i).energy, b.points.at(i).energy) << i;
        } else {
            // A scale that went through a formula comes back with rounding, so the energies may
            // differ by up to 1e-6, and the channels are not compared.
            EXPECT_NEAR(a.points.at(i).energy, b.points.at(i).energy, 1e-6) << i;
        }
    }
    if (vectors) {
        EXPECT_EQ(a.paramVectors, b.paramVectors);
        EXPECT_EQ(a.points.upperChannel, b.points.upperChannel);
    }
}

TEST(CliConvert, RoundTripsKeepCountsScaleAndLiveTime) {
    DefaultWorkspace ws;
    // A calibrated scale of the workspace's kind: five points, not on one line.
    Frame_qel original = test::makeSpectrum(caesiumSample(1234, 6), utf8ToCp1251("Проба 7"));
    // The first points rise by about 0.00391 MeV a channel and the last stretch by (3.98 -
    // 2.61451) / (1023 - 668.661), about 0.00385. No straight line fits them, so a writer that
    // keeps only a line or a curve cannot give the points back.
    Repers pts;
    pts.pointChannels = 1024;
    pts.upperChannel = 715;
    for (auto [c, e] : {std::pair{0.0f, 0.00001f},
                        {169.219f, 0.661657f},
                        {340.784f, 1.33249f},
                        {668.661f, 2.61451f},
                        {1023.0f, 3.98f}})
        pts.insert(c, e);
    original.rebuild(pts, 0);
    original.paramVectors = calibrationVectors(640, 500, true);
    const fs::path qel = ws.dir() / "orig.QEL";
    ASSERT_TRUE(writeFileAtomic(qel, writeQel(original)));
    // The second spectrum keeps the scale it is made with, which a formula can carry. It is the
    // one used for the way through SPE and back.
    Frame_qel linear = test::makeSpectrum(caesiumSample(99, 7));
    linear.paramVectors = calibrationVectors(1000, 1000, false);
    const fs::path linearQel = ws.dir() / "linear.QEL";
    ASSERT_TRUE(writeFileAtomic(linearQel, writeQel(linear)));

    SpectrumEnv env;  // reads the vectors of a file as the program does
    env.akprobRep = ws.paths.akprobRep;
    // Both sides of each comparison are read by this function, so what reading adds from the
    // workspace is the same for both. A failed read is reported with the path of the file.
    auto readBack = [&](const fs::path& p) {
        Frame_qel r(1024, Repers{}, 0, &env);
        EXPECT_EQ(readQel(r, *readFileBytes(p)), LoadStatus::Ok) << p;
        return r;
    };
    // Returns the whole result, because the last conversion is also checked for what it says on
    // stderr.
    auto convert = [&](const fs::path& in, const fs::path& out) {
        const auto r =
            runCliProcess({"convert", "--home", ws.dir().string(), in.string(), out.string()});
        EXPECT_EQ(r.status, 0) << r.err;
        return r;
    };
    // .QEL -> CSV -> .QEL keeps everything the analysis reads.
    convert(qel, ws.dir() / "orig.csv");
    convert(ws.dir() / "orig.csv", ws.dir() / "back.QEL");
    // CSV has to keep the five points exactly and the vectors too, so both flags are set.
    expectSameSpectrum(readBack(qel), readBack(ws.dir() / "back.QEL"), true, true);

    // .QEL -> SPE -> .QEL: a linear scale comes back; the vectors are the workspace's.
    convert(linearQel, ws.dir() / "linear.spe");
    convert(ws.dir() / "linear.spe", ws.dir() / "linear_back.QEL");
    // Both flags are off: the energies are compared with a tolerance, and the vectors are left out
    // because they do not come from the original file.
    expectSameSpectrum(readBack(linearQel), readBack(ws.dir() / "linear_back.QEL"), false, false);
    // A five-point scale is written as its quadratic fit, and says so.
    const auto r = convert(qel, ws.dir() / "orig.spe");
    EXPECT_NE(r.err.find("quadratic fit"), std::string::npos);
    const auto spe = readFileBytes(ws.dir() / "orig.spe");
    ASSERT_TRUE(spe);
    // rfind() with position 0 looks only at the very start, so this asks that the file begins with
    // the comment, in UTF-8, followed by the date block.
    EXPECT_EQ(spe->rfind("$SPEC_ID:\r\nПроба 7\r\n$DATE_MEA:\r\n", 0), 0u) << *spe;
    // The live time 1234 given to caesiumSample, and then the first and last channel, 0 and 1023,
    // for 1024 channels.
    EXPECT_NE(spe->find("$MEAS_TIM:\r\n1234 1234\r\n$DATA:\r\n0 1023\r\n"), std::string::npos);
}

// A measured file given as its own output would be replaced by what the conversion keeps of
// it (here the workspace's scale in place of none); it is refused and left as it was, by any
// name that leads to it.
TEST(CliConvert, TheInputIsNeverItsOwnOutput) {
    DefaultWorkspace ws;
    // Has no energy scale, two different times and a further block, so a rewrite by the converter
    // would hardly give the same bytes and the comparison at the end would notice it.
    const std::string measured =
        "$SPEC_ID:\r\nkelp\r\n$MEAS_TIM:\r\n10 12\r\n$DATA:\r\n0 "
        "3\r\n1\r\n2\r\n3\r\n4\r\n$ROI:\r\n0\r\n";
    const fs::path spe = ws.write("m.spe", measured);
    fs::create_directories(ws.dir() / "sub");
    fs::create_symlink(spe, ws.dir() / "link.spe");
    // Three names for one file: the same path, a path through a subfolder and back, and a symbolic
    // link. Comparing the names as text would catch only the first. The folder "sub" has to exist
    // for the second one to resolve.
    for (const fs::path& out : {spe, ws.dir() / "sub" / ".." / "m.spe", ws.dir() / "link.spe"}) {
        SCOPED_TRACE(out.string());
        const auto r =
            runCliProcess({"convert", "--home", ws.dir().string(), spe.string(), out.string()});
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("the same file"), std::string::npos) << r.err;
        // The contents are read after each attempt, so a run that reports the error but has
        // already opened the file for writing would fail here.
        EXPECT_EQ(readFileBytes(spe), measured);
    }
}

// The pid of a process that has ended and been reaped.
long deadPid() {
    // The child leaves through _exit(), which skips the exit handlers and the buffered output it
    // inherited from the test. The wait is needed because an ended child keeps its pid until it is
    // reaped and would still look like an existing process.
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

TEST(CliConvert, TemporariesOfKilledWritesGoFromTheWorkspaceAndTheOutputFolder) {
    DefaultWorkspace ws;
    const fs::path qel = ws.dir() / "in.QEL";
    Frame_qel spectrum = test::makeSpectrum(caesiumSample(100, 3));
    ASSERT_TRUE(writeFileAtomic(qel, writeQel(spectrum)));
    const fs::path outDir = ws.dir() / "out";
    fs::create_directories(outDir);
    const long dead = deadPid();
    // One leftover lies in the workspace and one in the output folder, both named after the ended
    // process. A single conversion has to remove the two of them.
    const fs::path staleHome = ws.dir() / atomicTempName("ZEV.INI", dead, 2);
    const fs::path staleOut = outDir / atomicTempName("a.csv", dead, 0);
    // The test process is alive: its temporary may be a write in progress.
    const fs::path live = outDir / atomicTempName("b.csv", ::getpid(), 1);
    for (const fs::path& p : {staleHome, staleOut, live})
        ASSERT_TRUE(writeFileAtomic(p, "half"));

    const auto r = runCliProcess(
        {"convert", "--home", ws.dir().string(), qel.string(), (outDir / "a.csv").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(fs::exists(staleHome));
    EXPECT_FALSE(fs::exists(staleOut));
    // Only the pid in the name tells this file from the stale one beside it. Removing it would
    // destroy what another running process is still writing.
    EXPECT_TRUE(fs::exists(live));
    EXPECT_TRUE(fs::exists(outDir / "a.csv"));
}

TEST(CliConvert, AMeasuredSpeFileIsAnalysedAfterCalibration) {
    DefaultWorkspace ws;
    const fs::path spe = fs::path(ZEV_TEST_DATA) / "tools" / "Cs137LowResNoCalib.spe";
    auto info =
        runCliProcess({"info", "--home", ws.dir().string(), "--format", "json", spe.string()});
    ASSERT_EQ(info.status, 0) << info.err;
    // A missing calibration is only a remark for info: the status stays 0 and the contents are
    // shown.
    EXPECT_NE(info.err.find("no energy calibration"), std::string::npos);
    const auto doc = parseJson(info.out);
    ASSERT_TRUE(doc);
    const JsonValue& s = (*doc)["files"][0]["spectrum"];
    EXPECT_EQ(s["channels"].number, 2048);
    EXPECT_EQ(s["liveTime"].number, 28);
    EXPECT_EQ(s["countSum"].number, 29134);
    EXPECT_EQ(s["stampIso"].text, "2013-12-12T08:55:24");
    EXPECT_EQ(s["comment"].text, "No sample description was entered.");

    const fs::path qel = ws.dir() / "cs.QEL";
    // Gives a scale with a single CH:E point and reduces the 2048 channels to 1024, so that the
    // file can be analysed next.
    const auto c =
        runCliProcess({"convert", "--home", ws.dir().string(), "--scale", "284.97:0.6617",
                       "--channels", "1024", spe.string(), qel.string()});
    ASSERT_EQ(c.status, 0) << c.err;
    EXPECT_EQ(c.err, "");  // the scale given replaces the missing calibration
    const auto a = runCliProcess({"analyze", "--home", ws.dir().string(), "--no-background",
                                  "--format", "json", qel.string()});
    ASSERT_EQ(a.status, 0) << a.err;
    const auto result = parseJson(a.out);
    ASSERT_TRUE(result);
    const JsonValue& f = (*result)["files"][0];
    // The sum is the same as before the conversion, so going from 2048 to 1024 channels has not
    // lost a count.
    EXPECT_EQ(f["spectrum"]["countSum"].number, 29134);
    int caesium = 0;
    for (const JsonValue& p : f["peaks"].items)
        if (p["nuclide"].text == "Cs137") {
            ++caesium;
            // The tolerances allow for a low-resolution detector: the energy may lie from 0.652 to
            // 0.672 and the resolution from 5.5 to 8.5.
            EXPECT_NEAR(p["energy"].number, 0.662, 0.01);
            EXPECT_NEAR(p["resolution"].number, 7.0, 1.5);
        }
    // Exactly one, so a caesium line split into two peaks fails as well as one that is not found.
    EXPECT_EQ(caesium, 1) << f["protocolEntry"].text;
}

TEST(CliConvert, AnN42FileOfTwoMeasurementsGivesTheOneAskedForToEveryFormat) {
    DefaultWorkspace ws;
    const fs::path n42 = fs::path(ZEV_TEST_DATA) / "interchange" / "example3_Al_Fe_NaI_3x3_1m.n42";
    // Without a selector the foreground is taken, although it is the second in the file. A
    // selector may be a kind, in any case of letters as "background" shows, or a number counted
    // from 1. The two live times, 299 and 898, tell which measurement was really read.
    const struct {
        const char* selector;
        const char* told;
        double liveTime;
    } picks[] = {{nullptr, "measurement 2 of 2 (Sample2, Foreground)", 299},
                 {"background", "measurement 1 of 2 (Sample1, Background)", 898},
                 {"1", "measurement 1 of 2 (Sample1, Background)", 898}};
    for (const auto& k : picks) {
        std::vector<std::string> args = {"info", "--home", ws.dir().string(), "--format", "json"};
        if (k.selector) args.insert(args.end(), {"--measurement", k.selector});
        args.push_back(n42.string());
        const auto r = runCliProcess(args);
        ASSERT_EQ(r.status, 0) << r.err;
        // When a file holds several measurements, the program has to say on stderr which one it
        // took, whether or not one was asked for.
        EXPECT_NE(r.err.find(k.told), std::string::npos) << r.err;
        const auto doc = parseJson(r.out);
        ASSERT_TRUE(doc);
        EXPECT_EQ((*doc)["files"][0]["format"].text, "N42");
        EXPECT_EQ((*doc)["files"][0]["spectrum"]["liveTime"].number, k.liveTime);
    }
    const auto missing = runCliProcess(
        {"info", "--home", ws.dir().string(), "--measurement", "Calibration", n42.string()});
    // Asking for a measurement the file does not have is a failure of that file, status 1, and not
    // a usage error.
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("holds no spectrum \"Calibration\""), std::string::npos)
        << missing.err;

    // The background through every writer and back: the same counts and live time.
    for (const char* name : {"bg.n42", "bg.chn", "bg.spe", "bg.csv", "bg.QEL"}) {
        SCOPED_TRACE(name);
        const fs::path out = ws.dir() / name;
        // The ending of the output name chooses the writer. The result holds a single measurement,
        // so the info call below needs no selector.
        const auto c = runCliProcess({"convert", "--home", ws.dir().string(), "--measurement",
                                      "Background", n42.string(), out.string()});
        ASSERT_EQ(c.status, 0) << c.err;
        const auto r =
            runCliProcess({"info", "--home", ws.dir().string(), "--format", "json", out.string()});
        ASSERT_EQ(r.status, 0) << r.err;
        const auto doc = parseJson(r.out);
        ASSERT_TRUE(doc);
        const JsonValue& s = (*doc)["files"][0]["spectrum"];
        EXPECT_EQ(s["channels"].number, 512);
        EXPECT_EQ(s["liveTime"].number, 898);
        // The expected numbers are the same for all five formats, so a writer or a reader that
        // drops channels, counts, time or date fails under its own name in the trace.
        EXPECT_EQ(s["countSum"].number, 174730);
        EXPECT_EQ(s["stampIso"].text, "2018-08-14T20:57:32");
    }
}

TEST(CliUsage, HelpForEveryCommandAndClearUsageErrors) {
    // Usage errors give status 2 and name the option or argument at fault; the files named here
    // need not exist. The two large numbers test different limits: 1e400 is beyond a double, while
    // 1e39 fits a double but not a float, whose largest value is about 3.4e38. Minus infinity is
    // refused earlier, for not being above 0.
    const struct {
        std::vector<std::string> args;
        int status;
        const char* inOut;  // expected at the start of stdout
        const char* inErr;  // expected somewhere in stderr
    } cases[] = {
        {{"--help"}, 0, "Usage: zev-cli COMMAND", ""},
        {{"help", "analyze"}, 0, "Usage: zev-cli analyze", ""},
        {{"analyze", "--help"}, 0, "Usage: zev-cli analyze", ""},
        {{"info", "-h"}, 0, "Usage: zev-cli info", ""},
        {{"convert", "--help"}, 0, "Usage: zev-cli convert", ""},
        {{"--version"}, 0, "zev-cli ", ""},
        {{}, 2, "", "no command given"},
        {{"frobnicate", "x"}, 2, "", "unknown command \"frobnicate\""},
        {{"analyze"}, 2, "", "analyze needs at least one FILE"},
        {{"analyze", "--bogus", "x.QEL"}, 2, "", "--bogus is not an option of \"analyze\""},
        {{"info", "--mass", "1", "x.QEL"}, 2, "", "--mass is not an option of \"info\""},
        {{"analyze", "--jobs", "0", "x.QEL"}, 2, "", "--jobs needs a whole number"},
        {{"analyze", "--format", "xml", "x.QEL"}, 2, "", "--format is text or json"},
        {{"analyze", "--mass", "heavy", "x.QEL"}, 2, "", "--mass needs a number above 0"},
        {{"analyze", "--mass", "1e400", "x.QEL"}, 2, "", "--mass needs a finite number"},
        {{"analyze", "--volume", "1e39", "x.QEL"}, 2, "", "--volume needs a finite number"},
        {{"analyze", "--volume", "-inf", "x.QEL"}, 2, "", "--volume needs a number above 0"},
        {{"analyze", "--background"}, 2, "", "--background needs a value"},
        {{"convert", "a.QEL"}, 2, "", "convert needs IN and OUT"},
        {{"convert", "a.QEL", "b.txt"}, 2, "", "is not known by its name"},
        {{"convert", "--scale", "12", "a.QEL", "b.csv"}, 2, "", "--scale takes CH:E points"},
        {{"convert", "--scale", "0:0,1e999:1", "a.QEL", "b.csv"}, 2, "", "--scale takes CH:E"},
        {{"convert", "--scale", "0:0,100:nan", "a.QEL", "b.csv"}, 2, "", "--scale takes CH:E"},
    };
    for (const auto& k : cases) {
        const auto r = runCliProcess(k.args);
        std::string shown;
        for (const auto& a : k.args)
            shown += a + " ";
        EXPECT_EQ(r.status, k.status) << shown << r.err;
        // An empty expectation matches any output, so each case checks in effect only the stream
        // for which it gives a text.
        EXPECT_EQ(r.out.rfind(k.inOut, 0), 0u) << shown << r.out;
        EXPECT_NE(r.err.find(k.inErr), std::string::npos) << shown << r.err;
    }
}

TEST(CliInputs, ManyNamesOfOneFolderAreTakenAsEachIs) {
    // A shell's glob: enough names of one folder that the folder is read once to tell which
    // are folders. A folder among them (even one named like a spectrum), a link to it, a name
    // given twice and a missing one are each taken as when they come alone.
    DefaultWorkspace ws;
    const fs::path dir = ws.dir() / "many";
    fs::create_directories(dir / "sub.QEL");
    const fs::path inner = dir / "sub.QEL" / "inner.QEL";
    writeSpectrumFile(inner, caesiumSample(600, 1), calibrationVectors(1000, 1000, false), "");
    // The link leads to the same folder as sub.QEL, so the inner spectrum is reached in two ways
    // and has to be listed under both.
    fs::create_directory_symlink(dir / "sub.QEL", dir / "link");
    std::vector<std::string> args = {"info", "--home", ws.dir().string(), "--format", "json"};
    std::vector<std::string> expected;
    for (int i = 0; i < 70; ++i) {
        const std::string name = (dir / ("S" + std::to_string(i) + ".QEL")).string();
        ws.write("many/S" + std::to_string(i) + ".QEL", "not a spectrum\r\n");
        args.push_back(name);
        expected.push_back(name);
        // After S3 come the folder, the link, S3 again and the missing file. The expected list
        // takes a folder as the spectrum inside it and the link under its own path, not under that
        // of its target, and it keeps the repeated name. That makes 70 + 4 = 74 entries.
        if (i == 3) {
            args.push_back((dir / "sub.QEL").string());
            expected.push_back(inner.string());
            args.push_back((dir / "link").string());
            expected.push_back((dir / "link" / "inner.QEL").string());
            args.push_back(name);
            expected.push_back(name);
            args.push_back((dir / "missing.QEL").string());
            expected.push_back((dir / "missing.QEL").string());
        }
    }
    // The status is not checked, because the S files are not spectra and fail as intended.
    const auto r = runCliProcess(args);
    const auto doc = parseJson(r.out);
    ASSERT_TRUE(doc) << r.out;
    ASSERT_EQ((*doc)["files"].size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ((*doc)["files"][i]["file"].text, expected[i]) << i;
    // Entry 4 follows S0 to S3 and is inner.QEL, a real spectrum; entry 0 is S0, which is only
    // text. Moving the inserted names in the loop above changes this index.
    EXPECT_TRUE((*doc)["files"][4]["ok"].boolean);
    EXPECT_FALSE((*doc)["files"][0]["ok"].boolean);
}

TEST(CliInputs, AFifoOrADeviceInPlaceOfAFileIsRefusedInsteadOfWaitedFor) {
    // Each of these would block the open or grow memory without end if it were read.
    SampleSeries series(1);
    const fs::path fifo = series.ws.dir() / "pipe.QEL";
    // Nobody opens this FIFO for writing, so a plain open for reading would wait for ever and the
    // test would hang instead of failing.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::vector<std::string> args;
        const char* inErr;
    } cases[] = {
        {{"info", fifo.string()}, "pipe.QEL cannot be loaded as a spectrum"},
        {{"info", "/dev/zero"}, "/dev/zero cannot be loaded as a spectrum"},
        {{"analyze", "--library", fifo.string(), series.samples[0].string()},
         "pipe.QEL cannot be read"},
    };
    for (const auto& k : cases) {
        const auto r = runCliProcess(k.args);
        // Any status but 0 will do, as the cases differ in kind: a spectrum that fails and a
        // library that cannot be read. A run that was killed gives -1 and passes here, but not the
        // check of the message below.
        EXPECT_NE(r.status, 0) << k.args[0] << r.err;
        EXPECT_NE(r.err.find(k.inErr), std::string::npos) << k.args[0] << r.err;
    }

    // Settings and calibration files of the workspace replaced by FIFOs: the run goes on with
    // the messages of files that cannot be loaded.
    for (const char* name : {"ZEV.INI", "ZEV.rep", "AKPROB.REP"}) {
        const fs::path p = series.ws.dir() / name;
        // The name has to be free for mkfifo(). remove() does not complain about a file that is
        // not there, so the loop does not depend on which files the default workspace has.
        fs::remove(p);
        ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0) << name;
    }
    auto args = series.args("analyze");
    args.push_back(series.samples[0].string());
    const auto r = runCliProcess(args);
    // The messages must name the full path of each file. They are looked for without a check of
    // the status, since the point is that the run comes to its end and reports them.
    EXPECT_NE(r.err.find("Невозможно загрузить калибровочный файл " +
                         (series.ws.dir() / "ZEV.rep").string()),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("Невозможно загрузить файл градуировки " +
                         (series.ws.dir() / "AKPROB.REP").string()),
              std::string::npos)
        << r.err;
}

TEST(CliProgress, AProgressLineWhenAskedFor) {
    SampleSeries series(2);
    auto args = series.args("analyze");
    // In these tests stderr goes to a file and not to a terminal, where no progress line is shown
    // by itself, so the option is needed to get one.
    args.push_back("--progress");
    for (const auto& s : series.samples)
        args.push_back(s.string());
    const auto r = runCliProcess(args);
    ASSERT_EQ(r.status, 0);
    // The counter is shown as files done of files given. The last check compares the final four
    // bytes, a carriage return and the three bytes of the escape sequence that erases to the end
    // of the line.
    EXPECT_NE(r.err.find("[1/2] "), std::string::npos);
    EXPECT_NE(r.err.find("[2/2] "), std::string::npos);
    // The line is cleared at the end, so the terminal is left clean.
    EXPECT_EQ(r.err.substr(r.err.size() - 4), "\r\033[K");
}

}  // namespace
}  // namespace zev
