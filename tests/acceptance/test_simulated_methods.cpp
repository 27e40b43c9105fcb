// The two activity methods end to end on the simulator, through the commands the dialogs run:
// the efficiency calibration by peaks with the calibration set, then the check source's
// activity; the natural-radionuclide calibration with the four standard samples, then the soil.
// The true activities are the ones docs/simulator.md gives for each scenario.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>

#include "activity/activity_results.h"
#include "activity/calibration_commands.h"
#include "activity/natural_ops.h"
#include "activity/peak_calibration.h"
#include "platform/clock.h"
#include "sim_device.h"
#include "sim_settings.h"
#include "spectrum/standard_buffers.h"
#include "support/scripted_interaction.h"
#include "support/test_workspace.h"
#include "workflow/workstation.h"

namespace zev {
namespace {

using test::ScriptedInteraction;

// A fresh workspace (its calibration reset, as shipped) and a session on it that answers every
// question with Yes, as the operator confirms each step.
struct Session {
    test::DefaultWorkspace ws{"zev_simmethods"};
    ScriptedInteraction ui;
    ManualClock clock;
    WorkstationSetup setup;
    std::unique_ptr<Workstation> station;

    Session() {
        ui.allowAnyMessages(Answer::Yes);
        setup = WorkstationSetup::start(ws.paths, ui);
        station = std::make_unique<Workstation>(setup, ui, clock);
    }
    AnalysisContext& c() { return station->context(); }

    // `seconds` of the scenario accumulated in simulated time, put into standard buffer `index`
    // as the accumulation buffer is dragged there.
    // `sources`: the scenario's sources in place, all when empty.
    void measure(int index, sim::Scenario scenario, int seconds, uint64_t seed,
                 std::vector<std::string> sources = {}) {
        sim::SimSettings st;
        st.scenario = scenario;
        st.seed = seed;
        st.sources = std::move(sources);
        sim::Device d(st);
        TFrameDocument doc(station->spectrumEnv());
        ASSERT_TRUE(doc.open());
        Frame_qel& f = *doc.getRecord();
        d.setChannels(f.channelCount);
        d.start(seconds);
        d.advanceTo(seconds * 1.2 + 10);
        ASSERT_TRUE(d.idle());
        d.readCounts(f.displayCounts.data());
        f.measuredCounts = f.displayCounts;
        f.liveTime = d.liveSeconds();
        f.integral = f.sumDisplayCounts();
        putIntoBuffer(c(), index, doc, std::string(sim::scenarioName(scenario)) + ".QEL");
    }

    // "Градуировка" of the calibration-by-peaks dialog with `kept` left in its list.
    PeakCalibrationResult calibrateByPeaksOf(const TPicList& kept, const char* activity) {
        const SampleFields fields = peakCalibrationFields(c());
        PeakCalibrationInput in;
        in.signal = station->signal().getRecord();
        in.signalFon = station->signalFon().getRecord();
        in.peaks = &kept;
        in.massText = fields.massKg;
        in.volumeText = fields.volume;
        in.activityText = activity;
        ActivityEnv env = activityEnvFor(c());
        return calibrateByPeaks(env, in);
    }

