#pragma once
// The commands on the program-wide efficiency calibration: load it into the spectra, write it,
// reset it, and set the degree of the efficiency polynomial.
#include "activity/activity_env.h"

namespace zev {

class Frame_qel;

// "Загрузить": after the question, the Signal and Signal-background spectra reload their
// vectors from AKPROB.REP and keep their mass and volume. Returns true when they were reloaded.
bool loadCalibrationIntoSpectra(ActivityEnv& env, Frame_qel* signal, Frame_qel* signalFon);

// "Записать": asks, and on any answer but No writes the program-wide vectors.
bool writeCalibrationCommand(ActivityEnv& env);

// "Очистить": asks, and on Yes resets the program-wide vectors and writes them.
bool resetCalibrationCommand(ActivityEnv& env);

// "Ст. полинома": asks for a degree 1..10 until one is given or the box is cancelled, then
// stores it in the program-wide vectors and in both spectra and writes the file.
bool polynomialDegreeCommand(ActivityEnv& env, Frame_qel* signal, Frame_qel* signalFon);

}  // namespace zev
