/*
 * Builds the radiation field the detector sees from the simulator's settings. buildScene fills two
 * separate line lists, one for the room and one for the scenario's sources, with emission tables
 * weighted by interactionEfficiency, and adds the smooth background and the dose rates. Keeping
 * the two apart lets the source part follow sourceProfile over time while the room stays constant.
 * The nuclide names in scenarioSources are the keys that emissionsOf looks up, so the two have to
 * agree.
 */
#include "sim_scene.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <utility>

namespace zev::sim {
namespace {

// One line of a nuclide, with its energy in MeV.
struct Emission {
    double energy;
    double yield;  // photons per decay
};

// Principal gamma and X-ray emissions; chains in secular equilibrium, Tl-208 already weighted
// by its branching within the thorium series.
const std::vector<Emission> kCs137 = {{0.6617, 0.851}, {0.0322, 0.058}, {0.0365, 0.013}};
const std::vector<Emission> kK40 = {{1.4608, 0.1066}};
const std::vector<Emission> kRa226 = {{0.1862, 0.0364}, {0.2419, 0.0727}, {0.2952, 0.184},
                                      {0.3519, 0.356},  {0.6093, 0.455},  {0.7684, 0.049},
                                      {1.1203, 0.149},  {1.2381, 0.0583}, {1.3777, 0.040},
                                      {1.7645, 0.153},  {2.2042, 0.049},  {2.4477, 0.0155}};
const std::vector<Emission> kTh232 = {{0.2386, 0.436},  {0.3001, 0.033},  {0.3384, 0.113},
                                      {0.5108, 0.0812}, {0.5831, 0.3055}, {0.7271, 0.0667},
                                      {0.7947, 0.0425}, {0.8606, 0.0449}, {0.9112, 0.258},
                                      {0.9690, 0.158},  {1.5880, 0.0322}, {2.6145, 0.3587}};
const std::vector<Emission> kAm241 = {{0.0595, 0.359}};
const std::vector<Emission> kMn54 = {{0.8348, 0.99976}};
const std::vector<Emission> kCo60 = {{1.1732, 0.9985}, {1.3325, 0.9998}};

// `photons`: photons per second reaching the detector from this nuclide's decays.
void add(std::vector<GammaLine>& out, const std::vector<Emission>& nuclide, double photons) {
    // The yield is applied here, so callers pass the figure before it. For the room's K-40 at
    // scale 1, 270 x 0.1066 x 0.174 gives about 5.0 interactions per second at 1.4608 MeV.
    for (const Emission& em : nuclide)
        out.push_back({em.energy, photons * em.yield * interactionEfficiency(em.energy)});
}

// The match is exact, including case, and an unknown name gives null. A new nuclide needs both its
// emission table above and a row here. The returned pointer refers to a table at namespace scope,
// so the caller does not own it.
const std::vector<Emission>* emissionsOf(std::string_view nuclide) {
    static const std::pair<std::string_view, const std::vector<Emission>*> table[] = {
        {"Cs137", &kCs137}, {"K40", &kK40},   {"Ra226", &kRa226}, {"Th232", &kTh232},
        {"Am241", &kAm241}, {"Mn54", &kMn54}, {"Co60", &kCo60},
    };
    for (const auto& [name, emissions] : table)
        if (name == nuclide) return emissions;
    return nullptr;
}

}  // namespace

// Each entry holds a nuclide, its activity and a geometry factor; buildScene multiplies the last
// two. The activities are those at a source scale of 1. A scenario with no entry adds no source
// lines.
std::vector<ScenarioSource> scenarioSources(Scenario s) {
    switch (s) {
        case Scenario::Background:
            return {};
        case Scenario::Cs137:
            return {{"Cs137", 30000, kPointGeometry}};
        case Scenario::Soil:
            return {{"K40", 1200, kVolumeGeometry},
                    {"Ra226", 120, kVolumeGeometry},
                    {"Th232", 100, kVolumeGeometry},
                    {"Cs137", 40, kVolumeGeometry}};
        case Scenario::CalibrationSet:
            // Strong enough that both Co-60 peaks stay above the count-rate window of the
            // reference peak (30-65 /s): once the background (with its pulser) is subtracted,
            // the 1.33 MeV peak would otherwise be the highest peak in that window and be
            // named the reference peak.
            return {{"Am241", 30000, kPointGeometry},
                    {"Cs137", 20000, kPointGeometry},
                    {"Mn54", 15000, kPointGeometry},
                    {"Co60", 20000, kPointGeometry}};
        case Scenario::HighDose:
            return {{"Cs137", 3.0e7, kPointGeometry}};
        case Scenario::StandardTh232:
            return {{"Th232", 2000, kVolumeGeometry}};
        case Scenario::StandardRa226:
            return {{"Ra226", 2000, kVolumeGeometry}};
        case Scenario::StandardK40:
            return {{"K40", 15000, kVolumeGeometry}};
        case Scenario::StandardCs137:
            return {{"Cs137", 2000, kVolumeGeometry}};
    }
    return {};
}

double interactionEfficiency(double e) {
    if (e <= 0) return 0;
    const double window = std::exp(-std::pow(0.025 / e, 3.0));
    const double crystal = e < 0.12 ? 1.0 : std::pow(e / 0.12, -0.7);
    return window * crystal;
}

// Factor from 0 to 1 for the source's strength at time t; a scene without a pulsed source stays at
// 1. At t = 720 the cycle position is 120, halfway through the approach, which gives 0.5. Negative
// times count as 0.
double Scene::sourceProfile(double t) const {
    if (!pulsedSource) return 1.0;
    // A ten-minute cycle: a minute of room background, two minutes of approach, three at the
    // closest point, two of retreat and two minutes of background again.
    const double c = std::fmod(std::max(t, 0.0), 600.0);
    if (c < 60) return 0;
    if (c < 180) return (c - 60) / 120;
    if (c < 360) return 1;
    if (c < 480) return (480 - c) / 120;
    return 0;
}

Scene buildScene(const SimSettings& s) {
    Scene sc;
    const double bg = s.backgroundScale;
    // Continuum rates per MeV, which Response multiplies by its decay curves. At scale 1 the soft
    // part sums to about 40 /s (667 x 0.06) and the hard part to about 50 /s (143 x 0.35).
    sc.soft = 667 * bg;
    sc.hard = 143 * bg;
    sc.flat = 2 * bg;
    add(sc.roomLines, kK40, 270 * bg);
    add(sc.roomLines, kRa226, 25 * bg);
    add(sc.roomLines, kTh232, 20 * bg);
    sc.roomDose = 0.12 * bg;

    const double k = s.sourceScale;
    for (const ScenarioSource& src : scenarioSources(s.scenario)) {
        // An empty list in the settings means that all of the scenario's sources are in place;
        // otherwise only the listed ones are, compared by sourceKey.
        const bool inPlace =
            s.sources.empty() || std::find(s.sources.begin(), s.sources.end(),
                                           sourceKey(src.nuclide)) != s.sources.end();
        if (!inPlace) continue;
        // A nuclide without an emission table is skipped silently.
        if (const std::vector<Emission>* emissions = emissionsOf(src.nuclide))
            add(sc.sourceLines, *emissions, src.activity * src.geometry * k);
    }
    // The source dose rate is a fixed figure per scenario, scaled like the activities, and is not
    // computed from the lines.
    switch (s.scenario) {
        case Scenario::Background:
            break;
        case Scenario::Cs137:
            sc.sourceDose = 0.8 * k;
            break;
        case Scenario::Soil:
            sc.sourceDose = 0.03 * k;
            break;
        case Scenario::CalibrationSet:
            sc.sourceDose = 2.0 * k;
            break;
        case Scenario::HighDose:
            sc.sourceDose = 800 * k;
            // The only scenario that switches on the cycle in sourceProfile.
            sc.pulsedSource = true;
            break;
        case Scenario::StandardTh232:
            sc.sourceDose = 0.6 * k;
            break;
        case Scenario::StandardRa226:
            sc.sourceDose = 0.5 * k;
            break;
        case Scenario::StandardK40:
            sc.sourceDose = 0.1 * k;
            break;
        case Scenario::StandardCs137:
            sc.sourceDose = 0.3 * k;
            break;
    }
    // Zero or more in the settings replaces the dose rates worked out above; a negative value
    // keeps them. The source part is cleared so that the given figure stands alone. The gamma
    // lines and the pulsed cycle are left as they are.
    if (s.doseRate >= 0) {
        sc.roomDose = s.doseRate;
        sc.sourceDose = 0;
    }
    return sc;
}

}  // namespace zev::sim
