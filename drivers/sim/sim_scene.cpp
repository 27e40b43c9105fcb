#include "sim_scene.h"

#include <algorithm>
#include <cmath>

namespace zev::sim {
namespace {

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
    for (const Emission& em : nuclide)
        out.push_back({em.energy, photons * em.yield * interactionEfficiency(em.energy)});
}

}  // namespace

double interactionEfficiency(double e) {
    if (e <= 0) return 0;
    const double window = std::exp(-std::pow(0.025 / e, 3.0));
    const double crystal = e < 0.12 ? 1.0 : std::pow(e / 0.12, -0.7);
    return window * crystal;
}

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
    sc.soft = 667 * bg;
    sc.hard = 143 * bg;
    sc.flat = 2 * bg;
    add(sc.roomLines, kK40, 270 * bg);
    add(sc.roomLines, kRa226, 25 * bg);
    add(sc.roomLines, kTh232, 20 * bg);
    sc.roomDose = 0.12 * bg;

    const double k = s.sourceScale;
    switch (s.scenario) {
        case Scenario::Background:
            break;
        case Scenario::Cs137:
            add(sc.sourceLines, kCs137, 3000 * k);
            sc.sourceDose = 0.8 * k;
            break;
        case Scenario::Soil:
            add(sc.sourceLines, kK40, 600 * k);
            add(sc.sourceLines, kRa226, 60 * k);
            add(sc.sourceLines, kTh232, 50 * k);
            add(sc.sourceLines, kCs137, 20 * k);
            sc.sourceDose = 0.03 * k;
            break;
        case Scenario::CalibrationSet:
            add(sc.sourceLines, kAm241, 3000 * k);
            add(sc.sourceLines, kCs137, 2000 * k);
            add(sc.sourceLines, kMn54, 1500 * k);
            // Strong enough that both Co-60 peaks stay above the count-rate window of the
            // reference peak (30-65 /s): once the background (with its pulser) is subtracted,
            // the 1.33 MeV peak would otherwise be the highest peak in that window and be
            // named the reference peak.
            add(sc.sourceLines, kCo60, 2000 * k);
            sc.sourceDose = 2.0 * k;
            break;
        case Scenario::HighDose:
            add(sc.sourceLines, kCs137, 3.0e6 * k);
            sc.sourceDose = 800 * k;
            sc.pulsedSource = true;
            break;
    }
    if (s.doseRate >= 0) {
        sc.roomDose = s.doseRate;
        sc.sourceDose = 0;
    }
    return sc;
}

}  // namespace zev::sim
