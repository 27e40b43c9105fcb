#pragma once
// What the simulated detector sees: gamma lines of the scenario's sources and of the room, a
// smooth room continuum, and the ambient dose rate, all as functions of simulated time.
//
// Units: energies in MeV, rates in interactions per second in the crystal, dose rates in µSv/h,
// time in seconds since the device was created.
#include <vector>

#include "sim_settings.h"

namespace zev::sim {

struct GammaLine {
    double energy;
    double rate;  // interactions per second (detector efficiency already applied)
};

struct Scene {
    std::vector<GammaLine> roomLines;    // natural radionuclides of the room
    std::vector<GammaLine> sourceLines;  // the scenario's sources
    // Room continuum (scattered radiation and cosmic rays), counts per second per MeV:
    // soft * exp(-E / 0.06) + hard * exp(-E / 0.35) + flat.
    double soft = 0, hard = 0, flat = 0;

    double roomDose = 0.12;     // µSv/h from the room
    double sourceDose = 0.0;    // µSv/h from the sources at full strength
    bool pulsedSource = false;  // the sources approach and recede (high-dose case)

    // Source strength relative to full, at simulated time t (1 unless pulsedSource).
    double sourceProfile(double t) const;
    double doseRate(double t) const { return roomDose + sourceDose * sourceProfile(t); }
};

// A source of a scenario as a laboratory would label it: the nuclide (a chain in secular
// equilibrium counts as its parent) and its activity. `geometry` is the share of the decays whose
// photons reach the crystal in the source's measuring position.
struct ScenarioSource {
    const char* nuclide;
    double activity;  // Bq
    double geometry;
};

// Point sources (the check source, the calibration set) sit in the position of the check source;
// volume samples (the soil and the standards, 1 kg in 1000 cm3 each) surround the detector.
inline constexpr double kPointGeometry = 0.1;
inline constexpr double kVolumeGeometry = 0.5;
// Mass and volume of every volume sample.
inline constexpr double kSampleMassKg = 1.0;
inline constexpr double kSampleVolumeCm3 = 1000.0;

// The scenario's sources at full strength (source_scale 1), the room excluded.
std::vector<ScenarioSource> scenarioSources(Scenario s);

// The detector's total interaction efficiency for a photon of energy e (entrance window and
// crystal thickness folded into one smooth curve).
double interactionEfficiency(double e);

// Builds the scene of the settings' scenario, with the settings' scales and dose override.
Scene buildScene(const SimSettings& s);

}  // namespace zev::sim
