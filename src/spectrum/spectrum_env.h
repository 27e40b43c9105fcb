#pragma once
// What a spectrum record needs from the program around it. The application owns one and hands
// it to the documents and records it creates; tests build their own. A record without one
// behaves as a program without a bound driver (512 default channels), without an
// efficiency-calibration file and without a user to show messages to.
#include <cstdint>
#include <ctime>
#include <filesystem>

#include "spectrum/energy_scale.h"
#include "spectrum/param_vectors.h"

namespace zev {

class Interaction;
class Clock;

struct SpectrumEnv {
    // Channel count of the bound driver entry; kDefaultChannelCount until one is bound.
    int defaultChannelCount = kDefaultChannelCount;
    // The program-wide default point list (the energy calibration keeps it current). Empty: the
    // default 0-4 MeV scale.
    Repers defaultPoints;
    // The efficiency-calibration file the parameter vectors are reloaded from (AKPROB.REP).
    std::filesystem::path akprobRep;
    // The program-wide default parameter vectors (owned by the efficiency calibration); may be
    // null.
    const ParamVectors* defaultVectors = nullptr;
    // Where messages go; null: nowhere.
    Interaction* ui = nullptr;
    // Calendar time for stamps; null: every stamp is the epoch (the program always sets it).
    const Clock* clock = nullptr;
    // Counter for the titles of documents created without a file ("Новый спектр %-3d ").
    int16_t newSpectrumCounter = 0;

    std::time_t now() const;
};

}  // namespace zev
