/*
 * Turns the identified peaks of the Signal-background spectrum into nuclide activities and formats
 * them for the message box. computePeakActivity checks its inputs, gathers the loss factor,
 * background and efficiency curve, then computes an activity, weight and error per usable peak and
 * hands them to env.results. The text is built from that shared list afterwards. The list is
 * cleared early, so a run that stops at a later check leaves no nuclides of an earlier sample in
 * it.
 */
#include "activity/peak_activity.h"

#include <algorithm>
#include <cmath>

#include "activity/activity_math.h"
#include "activity/dead_time_settings.h"
#include "activity/efficiency_curve.h"
#include "activity/text_cells.h"
#include "platform/interaction.h"
#include "platform/numbers.h"
#include "platform/paths.h"
#include "spectrum/peak_list.h"
#include "spectrum/spectrum_record.h"

namespace zev {

namespace {

const char* const kWarning = "Предупреждение";
const char* const kNoCalibration =
    "В файле AKPROB.REP нет необходимых градуировочных\n коэффициентов. Вычисление активности "
    "невозможно! ";

void stop(Interaction& ui, const char* text) {
    ui.message(text, kWarning, Buttons::Ok, Icon::Stop);
}

// Background counts per second under a peak window, the right channel excluded.
double backgroundRate(const Frame_qel& bg, const TPic& p) {
    // Limits the peak window to existing channels; if nothing remains, the loop does not run and
    // the rate is 0.
    const int n = static_cast<int>(bg.measuredCounts.size());
    const int from = std::max<int>(p.leftChannel, 0);
    const int to = std::min<int>(p.rightChannel, n);
    double sum = 0;
    for (int i = from; i < to; ++i)
        sum += bg.measuredCounts[static_cast<std::size_t>(i)];
    // The live time must be nonzero; computePeakActivity ensures this by treating a background
    // without live time as absent.
    return sum / double(bg.liveTime);
}

}  // namespace

std::string peakActivityText(const TNukList& list) {
    if (list.empty()) return "Нет данных для расчета активности";
    std::string text;
    const double mass = list.sampleMass;
    for (const TNuklid& r : list.records()) {
        // The name is padded by characters, so a Cyrillic name lines up as on the instrument.
        text += "Активность     " + padRight(r.name, 9) +
                cformat(" A=%6.3g Бк   \t(%6.2g мкКи)    dA=± %-2.1f %% \n\r",
                        roundToStep(r.activity, 0.1),
                        roundToStep(r.activity / kBqPerMicroCurie, 0.01), r.error);
        // The list holds the mass in grams, hence the 1000: 5 Bq in 500 g give 10 Bq/kg. A list
        // without a mass prints 0 instead of dividing by it.
        const double specific = mass > 0 ? r.activity * 1000.0 / mass : 0.0;
        // Bq/g divided by 37 is already µCi/kg, because the 1000 g per kg cancels against the
        // 37000 Bq per µCi.
        const double specificMicroCurie = mass > 0 ? r.activity / mass / 37.0 : 0.0;
        text += cformat("Удельная активность   A=%6.3g Бк/кг\t(%6.2g мкКи/кг ) \n\n\r",
                        roundToStep(specific, 0.1), roundToStep(specificMicroCurie, 0.01));
    }
    return text;
}

bool computePeakActivity(ActivityEnv& env, const PeakActivityInput& in) {
    Interaction& ui = env.ui;
    const Frame_qel* sf = in.signalFon;
    if (!sf || sf->liveTime == 0) {
        stop(ui, "В окне 'Сигнал-Фон' отсутствуют данные.\nВычисление активности невозможно! ");
        return false;
    }
    env.results.clear();
    const double massGrams = fieldValue(in.massText) * 1000.0;
    const double volume = fieldValue(in.volumeText);
    // Written as a negated "greater than" so that a NaN is rejected along with zero and negative
    // values.
    if (!(massGrams > 0 && volume > 0)) {
        stop(ui, "Для вычисления активности нужны ненулевые масса и обьем!");
        return false;
    }
    env.results.sampleMass = massGrams;
    env.results.sampleVolume = volume;
    storeSampleParameters(in.signal, massGrams, volume);

    const DeadTimeSetting dt = activityDeadTime(env.paths.akprobIni);
    // Count losses depend on the load of the whole spectrum, so one factor k is derived from the
    // total count rate and applied to each line.
    const double k =
        deadTimeFactor(totalCountRate(sf->measuredCounts, double(sf->liveTime)), dt.on, dt.coeffs);

    if (sf->paramVectorCount() <= 1) {
        stop(ui, kNoCalibration);
        return false;
    }
    // From here on a null bg stands for both no background and one without live time; the question
    // below is asked only then, and just an explicit No ends the run.
    const Frame_qel* bg = in.background && in.background->liveTime != 0 ? in.background : nullptr;
    if (!bg && ui.message("В окно 'Фон' не загружен файл фона.\nПроводить вычисления без "
                          "вычитания фона ?",
                          kWarning, Buttons::YesNo, Icon::Question) == Answer::No)
        return false;

    const ParamVector& v1 = sf->paramVectors[1];
    // Vector 1 holds pairs of energy and ln efficiency, so an odd count is broken. A negative one
    // would become a huge size in the cast below.
    if (v1.count % 2 != 0 || v1.count < 0) {
        stop(ui, kNoCalibration);
        return false;
    }
    const auto curve = EfficiencyCurve::fromPairs(
        std::span<const double>(v1.values.data(), static_cast<std::size_t>(v1.count)));
    if (!curve) {
        stop(ui, kNoCalibration);
        return false;
    }
    // Fills up a short vector 0 without touching values already counted: with count 1, values[0]
    // stays, values[1] becomes 1000 and values[2] becomes 3.
    if (in.signal && !in.signal->paramVectors.empty() && in.signal->paramVectors[0].count < 3) {
        ParamVector& v0 = in.signal->paramVectors[0];
        for (int i = std::max<int>(v0.count, 0); i < 2; ++i)
            v0.values[static_cast<std::size_t>(i)] = 1000.0;
        v0.values[2] = 3;
        v0.count = 3;
    }

    // Density in g/cm3. At 1 the exponent of the absorption correction below is zero; a denser
    // sample gets a negative exponent for a positive mu.
    const double rho = massGrams / volume;
    if (in.peaks) {
        for (const TPic& p : in.peaks->records()) {
            const double E = p.lineEnergy;
            const double N = p.netArea, r = p.countRate;
            // Lines without a yield, a window or a net area give no activity: no inf or NaN
            // reaches the results.
            if (!(E > 0) || !(p.lineYield > 0) || !(p.windowArea > 0) || !(N > 0) || !(r > 0))
                continue;
            const double mu = waterAttenuation(E);
            const double epsSample =
                mexp((1.0 - rho) * mu * double(kEffectiveThickness)) * curve->at(E);
            if (!(epsSample > 0) || !std::isfinite(epsSample)) continue;
            // The yield is in percent, hence the 100. With k = 1, 2 counts/s, a yield of 50 and an
            // efficiency of 0.04 this gives 2 * 100 / (50 * 0.04) = 100 Bq.
            const double A = k * r * 100.0 / (double(p.lineYield) * epsSample);
            // Weight of the line in its nuclide's mean: 100 net counts in a window of 400 give 25,
            // so a clean peak outweighs one on a high continuum.
            const double w = N * N / double(p.windowArea);
            const double b = bg ? backgroundRate(*bg, p) : 0.0;
            // N / r acts as the measuring time and turns the background rate into counts. N = 400,
            // r = 4, b = 1 and k = 1 give sqrt(400 + 100) / 400 = 0.056 before scaling.
            const double lineError = kUncertaintyScale * std::sqrt(N + k * N * b / r) / (k * N);
            if (!std::isfinite(A) || !std::isfinite(lineError)) continue;
            env.results.addLine(p.nuclideName(), w, w * A, A, lineError, 0.0);
        }
    }
    // Reached even if no peak qualified; the text then says there are no data, and the function
    // still returns true.
    ui.message(peakActivityText(env.results),
               "_______________________Результат вычислений________________________");
    return true;
}

}  // namespace zev
