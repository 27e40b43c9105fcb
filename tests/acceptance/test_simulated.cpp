// Spectra of the simulator's scenarios (the program's default driver), taken from its device
// model in simulated time: the chain finds and names the lines of each scenario's sources.
#include <gtest/gtest.h>

#include <cmath>

#include "acceptance/acceptance_support.h"
#include "sim_device.h"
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

struct SimCase {
    sim::Scenario scenario;
    std::vector<std::pair<const char*, double>> lines;  // nuclide, MeV
};

// Ten minutes of each scenario, analysed without and with an hour of the room subtracted.
TEST(SimulatedSpectra, EveryScenarioShowsItsSourcesByName) {
    const SimCase cases[] = {
        {sim::Scenario::Background, {{"K40", 1.46082}, {"Pb212", 0.238632}}},
        {sim::Scenario::Cs137, {{"Cs137", 0.661657}}},
        {sim::Scenario::Soil,
         {{"K40", 1.46082}, {"Bi214", 0.609312}, {"Pb212", 0.238632}, {"Pb214", 0.351932}}},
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
            for (const auto& [nuclide, energy] : c.lines) {
                if (bg == &room && c.scenario == sim::Scenario::Soil &&
                    std::string(nuclide) == "K40")
                    continue;
                const TPic* p = r.peakNear(energy, 0.01);
                ASSERT_NE(p, nullptr) << nuclide << " " << energy;
                EXPECT_EQ(std::string(p->nuclideName()), nuclide) << p->energy;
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

}  // namespace
}  // namespace zev::acceptance
