/*
 * Measures detector efficiency from peaks of a sample of known activity and keeps it as (energy,
 * ln efficiency) pairs in calibration vector 1. calibrateByPeaks loads the stored vectors into
 * env.calibration, puts mass and volume into vector 0, merges a point per usable peak through
 * storeEfficiencyPoint, then copies the vectors into both spectra and offers to write them to
 * disk. editPeakLine assigns the line energy and yield of a peak, which decide whether the
 * calibration can use it.
 */
#include "activity/peak_calibration.h"

#include <cmath>

#include "activity/activity_math.h"
#include "activity/calibration_store.h"
#include "activity/dead_time_settings.h"
#include "nuclides/nuclide_library.h"
#include "platform/interaction.h"
#include "platform/numbers.h"
#include "platform/paths.h"
#include "spectrum/peak_list.h"
#include "spectrum/spectrum_record.h"

namespace zev {

namespace {
const char* const kWarning = "Предупреждение";
}

std::string calibrationPeakLine(const TPic& p) {
    return cformat("Канал %-4.0f       %-6.3fМэВ       ", double(p.channel), double(p.lineEnergy)) +
           std::string(p.nuclideName());
}

std::string activityPeakLine(const TPic& p) {
    return cformat("Канал %-4.0f\t%-6.3fМэВ\t", double(p.channel), double(p.lineEnergy)) +
           std::string(p.nuclideName());
}

// The stored mass is in grams and the field shows kilograms. The format must take exactly one
// double; the same holds for volumeFieldText.
std::string massFieldText(const Frame_qel* signal, const char* format) {
    return cformat(format, sampleParameters(signal).massGrams / 1000.0);
}

std::string volumeFieldText(const Frame_qel* signal, const char* format) {
    return cformat(format, sampleParameters(signal).volume);
}

bool storeEfficiencyPoint(ParamVector& v1, double energy, double lnEfficiency) {
    // A dangling odd value would shift every pair after it; it is no point.
    if (v1.count < 0) v1.count = 0;
    // Example: a count of 5 becomes 4, and the next appended point overwrites the leftover value.
    if (v1.count % 2) --v1.count;
    for (int i = 0; i + 1 < v1.count; i += 2) {
        const double stored = v1.values[static_cast<std::size_t>(i)];
        // The first point in stored order wins, not the nearest: with 0.60 and 0.68 stored, 0.64
        // replaces 0.60. The stored energy is overwritten too, so a point can drift over repeated
        // calibrations. Energy 0 marks a free slot.
        if (std::fabs(stored - energy) < kPointTolerance || stored == 0) {
            v1.values[static_cast<std::size_t>(i)] = energy;
            v1.values[static_cast<std::size_t>(i + 1)] = lnEfficiency;
            return true;
        }
    }
    // Must precede the writes below, which would otherwise run past the point limit. Replacing a
    // point still works when the vector is full.
    if (v1.count >= 2 * kMaxEfficiencyPoints) return false;
    v1.values[static_cast<std::size_t>(v1.count)] = energy;
    v1.values[static_cast<std::size_t>(v1.count + 1)] = lnEfficiency;
    v1.count = static_cast<int16_t>(v1.count + 2);
    return true;
}

PeakCalibrationResult calibrateByPeaks(ActivityEnv& env, const PeakCalibrationInput& in) {
    Interaction& ui = env.ui;
    PeakCalibrationResult r;
    const Frame_qel* sf = in.signalFon;
    if (!sf || sf->liveTime == 0) {
        ui.message("В окне 'Сигнал-Фон' отсутствуют данные.\nПроведение градуировки невозможно! ",
                   kWarning, Buttons::Ok, Icon::Stop);
        return r;
    }
    const DeadTimeSetting dt = calibrationDeadTime(env.paths.akprobIni);
    const double k =
        deadTimeFactor(totalCountRate(sf->measuredCounts, double(sf->liveTime)), dt.on, dt.coeffs);
    // Set before the question, so the caller receives the factor even when the user declines.
    r.deadTimeFactor = k;

    if (ui.message("Некоректная градуировка может привести\n к ухудшению характеристик "
                   "прибора.\n Проводим градуировку ?",
                   kWarning, Buttons::YesNo, Icon::Question) == Answer::No)
        return r;

    // Loading comes before storing, so the new points are merged with those from the file rather
    // than standing alone.
    loadParamVectorsFromFile(env.paths.akprobRep, env.calibration, &ui);
    const double massGrams = fieldValue(in.massText) * 1000.0;
    const double volume = fieldValue(in.volumeText);
    const double activity = fieldValue(in.activityText);
    // A file that lost its first vectors gets them back before anything is stored in them.
    ensureVectors(env.calibration, 2);
    ParamVector& v0 = env.calibration[0];
    // Only raises the count; further values of a longer vector stay in place.
    if (v0.count < 2) v0.count = 2;
    v0.values[0] = massGrams;
    v0.values[1] = volume;

    if (!(massGrams > 0 && volume > 0 && activity > 0)) {
        ui.message("Для градуировки нужны ненулевые масса,обьем и активность!", kWarning,
                   Buttons::Ok, Icon::Stop);
        return r;
    }
    const double rho = massGrams / volume;
    ParamVector& v1 = env.calibration[1];
    if (in.peaks) {
        for (const TPic& p : in.peaks->records()) {
            const double E = p.lineEnergy;
            if (!(E > 0) || !(p.lineYield > 0)) continue;
            // The activity formula solved for efficiency, yield in percent: with k = 1, 2
            // counts/s, a yield of 50 and 100 Bq give 2 * 100 / (50 * 100) = 0.04, stored as ln
            // 0.04 = -3.22 when the absorption factor is 1.
            const double eps = k * double(p.countRate) * 100.0 / (double(p.lineYield) * activity);
            const double s = selfAbsorptionFactor(rho, waterAttenuation(E));
            const double corrected = s * eps;
            // The logarithm needs a positive, finite argument; the negated test also drops NaN.
            if (!(corrected > 0) || !std::isfinite(corrected)) continue;
            // Replacements count as well as additions, so two peaks close in energy can land in
            // one slot and still raise the number by two.
            if (storeEfficiencyPoint(v1, E, std::log(corrected))) ++r.pointsStored;
        }
    }
    // Each spectrum gets the whole set, mass and volume included. computePeakActivity reads its
    // curve from the Signal-background copy, so the calibration works even if it is not written to
    // disk.
    for (Frame_qel* s : {in.signal, in.signalFon})
        if (s) s->paramVectors = env.calibration;
    r.done = true;

    if (ui.message("Градуировка проведена. Записываем\n коэффициенты на диск ?", kWarning,
                   Buttons::YesNo, Icon::Question) != Answer::No)
        writeCalibrationFile(env.paths.akprobRep, env.calibration, ui);
    return r;
}

bool editPeakLine(Interaction& ui, const NukLib& library, TPic& p) {
    auto typed = ui.inputBox("Введите значение энергии линии, МэВ",
                             cformat("Редактирование пика в канале %4.0f", double(p.channel)),
                             cformat("%f", double(p.lineEnergy)), 20);
    // Cancelling leaves the peak untouched.
    if (!typed) return false;
    const double value = textToNumber(*typed);
    p.energy = static_cast<float>(value);
    p.lineEnergy = static_cast<float>(value);
    bool matched = false;
    for (const Nuk& nuk : library.nuclides()) {
        for (const GammaLine& line : nuk.lines) {
            if (std::fabs(double(line.lineEnergy) - value) < kLibraryTolerance) {
                p.lineYield = line.yield;
                p.setNuclide(nuk.name);
                matched = true;
                // Leaves only the loop over this nuclide's lines; later nuclides are still
                // searched and may overwrite the match.
                break;
            }
        }
    }
    if (!matched) {
        ui.message("В библиотеке отсутствуют данные\nпо линии с данной энергией! ", kWarning);
        // A zero line energy makes calibrateByPeaks and computePeakActivity skip the peak, so the
        // yield left from an earlier match is not used. The typed value remains in p.energy.
        p.lineEnergy = 0.0f;
        p.setNuclide("_____");
    }
    return true;
}

}  // namespace zev
