// Spectra of the simulator's scenarios (the program's default driver), taken from its device
// model in simulated time: the chain finds and names the lines of each scenario's sources.
#include <gtest/gtest.h>

#include <cmath>

#include "acceptance/acceptance_support.h"
#include "calibration/calibration_controller.h"
#include "calibration/energy_calibration.h"
#include "calibration/stabilization.h"
#include "nuclides/identification.h"
#include "peaks/peak_engine.h"
#include "platform/atomic_file.h"
#include "sim_device.h"
#include "sim_response.h"
#include "sim_settings.h"

namespace zev::acceptance {
namespace {

Frame_qel measure(sim::Scenario scenario, int seconds, uint64_t seed, SpectrumEnv* env,
                  int channels = 1024) {
    sim::SimSettings st;
    st.scenario = scenario;
    st.seed = seed;
    sim::Device d(st);
    d.setChannels(channels);
    d.start(seconds);
    d.advanceTo(seconds * 1.2 + 10);
    Frame_qel f(channels, Repers{}, 0, env);
    d.readCounts(f.displayCounts.data());
    f.measuredCounts = f.displayCounts;
    f.liveTime = d.liveSeconds();
    f.integral = f.sumDisplayCounts();
    return f;
}

struct SimLine {
    const char* nuclide;
    double energy;  // MeV
    // False where the peak is only required to be found: another library line lies closer to
    // it than the source's own.
    bool named = true;
};

struct SimCase {
    sim::Scenario scenario;
    std::vector<SimLine> lines;
};

// Ten minutes of each scenario, analysed without and with an hour of the room subtracted.
TEST(SimulatedSpectra, EveryScenarioShowsItsSourcesByName) {
    const SimCase cases[] = {
        {sim::Scenario::Background, {{"K40", 1.46082}, {"Pb212", 0.238632}}},
        {sim::Scenario::Cs137, {{"Cs137", 0.661657}}},
        // Bi-214 0.609 MeV and Tl-208 0.583 MeV of the soil make one peak whose centre lies
        // closer to the library's Cs-134 0.605 MeV line than to either.
        {sim::Scenario::Soil,
         {{"K40", 1.46082}, {"Bi214", 0.609312, false}, {"Pb212", 0.238632}, {"Pb214", 0.351932}}},
        {sim::Scenario::CalibrationSet,
         {{"Cs137", 0.661657}, {"Mn54", 0.834848}, {"Co60", 1.17323}, {"Co60", 1.33249}}},
    };
    Workspace ws;
    const Frame_qel room = measure(sim::Scenario::Background, 3600, 5, &ws.env);
    const Frame_qel none(&ws.env);
    for (const SimCase& c : cases) {
        const Frame_qel f = measure(c.scenario, 600, 9, &ws.env);
        for (const Frame_qel* bg : {&none, &room}) {
            // The room's own lines are gone once the room is subtracted.
            if (bg == &room && c.scenario == sim::Scenario::Background) continue;
            SCOPED_TRACE(::testing::Message() << sim::scenarioName(c.scenario)
                                              << (bg == &room ? " minus the room" : ""));
            const ChainResult r = runChain(ws, f, *bg, defaultLibrary());
            for (const SimLine& line : c.lines) {
                if (bg == &room && c.scenario == sim::Scenario::Soil &&
                    std::string(line.nuclide) == "K40")
                    continue;
                const TPic* p = r.peakNear(line.energy, 0.01);
                ASSERT_NE(p, nullptr) << line.nuclide << " " << line.energy;
                EXPECT_GT(p->lineEnergy, 0) << p->energy;
                if (line.named) {
                    EXPECT_EQ(std::string(p->nuclideName()), line.nuclide) << p->energy;
                }
            }
            // The pulser is the reference peak while it is in the spectrum, and only it.
            int references = 0;
            for (const TPic& p : r.peaks.records())
                if (p.nuclideName() == "репер") {
                    ++references;
                    EXPECT_NEAR(p.channel, 715, 3);
                }
            EXPECT_EQ(references, bg == &room ? 0 : 1);
            EXPECT_TRUE(r.activityDone);
            expectCleanChain(r);
        }
    }
}

// The simulator at its other channel settings: the check source is found and named.
TEST(SimulatedSpectra, TheCheckSourceIsNamedAtEveryChannelSetting) {
    Workspace ws;
    for (int n : {512, 2048}) {
        SCOPED_TRACE(n);
        const Frame_qel f = measure(sim::Scenario::Cs137, 600, 3, &ws.env, n);
        const Frame_qel none(n, Repers{}, 0, &ws.env);
        const ChainResult r = runChain(ws, f, none, defaultLibrary());
        const TPic* p = r.peakNear(0.661657, 0.01);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(std::string(p->nuclideName()), "Cs137");
        expectCleanChain(r);
    }
}

// Relative FWHM in % that the simulator's resolution model gives a line at `energy` MeV once its
// counts are shared into channels of `mevPerChannel` (a channel adds 1/12 channel^2 of variance).
double simulatedResolution(double energy, double mevPerChannel) {
    const double fwhm = sim::fwhmAt(8.0, energy) / mevPerChannel;
    const double binned = std::sqrt(fwhm * fwhm + 8.0 * std::log(2.0) / 12.0);
    return binned * mevPerChannel / energy * 100.0;
}

// The lowest lines lie below the model's search start (channel 24 at 8 %): with a lower search
// channel the Am-241 line of the calibration set is found, and every peak's resolution is the
// one the simulator gave its line. Smoothing (after every accumulation by default) folds the
// filter's Gaussian, as wide as the model's peak, into the low-energy peaks.
TEST(SimulatedSpectra, ALowerSearchStartFindsAm241WithTheSimulatorsResolution) {
    Workspace ws;
    const Frame_qel measured = measure(sim::Scenario::CalibrationSet, 1000, 3, &ws.env);
    const double mevPerChannel = 4.0 / 1023.0;
    struct Case {
        int lowestChannel;  // 0: the model's start; -1: localized by hand at the line
        bool smoothed;
        double energy;  // MeV
        bool found;
        double low, high;  // the resolution found, relative to the simulator's
    };
    // Smoothed, the Am-241 peak is 40 % off the model's width, which the search refuses.
    const Case cases[] = {
        {0, false, 0.0595, false, 0, 0},       {10, false, 0.0595, true, 0.95, 1.10},
        {1, false, 0.0595, true, 0.95, 1.10},  {-1, false, 0.0595, true, 0.95, 1.10},
        {10, false, 0.6617, true, 0.95, 1.10}, {10, false, 0.8348, true, 0.95, 1.10},
        {10, false, 1.1732, true, 0.9, 1.10},  {10, true, 0.0595, false, 0, 0},
        {-1, true, 0.0595, true, 1.35, 1.65},  {10, true, 0.6617, true, 0.95, 1.15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.energy << " MeV from channel " << c.lowestChannel
                                          << (c.smoothed ? ", smoothed" : ""));
        Frame_qel f = measured;
        PeakEnv env;
        if (c.smoothed) smoothCounts(f.displayCounts, env.smoothing);
        env.params.lowestSearchChannel = std::max(c.lowestChannel, 0);
        TPicList peaks;
        Pic_qel engine(f, peaks, env);
        if (c.lowestChannel < 0)
            engine.localize(static_cast<int>(c.energy / mevPerChannel + 0.5), 0, 0);
        else
            engine.search();
        const TPic* found = nullptr;
        for (const TPic& p : peaks.records())
            if (std::fabs(p.energy - c.energy) < 0.03 * c.energy) found = &p;
        ASSERT_EQ(found != nullptr, c.found);
        if (!found) continue;
        // Nothing below the line: the discriminator's edge is not a peak.
        if (c.energy < 0.1) {
            EXPECT_EQ(found, &peaks.at(0));
        }
        const double ratio = found->resolution / simulatedResolution(c.energy, mevPerChannel);
        EXPECT_GT(ratio, c.low) << found->resolution << " %";
        EXPECT_LT(ratio, c.high) << found->resolution << " %";
    }
}

// The detector measured away from 20 °C (the gain 0.2 % per degree off) and stabilized by the
// pulser with the default workspace's calibration, as after every accumulation: the lines come
// back to their energies.
TEST(SimulatedStabilization, ThePulserBringsTheLinesBackAfterAGainDrift) {
    const std::filesystem::path defaults =
        std::filesystem::path(ZEV_TEST_DATA).parent_path().parent_path() / "resources/workspace";
    const double lines[] = {0.661657, 0.834848, 1.17323, 1.33249};
    for (double temperature : {10.0, 30.0, 35.0}) {
        SCOPED_TRACE(::testing::Message() << temperature << " °C");
        Workspace ws;
        Kal_qel kal(defaults / "ZEV.rep", defaults / "ZEV.pol", 1024);
        kal.model = 0;  // the simulator's answer to the model question (stab_model = 0)
        sim::SimSettings st;
        st.scenario = sim::Scenario::CalibrationSet;
        st.seed = 5;
        st.temperature = temperature;
        sim::Device d(st);
        d.start(600);
        d.advanceTo(800);
        Frame_qel f(1024, kal.calibrationPoints, 0, &ws.env);
        d.readCounts(f.displayCounts.data());
        f.measuredCounts = f.displayCounts;
        f.liveTime = d.liveSeconds();
        f.integral = f.sumDisplayCounts();
        auto found = [&f](double e) {
            TPicList peaks;
            PeakEnv env;
            Pic_qel(f, peaks, env).search();
            const TPic* near = nullptr;
            for (const TPic& p : peaks.records())
                if (std::fabs(p.energy - e) < 0.05 * e &&
                    (!near || std::fabs(p.energy - e) < std::fabs(near->energy - e)))
                    near = &p;
            return near ? static_cast<double>(near->energy) : 0.0;
        };
        const double drift = -0.002 * (temperature - 20.0);
        EXPECT_NEAR(found(0.661657) / 0.661657 - 1.0, drift, 0.004);

        PeakEnv peakEnv;
        ReferenceZone zone;
        zone.kRepMax = 760;  // as the default workspace widens it
        const auto stab = ws.write("ZEV_STAB.INI", "[TempStabil]\r\na0=0\r\n");
        test::ScriptedInteraction ui;
        ASSERT_EQ(stabilize(&kal, &f, temperature, StabilizationContext{peakEnv, zone, stab}, ui),
                  kStabilized);
        for (double e : lines)
            EXPECT_NEAR(found(e), e, 0.003 * e) << e;
        EXPECT_EQ(ui.messageCount(), 0);
    }
}

struct RecordingHost : CalibrationHost {
    void requestPeakSearch() override { ++searches; }
    void repaint() override {}
    void currentPeakChanged(int) override {}
    int searches = 0;
};

// The energy calibration with the simulator's calibration set measured 5 degrees warm (the gain
// 1 % low): after "Калибровать" the lines sit at their energies, and the saved reference file
// gives new spectra the same scale.
TEST(SimulatedCalibration, TheCalibrationSetCalibratesTheScaleAndSurvivesSaveAndReload) {
    Workspace ws;
    sim::SimSettings st;
    st.scenario = sim::Scenario::CalibrationSet;
    st.seed = 17;
    st.temperature = 25;
    sim::Device d(st);
    d.setChannels(1024);
    d.start(900);
    d.advanceTo(1000);
    Frame_qel f(1024, Repers{}, 0, &ws.env);
    d.readCounts(f.displayCounts.data());
    f.measuredCounts = f.displayCounts;
    f.liveTime = d.liveSeconds();
    f.integral = f.sumDisplayCounts();

    TPicList peaks;
    PeakEnv peakEnv;
    Pic_qel(f, peaks, peakEnv).search();
    test::ScriptedInteraction ui;
    IdentSettings ident;
    identify(peaks, defaultLibrary(), ident, ParamVectors{}, ui);
    markReference(peaks, ident.zone);
    // The operator keeps the lines of the set and the reference peak.
    const double lines[] = {0.661657, 0.834848, 1.17323, 1.33249};
    for (int i = peaks.count() - 1; i >= 0; --i) {
        const TPic& p = peaks.at(i);
        bool keep = p.nuclideName() == "репер";
        for (double e : lines)
            keep |= std::fabs(p.lineEnergy - e) < 1e-4;
        if (!keep) peaks.removeAt(i);
    }
    ASSERT_EQ(peaks.count(), 5);
    const double pulser = peaks.at(4).channel;

    const auto ref = ws.write("ZEV.rep", "");
    const auto pol = ws.write("ZEV.pol", "0\r\n0\r\n0\r\n");
    const auto stab = ws.write("ZEV_STAB.INI", "[TempStabil]\r\na0=0\r\n");
    Kal_qel kal(ref, pol, 1024);
    kal.workPoints.reserveValue = 25;
    RecordingHost host;
    CalibrationController cal(kal, f, peaks, ident.zone, stab, ref, host, ui);
    cal.activate();
    cal.setStartOffsetText("0");
    ui.expectMessage(Answer::Ok);  // "Вы проверили список пиков ..."
    ASSERT_TRUE(cal.calibrate());
    EXPECT_EQ(host.searches, 1);
    for (double e : lines)
        EXPECT_NEAR(f.channelToEnergy(f.energyToChannel(e)), e, 1e-4);
    EXPECT_NEAR(kal.calibrationPoints.upperChannel, pulser, 1e-3);

    // The fresh search on the calibrated scale puts every line within a few keV.
    TPicList again;
    Pic_qel(f, again, peakEnv).search();
    for (double e : lines) {
        const TPic* near = nullptr;
        for (const TPic& p : again.records())
            if (std::fabs(p.energy - e) < 0.02 * e) near = &p;
        ASSERT_NE(near, nullptr) << e;
        EXPECT_NEAR(near->energy, e, 0.004 * e);
    }

    ui.expectMessage(Answer::Ok);  // "Калибровочный файл ... будет ИЗМЕНЁН !"
    ASSERT_TRUE(cal.save());
    Kal_qel reloaded(ref, pol, 1024);
    EXPECT_EQ(reloaded.loadFailures, 0);
    ws.env.defaultPoints = reloaded.calibrationPoints;
    const Frame_qel fresh(&ws.env);
    for (int c = 0; c < 1024; c += 51)
        EXPECT_NEAR(fresh.energyTable[static_cast<std::size_t>(c)],
                    f.energyTable[static_cast<std::size_t>(c)], 1e-5)
            << c;
    EXPECT_TRUE(ui.allAnswersUsed());
    EXPECT_EQ(ui.messageCount(), 2);
}

}  // namespace
}  // namespace zev::acceptance
