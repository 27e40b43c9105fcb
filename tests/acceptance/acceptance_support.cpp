#include "acceptance/acceptance_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <sstream>

#include "activity/activity_env.h"
#include "activity/activity_report.h"
#include "activity/natural_ops.h"
#include "activity/peak_activity.h"
#include "nuclides/identification.h"
#include "peaks/peak_text.h"
#include "peaks/smoothing.h"
#include "platform/atomic_file.h"
#include "platform/clock.h"
#include "platform/numbers.h"
#include "platform/words.h"
#include "protocol/protocol_entry.h"
#include "protocol/protocol_file.h"
#include "spectrum/param_vectors.h"
#include "spectrum/scale_transfer.h"
#include "spectrum/spectrum_document.h"
#include "support/synthetic_spectra.h"

namespace zev::acceptance {

namespace {}  // namespace

std::optional<SpeSpectrum> readSpe(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    SpeSpectrum spe;
    bool haveData = false;
    std::string line;
    while (std::getline(in, line)) {
        line = std::string(trim(line));
        if (line == "$MEAS_TIM:") {
            std::getline(in, line);
            std::istringstream(line) >> spe.liveTime >> spe.realTime;
        } else if (line == "$DATA:") {
            std::getline(in, line);
            long first = 0, last = -1;
            std::istringstream(line) >> first >> last;
            if (last < first) return std::nullopt;
            for (long c = first; c <= last; ++c) {
                long v = 0;
                if (!(in >> v)) return std::nullopt;
                spe.counts.push_back(static_cast<int32_t>(v));
            }
            haveData = true;
        }
    }
    if (!haveData) return std::nullopt;
    return spe;
}

namespace {

int binFactor(int sourceChannels) {
    int k = 1;
    while (sourceChannels > 1024 * k)
        k *= 2;
    return k;
}

}  // namespace

double convertedEnergy(int sourceChannels, const LinearCalibration& cal, double c) {
    const int k = binFactor(sourceChannels);
    // Channel c of the record covers source channels k c ... k c + k - 1; its centre is their
    // mean.
    const double source = k * c + (k - 1) / 2.0;
    return (source - cal.a) / cal.b;
}

Frame_qel toQel1024(const SpeSpectrum& spe, const LinearCalibration& cal, SpectrumEnv* env) {
    const int n = static_cast<int>(spe.counts.size());
    const int k = binFactor(n);
    Repers scale;
    scale.pointChannels = 1024;
    scale.upperChannel = 1024 * 0.8f;
    scale.insert(0.0f, static_cast<float>(convertedEnergy(n, cal, 0)));
    scale.insert(1023.0f, static_cast<float>(convertedEnergy(n, cal, 1023)));
    Frame_qel f(1024, scale, 0, env);
    for (int c = 0; c < 1024; ++c) {
        int64_t sum = 0;
        for (int j = k * c; j < k * c + k && j < n; ++j)
            sum += spe.counts[static_cast<std::size_t>(j)];
        f.displayCounts[static_cast<std::size_t>(c)] = static_cast<int32_t>(sum);
    }
    f.measuredCounts = f.displayCounts;
    f.liveTime = spe.liveTime;
    f.integral = f.sumDisplayCounts();
    f.integralSigma = static_cast<float>(std::sqrt(static_cast<double>(f.integral)));
    return f;
}

std::vector<double> expectedCounts(const SyntheticSpectrum& s) {
    const int n = s.channels;
    const double mevPerChannel = 4.0 / (n - 1);
    // The continuum is given per channel of 1024; keep counts per MeV for other lengths.
    const double scale = 1023.0 / (n - 1);
    std::vector<double> y(static_cast<std::size_t>(n), 0.0);
    for (int c = 0; c < n; ++c) {
        const double e = c * mevPerChannel;
        y[static_cast<std::size_t>(c)] = scale * (s.flat + s.falling * std::exp(-e / 0.6));
    }
    for (const SyntheticPeak& p : s.peaks)
        test::addGammaLine(y, p.energy, p.area, 0.0, s.resolution);
    return y;
}

Frame_qel makeSynthetic(const SyntheticSpectrum& s, SpectrumEnv* env) {
    return test::countsRecord(test::drawCounts(expectedCounts(s), s.seed, s.noise),
                              static_cast<uint32_t>(s.liveTime), env);
}

std::string testCalibrationFile() {
    // Sensitivities of the natural-radionuclide windows, counts per second per Bq.
    return formatParamVectors(test::testCalibration(
        1000, 1000, {0.08, 0.2, 0.4, 0.662, 1.0, 1.5, 2.0, 3.0},
        {0.002, 0.003, 0.001, 0.002, 0.004, 0.002, 0.001, 0.002, 0.0005, 0.005}));
}

Workspace::Workspace() : TestWorkspace("zev_acc") {
    const std::filesystem::path res = std::filesystem::path(ZEV_SOURCE_RESOURCES) / "workspace";
    for (const char* f : {"AKPROB.INI", "nuklids.lib", "mater.dat", "ZEV.INI"})
        std::filesystem::copy_file(res / f, dir() / f);
    write("AKPROB.REP", testCalibrationFile());
    env.defaultChannelCount = 1024;
    env.akprobRep = paths.akprobRep;
    env.clock = &clock;
}

std::filesystem::path Workspace::write(const std::string& name, const std::string& bytes) {
    const auto p = TestWorkspace::write(name, bytes);
    env.akprobRep = paths.akprobRep;
    return p;
}

const TPic* ChainResult::peakNear(double energy, double relTolerance) const {
    const TPic* best = nullptr;
    for (const TPic& p : peaks.records()) {
        const double d = std::fabs(p.energy - energy);
        if (d <= relTolerance * energy && (!best || d < std::fabs(best->energy - energy)))
            best = &p;
    }
    return best;
}

ChainResult runChain(Workspace& ws, const Frame_qel& signalIn, const Frame_qel& background,
                     const NukLib& library, const std::string& massKg, const std::string& volume,
                     bool smoothFirst) {
    test::ScriptedInteraction ui;
    ui.allowAnyMessages(Answer::Yes);
    SpectrumEnv& env = ws.env;
    Interaction* oldUi = env.ui;
    env.ui = &ui;

    Frame_qel signal = signalIn;
    signal.setEnv(&env);
    ChainResult r(signal);
    // The program makes the Signal-background buffer a copy of the signal, then subtracts.
    r.signalFon.assign(signal);
    sigMinusFon(r.signalFon, signal, background, SigMinusFonOptions{});

    PeakEnv peakEnv;
    if (smoothFirst) smoothCounts(r.signalFon.displayCounts, peakEnv.smoothing);
    {
        Pic_qel engine(r.signalFon, r.peaks, peakEnv);
        engine.search();
    }
    IdentSettings ident;
    r.identified = identify(r.peaks, library, ident, r.signalFon.paramVectors, ui);
    markReference(r.peaks, ident.zone);

    TNukList results;
    ParamVectors calibration = r.signalFon.paramVectors;
    ActivityEnv aenv{ws.paths, ui, calibration, results};
    PeakActivityInput in{&signal, &r.signalFon, &r.peaks, &background, massKg, volume};
    r.activityDone = computePeakActivity(aenv, in);
    Frame_qel natural = signal;
    const auto nat =
        computeNaturalActivity(aenv, NaturalActivityInput{&natural, &background, false, massKg});
    if (nat) r.texts.push_back(nat->text);
    r.results = results;

    // The protocol entry of "Добавить", written to the working file of the archive directory.
    TFrameDocument sigDoc(env), bgDoc(env), sfDoc(env);
    sigDoc.open();
    bgDoc.open();
    sfDoc.open();
    *sigDoc.getRecord() = signal;
    *bgDoc.getRecord() = background;
    *sfDoc.getRecord() = r.signalFon;
    sfDoc.peaks.copyFrom(r.peaks);
    sigDoc.setTitle("SAMPLE.QEL - Сигнал");
    ManualClock clock;
    for (bool detailed : {false, true}) {
        const ProtocolEntry entry =
            makeProtocolEntry(results, &sigDoc, &bgDoc, &sfDoc, detailed, ws.paths, clock);
        r.texts.push_back(protocolEntryText(entry));
    }
    const ProtocolNames names = protocolNames(archiveDirectory(ws.paths), sigDoc.title());
    if (startProtocolFile(names, ui) &&
        appendProtocolEntry(names.workingFile, std::nullopt, r.texts.back(), ui))
        r.texts.push_back(protocolText(readFileBytes(names.workingFile).value_or("")));

    for (int i = 0; i < r.peaks.count(); ++i) {
        for (const std::string& line : peakParameterLines(r.peaks.at(i)))
            r.texts.push_back(line);
        r.texts.push_back(peakParameterBlock(r.peaks.at(i)));
    }
    r.texts.push_back(identificationReport(r.peaks, false));
    r.texts.push_back(identificationReport(r.peaks, true));
    r.texts.push_back(peakActivityText(results));
    r.texts.push_back(activityReport(results));
    r.texts.push_back(r.signalFon.reportHeader());
    for (const auto& m : ui.messages())
        r.texts.push_back(m.text);
    r.messages = ui.messages();
    env.ui = oldUi;
    return r;
}

NukLib defaultLibrary() {
    NukLib lib;
    const auto path = std::filesystem::path(ZEV_SOURCE_RESOURCES) / "workspace" / "nuklids.lib";
    EXPECT_TRUE(loadLibrary(path, lib, nullptr));
    return lib;
}

bool textIsFinite(const std::string& text) {
    std::string lower(text);
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower.find("nan") == std::string::npos && lower.find("inf") == std::string::npos;
}

void expectCleanChain(const ChainResult& r) {
    for (const std::string& t : r.texts)
        EXPECT_TRUE(textIsFinite(t)) << t;
    for (const auto& m : r.messages)
        EXPECT_TRUE(m.caption != "Ошибка" && m.caption != "QEL" && m.caption != "ZEV")
            << m.caption << ": " << m.text;
}

}  // namespace zev::acceptance
