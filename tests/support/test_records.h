#pragma once
// Small records the tests build again and again: parameter vectors, peaks with their lines, and
// the calibration file a reset leaves.
#include <cstdint>
#include <initializer_list>
#include <string>

#include "spectrum/param_vectors.h"
#include "spectrum/peak_list.h"

namespace zev::test {

// A parameter vector holding `values`.
inline ParamVector vec(std::initializer_list<double> values) {
    ParamVector v;
    for (double x : values)
        v.values[static_cast<std::size_t>(v.count++)] = x;
    return v;
}

// A peak on the default 0-4 MeV scale of 1024 channels, 12 channels wide, with its line assigned:
// net area and window area of 100 and 150 s at `countRate`.
inline TPic linePeak(float lineEnergy, float yield, float countRate,
                     const char* nuclide = "Cs137") {
    TPic p;
    p.channel = lineEnergy * 1023.0f / 4.0f;
    p.leftChannel = static_cast<int16_t>(p.channel - 6);
    p.rightChannel = static_cast<int16_t>(p.channel + 6);
    p.energy = p.lineEnergy = lineEnergy;
    p.lineYield = yield;
    p.countRate = countRate;
    p.netArea = countRate * 100;
    p.windowArea = countRate * 150;
    p.setNuclide(nuclide);
    return p;
}

// A peak of the energy calibration: found at `channel` (8 channels wide, its energy on the
// default scale of 1024 channels), the line `lineEnergy` of `nuclide` assigned.
inline TPic calibrationPeak(float channel, float lineEnergy, const char* nuclide = "_____") {
    TPic p;
    p.leftChannel = static_cast<int16_t>(channel - 4);
    p.rightChannel = static_cast<int16_t>(channel + 4);
    p.channel = channel;
    p.energy = channel * 4.0f / 1023.0f;
    p.lineEnergy = lineEnergy;
    p.setNuclide(nuclide);
    return p;
}

// AKPROB.REP as a reset of the calibration writes it: sample 1000 g, 1000, degree 3; no
// efficiency points; ten zero sensitivities.
inline const std::string kResetCalibrationFile =
    "3\r\n3\r\n1000\r\n1000\r\n3\r\n2\r\n0\r\n0\r\n10\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0"
    "\r\n"
    "0\r\n";

}  // namespace zev::test
