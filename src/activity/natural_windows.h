#pragma once
// The energy windows of the natural-radionuclide method and the window sums over a spectrum.
#include <array>
#include <cstdint>
#include <filesystem>
#include <span>

#include "activity/activity_results.h"

namespace zev {

struct EnergyWindow {
    double lo = 0;  // MeV
    double hi = 0;
};

// ErnSettings (окна ЕРН): the energy windows of the natural-radionuclide method, in the order of
// NaturalKind (Th, Ra, K, Cs), and the two coverage factors.
struct ErnSettings {
    std::array<EnergyWindow, kNaturalKinds> windows{
        {{2.45, 2.75}, {1.64, 1.94}, {1.35, 1.6}, {0.6, 0.75}}};
    double sigma = 3.0;  // coverage factor of the minimum detectable activity
    double sigm = 2.0;   // coverage factor of the reported uncertainties
};

// Section "ErnW" of the main settings file; a missing key takes its default. Read afresh at every
// computation so an edited file takes effect without a restart.
ErnSettings readErnSettings(const std::filesystem::path& mainIni);

// Sum of `counts` between the fractional channels x1 and x2: the covered part of channel
// trunc(x1), the whole channels up to trunc(x2), and the fraction x2 - trunc(x2) of the channel
// after it. Channels are limited to 0 .. min(lastChannel, counts.size() - 1); a window entirely
// outside them sums to 0.
double fractionalWindowSum(std::span<const int32_t> counts, double x1, double x2, int lastChannel);

}  // namespace zev
