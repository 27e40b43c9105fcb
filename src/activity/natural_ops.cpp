/*
 * Calibrates the natural-radionuclide method from a standard sample and computes activities with
 * the result. The two meet in vector 2 of the Signal: calibrateNatural() fills the part of one
 * standard and copies the vectors into the spectra, and computeNaturalActivity() reads them from
 * the Signal, not from the program-wide set. Since it wants ten positive values, a calibration
 * begun from zeros needs a run for each of the four standards first. Both work through a chain of
 * checks, and each refusal ends the operation.
 */
#include "activity/natural_ops.h"

#include "activity/calibration_store.h"
#include "activity/dead_time_settings.h"
#include "platform/interaction.h"
#include "platform/numbers.h"
#include "platform/paths.h"
#include "spectrum/spectrum_record.h"

namespace zev {

namespace {

const char* const kWarning = "Предупреждение";
const char* const kNoBackgroundQuestion =
    "В окно 'Фон' не загружен файл фона.\nПроводить вычисления без вычитания фона ?";
const char* const kCalibrationQuestion =
    "Некоректная градуировка может привести\n к ухудшению характеристик прибора.\n Проводим "
    "градуировку ?";
const char* const kWriteQuestion = "Градуировка проведена. Записываем\n коэффициенты на диск ?";

// Shows the message and nothing more; the caller has to return by itself.
void stop(Interaction& ui, const std::string& text) {
    ui.message(text, kWarning, Buttons::Ok, Icon::Stop);
}

std::span<const int32_t> measured(const Frame_qel& s) {
    return s.measuredCounts;
}

}  // namespace

double spectrumWindowSum(const Frame_qel& s, const EnergyWindow& w, int lastChannel) {
    // The window is given in energy and converted with the spectrum's own scale, so spectra with
    // different energy calibrations are summed over the same energies.
    return fractionalWindowSum(s.displayCounts, s.energyToChannel(w.lo), s.energyToChannel(w.hi),
                               lastChannel);
}

double netWindowCounts(const Frame_qel& signal, const Frame_qel* background, const EnergyWindow& w,
                       int lastChannel) {
    double net = spectrumWindowSum(signal, w, lastChannel);
    // The background is scaled to the Signal's live time: 500 counts in 100 s against 800 in 400 s
    // leave 500 - 800 * 0.25 = 300. Without a usable background the gross sum is returned, which
    // also avoids dividing by zero.
    if (background && background->liveTime != 0)
        net -= spectrumWindowSum(*background, w, lastChannel) *
               (double(signal.liveTime) / double(background->liveTime));
    return net;
}

StandardKind standardKindFromButtons(bool caesium, bool potassium, bool radium, bool thorium) {
    // Later tests override earlier ones, so caesium outranks thorium, thorium outranks radium, and
    // radium outranks potassium.
    StandardKind k = StandardKind::None;
    if (potassium) k = StandardKind::Potassium;
    if (radium) k = StandardKind::Radium;
    if (thorium) k = StandardKind::Thorium;
    if (caesium) k = StandardKind::Caesium;
    return k;
}

// Returns true once the new sensitivities are in memory, whether or not the user lets them be
// written or the write succeeds. A refusal after the file has been read leaves the sensitivities
// of the spectra as they were, but the program-wide vectors have been loaded again by then.
bool calibrateNatural(ActivityEnv& env, const NaturalCalibrationInput& in) {
    Interaction& ui = env.ui;
    const Frame_qel* sf = in.signalFon;
    const double T = sf ? double(sf->liveTime) : 0.0;
    if (T == 0) {
        stop(ui, "В окне 'Сигнал-Фон' нет данных.\n  Вычисление активности невозможно! ");
        return false;
    }
    const DeadTimeSetting dt = calibrationDeadTime(env.paths.akprobIni);
    // The correction comes from the measured counts of the Signal-background spectrum, while the
    // window sums below use display counts.
    const double k = deadTimeFactor(totalCountRate(measured(*sf), T), dt.on, dt.coeffs);

    if (!in.background || in.background->liveTime == 0) {
        if (ui.message(kNoBackgroundQuestion, kWarning, Buttons::YesNo, Icon::Question) ==
            Answer::No)
            return false;
        // The flag is raised here but not lowered again by this function.
        if (in.backgroundMissing) *in.backgroundMissing = true;
    }
    if (ui.message(kCalibrationQuestion, kWarning, Buttons::YesNo, Icon::Question) == Answer::No)
        return false;

    // The new values are laid over what the file holds, so the other vectors and the parts of the
    // other standards carry over.
    loadParamVectorsFromFile(env.paths.akprobRep, env.calibration, &ui);
    // A file without the ten sensitivities gets them as zeros, laid out as a reset file has them.
    ParamVector work = naturalSensitivities(env.calibration);

    const double A = fieldValue(in.activityText);
    // Written as a negation so that a NaN is refused too.
    if (!(A > 0)) {
        stop(ui, "Для градуировки нужна ненулевая активность! ");
        return false;
    }
    const StandardKind kind = in.kind ? *in.kind : StandardKind::None;
    if (kind == StandardKind::None) {
        stop(ui, "Укажите стандартный образец для градуировки! ");
        return false;
    }
    if (!in.signal) return false;

    struct Plan {
        const char* reminder;
        int first;    // value index of the kind's own window
        int ownKind;  // its window
    };
    Plan plan{};
    switch (kind) {
        case StandardKind::Thorium:
            plan = {"В окне 'Сигнал' должен быть спектр стандартного  образца тория ", 0, kThorium};
            break;
        case StandardKind::Radium:
            plan = {"В окне 'Сигнал' должен быть спектр стандартного  образца радия", 4, kRadium};
            break;
        case StandardKind::Potassium:
            plan = {"В окне 'Сигнал' должен быть спектр стандартного образца калия", 7, kPotassium};
            break;
        default:
            plan = {"В окне 'Сигнал' должен быть спектр стандартного образца цезия", 9, kCaesium};
            break;
    }
    ui.message(plan.reminder, "Указание", Buttons::Ok, Icon::Exclamation);
    if (kind == StandardKind::Thorium && in.recomputeSignalFon) in.recomputeSignalFon(true);
    // A standard fills its own window and the lower ones: radium starts at value 4 and sets 4, 5
    // and 6 from windows 1 to 3. The higher windows get no value for it.
    for (int w = plan.ownKind; w < kNaturalKinds; ++w) {
        const double net =
            netWindowCounts(*in.signal, in.background, in.windows.windows[w], env.lastChannel);
        // Corrected net counts per second and per Bq: 3000 counts with k = 1, T = 100 s and A = 50
        // Bq give 0.6.
        work.values[static_cast<std::size_t>(plan.first + (w - plan.ownKind))] = k * net / (T * A);
    }

    // The choice is used up, so the next calibration needs a new one; the refusals above leave it
    // in place.
    if (in.kind) *in.kind = StandardKind::None;
    // Until this point the new values stood in a copy.
    env.calibration[2] = work;
    env.calibration[2].count = kNaturalSensitivities;
    // The whole set is assigned, so vector 0 with mass and volume is replaced in both spectra as
    // well.
    for (Frame_qel* s : {in.signal, in.signalFon})
        if (s) s->paramVectors = env.calibration;
    // Called after the assignment, so the recomputation finds the new vectors in the spectra.
    if (in.recomputeSignalFon) in.recomputeSignalFon(false);

    if (ui.message(kWriteQuestion, kWarning, Buttons::YesNo, Icon::Question) != Answer::No)
        writeCalibrationFile(env.paths.akprobRep, env.calibration, ui);
    return true;
}

// Nothing is stored until the last check, that of the mass, has passed; a refusal leaves the
// earlier results and the Signal's mass untouched.
std::optional<NaturalReport> computeNaturalActivity(ActivityEnv& env,
                                                    const NaturalActivityInput& in) {
    Interaction& ui = env.ui;
    const char* const kNoBackground =
        "В окно 'Фон' не загружен файл фона.\nВычисление активности невозможно.";
    if (in.backgroundMissing) {
        stop(ui, kNoBackground);
        return std::nullopt;
    }
    const Frame_qel* sig = in.signal;
    const double Ts = sig ? double(sig->liveTime) : 0.0;
    // A missing Signal counts as zero live time and stops here, which is why sig can be used
    // without a test below.
    if (Ts < 5) {
        stop(ui, "В окне 'Сигнал' нет данных.\n\rВычисление активности невозможно!");
        return std::nullopt;
    }
    if (sig->paramVectorCount() < 3 || sig->paramVectors[2].count < kNaturalSensitivities) {
        stop(ui,
             "В файле из окна Сигнал нет необходимых градуировочных\n\rкоэффициентов. "
             "Вычисление активности невозможно!");
        return std::nullopt;
    }
    std::array<double, 10> c{};
    for (int i = 0; i < 10; ++i) {
        c[i] = sig->paramVectors[2].values[static_cast<std::size_t>(i)];
        // Each kind is divided by its own sensitivity, so a zero from a reset or partly calibrated
        // vector must not get through.
        if (!(c[i] > 0)) {
            stop(ui,
                 "  Градуировочные коэффициенты\n\rнеправильные или отсутствуют.\n\r"
                 "Вычисление активности невозможно!");
            return std::nullopt;
        }
    }
    const ErnSettings settings = readErnSettings(env.paths.iniPath);
    std::array<double, kNaturalKinds> S{}, B{};
    for (int k = 0; k < kNaturalKinds; ++k)
        S[k] = spectrumWindowSum(*sig, settings.windows[k], env.lastChannel);
    const Frame_qel* bg = in.background;
    const double Tb = bg ? double(bg->liveTime) : 0.0;
    // A missing background counts as zero live time, so this test also protects the use of bg
    // below.
    if (Tb < 1) {
        stop(ui, kNoBackground);
        return std::nullopt;
    }
    for (int k = 0; k < kNaturalKinds; ++k)
        B[k] = spectrumWindowSum(*bg, settings.windows[k], env.lastChannel);

    const NaturalStripping strip = stripNatural(S, B, Ts, Tb, c, settings.sigma);
    const double m = fieldValue(in.massText);
    if (!(m > 0)) {
        stop(ui, "Масса должна быть ненулевой.\n\rВычисление активности невозможно!");
        return std::nullopt;
    }
    NaturalReport report = reportNatural(strip, settings.sigm, m);
    // The field is in kg and the spectrum keeps grams, hence the factor; naturalMassFieldText()
    // converts back.
    storeSampleMass(in.signal, m * 1000.0);
    env.results.natural = report.stored;
    ui.message(report.text, "______________________Результат вычислений______________________");
    return report;
}

// A stored mass of 1000 g gives "1.0000".
std::string naturalMassFieldText(const Frame_qel* signal) {
    return cformat("%6.4f", sampleParameters(signal).massGrams / 1000.0);
}

}  // namespace zev
