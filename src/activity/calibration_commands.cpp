/*
 * After asking the user, these commands reload the vectors of the spectra from the calibration
 * file, or change and write the program-wide ones. The program-wide vectors and those of each
 * spectrum are separate, so a new degree has to be stored in each of them. The writing commands
 * return the result of the write, and memory keeps its change even when the file could not be
 * written.
 */
#include "activity/calibration_commands.h"

#include <cmath>

#include "activity/calibration_store.h"
#include "platform/interaction.h"
#include "platform/numbers.h"
#include "platform/paths.h"
#include "spectrum/spectrum_record.h"

namespace zev {

namespace {

// Vector 0 of `v` with at least three values: the missing mass and volume are 1000, the
// missing degree the default.
ParamVector& withDegree(ParamVectors& v) {
    ensureVectors(v, 1);
    ParamVector& v0 = v[0];
    static const double kDefaults[3] = {1000.0, 1000.0, double(kDefaultPolynomialDegree)};
    // Filling starts at the stored count, so (800, 500) becomes (800, 500, 3), and a vector with
    // three or more values is left alone.
    for (int i = std::max<int>(v0.count, 0); i < 3; ++i)
        v0.values[static_cast<std::size_t>(i)] = kDefaults[i];
    if (v0.count < 3) v0.count = 3;
    return v0;
}

}  // namespace

bool loadCalibrationIntoSpectra(ActivityEnv& env, Frame_qel* signal, Frame_qel* signalFon) {
    if (!signal || signal->paramVectorCount() == 0) {
        env.ui.message("Окно сигнал пусто.", "Ошибка");
        return false;
    }
    if (env.ui.message("Вы действительно хотите загрузить  \n градуировочные коэффициенты с "
                       "диска ? ",
                       "Предупреждение", Buttons::YesNo, Icon::Question) == Answer::No)
        return false;
    // The natural-radionuclide sensitivities in memory are dropped only once the user agreed.
    if (env.calibration.size() > 2) {
        // The values are zeroed but the count stays, and the program-wide vectors are not reloaded
        // here.
        ParamVector& s = env.calibration[2];
        for (int i = 0; i < kNaturalSensitivities; ++i)
            s.values[static_cast<std::size_t>(i)] = 0.0;
    }
    // Decided before the loop, because the first pass overwrites the Signal's vector 0; the
    // Signal's answer holds for the background as well.
    const bool keepOwn = signal->paramVectors[0].count > 1;
    for (Frame_qel* s : {signal, signalFon}) {
        if (!s) continue;
        SampleParameters own;
        // Copied before the load, which writes into the same vectors.
        if (!s->paramVectors.empty() && s->paramVectors[0].count > 1)
            own = {s->paramVectors[0].values[0], s->paramVectors[0].values[1]};
        loadParamVectorsFromFile(env.paths.akprobRep, s->paramVectors, &env.ui);
        if (s->paramVectors.empty()) continue;
        ParamVector& v0 = s->paramVectors[0];
        // Mass and volume must lie within the count; a longer vector keeps its count and so its
        // degree.
        if (v0.count < 2) v0.count = 2;
        v0.values[0] = keepOwn ? own.massGrams : 1000.0;
        v0.values[1] = keepOwn ? own.volume : 1000.0;
    }
    return true;
}

bool writeCalibrationCommand(ActivityEnv& env) {
    if (env.ui.message("Вы действительно хотите записать  \n градуировочные коэффициенты на "
                       "диск ? ",
                       "Предупреждение", Buttons::YesNo, Icon::Question) == Answer::No)
        return false;
    return writeCalibrationFile(env.paths.akprobRep, env.calibration, env.ui);
}

bool resetCalibrationCommand(ActivityEnv& env) {
    if (env.ui.message("  Эта операция производится только при\n метрологической  аттестации  "
                       "изделия.\n Все настройки по градуировке будут уничтожены. Продолжить?",
                       "Внимание", Buttons::YesNo) != Answer::Yes)
        return false;
    env.calibration = resetCalibration();
    return writeCalibrationFile(env.paths.akprobRep, env.calibration, env.ui);
}

bool polynomialDegreeCommand(ActivityEnv& env, Frame_qel* signal, Frame_qel* signalFon) {
    // Padding comes first, so that values[2] exists and can be offered as the initial text.
    ParamVector& global = withDegree(env.calibration);
    const std::string initial = cformat("%d", truncToInt32(global.values[2]));
    int degree = 0;
    for (;;) {
        auto typed = env.ui.inputBox("Введите значение степени полинома",
                                     "Редактирование степени полинома ", initial, 20);
        if (!typed) return false;
        // Rounds to the nearest whole number with halves going up: 2.5 gives 3, while 0.4 gives 0
        // and is asked for again.
        degree = truncToInt32(std::floor(textToNumber(*typed) + 0.5));
        if (degree >= 1 && degree <= 10) break;
        env.ui.message("Значение вне диапазона", "Сообщение");
    }
    global.values[2] = degree;
    // A spectrum without vectors is left as it is instead of being given defaults.
    for (Frame_qel* s : {signal, signalFon})
        if (s && s->paramVectorCount() > 0) withDegree(s->paramVectors).values[2] = degree;
    return writeCalibrationFile(env.paths.akprobRep, env.calibration, env.ui);
}

}  // namespace zev