    // The check source measured where the calibration sources sat, the calibration loaded into
    // it ("Загрузить"), the search and the activity by peaks: its Cs-137 result.
    const TNuklid* checkSourceActivity(uint64_t seed) {
        measure(kBufSignal, sim::Scenario::Cs137, 600, seed);
        if (!loadCalibrationCommand(c())) return nullptr;
        peakSearchCommand(c(), station->signalFon());
        const SampleFields sample = peakActivityFields(c());
        if (!activityByPeaks(c(), sample.massKg, sample.volume)) return nullptr;
        return station->results().find("Cs137");
    }
};

// The peaks of the Signal-background list that `nuclide` was given, as the operator leaves them
// in the calibration dialog's list.
TPicList peaksOf(const TPicList& all, const std::string& nuclide) {
    TPicList kept;
    for (const TPic& p : all.records())
        if (p.nuclideName() == nuclide) kept.insert(p);
    return kept;
}

TEST(SimulatedMethods, EfficiencyByPeaksOfTheCalibrationSetGivesTheCheckSourceActivity) {
    Session s;
    s.measure(kBufFon, sim::Scenario::Background, 7200, 101);
    s.measure(kBufSignal, sim::Scenario::CalibrationSet, 3600, 102);
    // Am-241 at 59.5 keV lies below the model's search start.
    s.c().peakEnv.params.lowestSearchChannel = 10;

    // The calibration dialog opens on the Signal-background window and searches it.
    peakActivityDialogOpened(s.c());
    peakSearchCommand(s.c(), s.station->signalFon());
    const struct {
        const char* nuclide;
        const char* activity;  // Bq, as docs/simulator.md gives them
        int peaks;
    } sources[] = {
        {"Am241", "30000", 1}, {"Cs137", "20000", 1}, {"Mn54", "15000", 1}, {"Co60", "20000", 2}};
    int points = 0;
    for (const auto& src : sources) {
        SCOPED_TRACE(src.nuclide);
        const TPicList kept = peaksOf(s.station->signalFon().peaks, src.nuclide);
        ASSERT_EQ(kept.count(), src.peaks);
        const PeakCalibrationResult r = s.calibrateByPeaksOf(kept, src.activity);
        ASSERT_TRUE(r.done);
        points += r.pointsStored;
    }
    EXPECT_EQ(points, 5);
    EXPECT_EQ(s.c().paramVectors[1].count, 10);

    const TNuklid* cs = s.checkSourceActivity(103);
    ASSERT_NE(cs, nullptr);
    const double stated = cs->error / 100.0 * cs->activity;
    EXPECT_GT(cs->error, 0.0);
    EXPECT_LT(cs->error, 10.0);
    // In the calibration set the 662 keV peak sits on the Compton edge of Mn-54 (0.639 MeV),
    // which the straight background of the window method cuts: the set's Cs-137 point comes out
    // 5 % above the check source's own efficiency, and the activity as much below the truth
    // (docs/accuracy.md). The statistics of 600 s add their stated share.
    constexpr double kMixedSetBias = 0.055;
    EXPECT_LT(cs->activity, 30000.0);
    EXPECT_NEAR(cs->activity, 30000.0, stated + kMixedSetBias * 30000.0)
        << "error " << cs->error << " %";
}

// The sources of the set measured one at a time, as a laboratory calibrates: each peak sits on
// its own continuum only, like the check source's, and the window method's share of the line
// divides out. What stays is the window itself: its edges are minima of a noisy spectrum, and
// where they fall on a continuum that is not straight the net area moves with them (the check
// source measured twice: the window starting 7 channels higher gave 1.4 % less), beyond the
// counting uncertainty that the program states (docs/accuracy.md).
TEST(SimulatedMethods, EfficiencyByPeaksOfTheSetsSourcesOneByOneGivesTheCheckSourceActivity) {
    Session s;
    s.measure(kBufFon, sim::Scenario::Background, 7200, 301);
    s.c().peakEnv.params.lowestSearchChannel = 10;
    peakActivityDialogOpened(s.c());
    const struct {
        const char* key;  // the simulator's `sources`
        const char* nuclide;
        const char* activity;  // Bq
        int peaks;
    } sources[] = {{"am241", "Am241", "30000", 1},
                   {"cs137", "Cs137", "20000", 1},
                   {"mn54", "Mn54", "15000", 1},
                   {"co60", "Co60", "20000", 2}};
    uint64_t seed = 310;
    for (const auto& src : sources) {
        SCOPED_TRACE(src.nuclide);
        s.measure(kBufSignal, sim::Scenario::CalibrationSet, 1800, ++seed, {src.key});
        peakSearchCommand(s.c(), s.station->signalFon());
        const TPicList kept = peaksOf(s.station->signalFon().peaks, src.nuclide);
        ASSERT_EQ(kept.count(), src.peaks);
        ASSERT_TRUE(s.calibrateByPeaksOf(kept, src.activity).done);
    }
    EXPECT_EQ(s.c().paramVectors[1].count, 10);

    const TNuklid* cs = s.checkSourceActivity(320);
    ASSERT_NE(cs, nullptr);
    const double stated = cs->error / 100.0 * cs->activity;
    EXPECT_GT(cs->error, 0.0);
    constexpr double kWindowJitter = 0.015;
    EXPECT_NEAR(cs->activity, 30000.0, stated + kWindowJitter * 30000.0)
        << "error " << cs->error << " %";
}

TEST(SimulatedMethods, NaturalRadionuclidesByTheFourStandardsGiveTheSoilActivities) {
    Session s;
    s.measure(kBufFon, sim::Scenario::Background, 36000, 201);

    // One run of "Градуировка" per standard, each with its own spectrum in the Signal window.
    const struct {
        sim::Scenario scenario;
        StandardKind kind;
        const char* activity;  // Bq
    } standards[] = {
        {sim::Scenario::StandardTh232, StandardKind::Thorium, "2000"},
        {sim::Scenario::StandardRa226, StandardKind::Radium, "2000"},
        {sim::Scenario::StandardK40, StandardKind::Potassium, "15000"},
        {sim::Scenario::StandardCs137, StandardKind::Caesium, "2000"},
    };
    uint64_t seed = 210;
    for (const auto& st : standards) {
        SCOPED_TRACE(sim::scenarioName(st.scenario));
        s.measure(kBufSignal, st.scenario, 7200, ++seed);
        NaturalDialogState dialog = naturalActivityDialogOpened(s.c());
        StandardKind kind = st.kind;
        NaturalCalibrationInput in;
        in.signal = s.station->signal().getRecord();
        in.signalFon = s.station->signalFon().getRecord();
        in.background = s.station->fon().getRecord();
        in.kind = &kind;
        in.backgroundMissing = &dialog.backgroundMissing;
        in.activityText = st.activity;
        AnalysisContext* c = &s.c();
        in.recomputeSignalFon = [c](bool keep) { recomputeSignalFon(*c, keep); };
        ActivityEnv env = activityEnvFor(s.c());
        ASSERT_TRUE(calibrateNatural(env, in));
        EXPECT_EQ(kind, StandardKind::None);
    }
    for (int i = 0; i < 10; ++i)
        EXPECT_GT(s.c().paramVectors[2].values[static_cast<size_t>(i)], 0) << i;

    // The soil, 1 kg: its spectrum takes the calibration with "Загрузить".
    s.measure(kBufSignal, sim::Scenario::Soil, 7200, 220);
    ASSERT_TRUE(loadCalibrationCommand(s.c()));
    const NaturalDialogState dialog = naturalActivityDialogOpened(s.c());
    EXPECT_EQ(dialog.massKg, "1.0000");
    const auto report = naturalActivity(s.c(), dialog, dialog.massKg);
    ASSERT_TRUE(report.has_value());
    const std::array<double, 4> truth = {100, 120, 1200, 40};  // Th-232, Ra-226, K-40, Cs-137
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        EXPECT_TRUE(report->present[k]);
        const double a = report->stored.A[k];
        // dA: the relative uncertainty at two standard deviations, in %.
        const double stated = report->stored.dA[k] / 100.0 * a;
        EXPECT_GT(report->stored.dA[k], 0.0);
        EXPECT_NEAR(a, truth[k], stated) << "A " << a << " dA " << report->stored.dA[k] << " %";
        EXPECT_NEAR(report->stored.a[k], a, 0.1);  // per kg of a 1 kg sample
    }
}

}  // namespace
}  // namespace zev
