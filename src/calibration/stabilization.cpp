/*
 * Corrects a spectrum's energy scale for drift by finding the reference peak again and scaling the
 * calibration points with one factor. stabilize copies the calibration into workPoints, computes
 * the factor by one of two models, moves a further copy and checks it against the channel range.
 * Only a list that passes replaces workPoints and rebuilds the spectrum, so a negative result
 * leaves the spectrum's scale as it was. The calibration itself is read but not written.
 */
#include "calibration/stabilization.h"

#include <cmath>

#include "calibration/energy_calibration.h"
#include "peaks/peak_engine.h"
#include "platform/interaction.h"
#include "platform/numbers.h"
#include "platform/profile.h"
#include "spectrum/peak_list.h"
#include "spectrum/spectrum_record.h"

namespace zev {

namespace {

// Points at or below this energy (the origin) keep their channel.
constexpr float kFixedEnergy = 0.1f;

// Coefficients run from the constant term upwards: {0.01, 0.002} at x = 5 gives 0.01 + 0.01 =
// 0.02. A count of 0 gives 0, which means no correction from that group.
double polynomial(const std::array<double, Kal_qel::kMaxCoefficients>& c, int count, double x) {
    double sum = 0.0, xp = 1.0;
    for (int k = 0; k < count && k < Kal_qel::kMaxCoefficients; ++k) {
        sum += c[static_cast<std::size_t>(k)] * xp;
        xp *= x;
    }
    return sum;
}

bool insideSpectrum(const Repers& r, int channels) {
    for (int i = 0; i < r.count; ++i) {
        const float c = r.at(i).channel;
        // NaN would pass both range comparisons, hence the separate finiteness test. A channel
        // equal to the channel count is still accepted.
        if (!std::isfinite(c) || c < 0.0f || c > static_cast<float>(channels)) return false;
    }
    return true;
}

// Moves the points above the fixed energy (the callers only use increasing mappings).
template <class F>
void moveChannels(Repers& r, F&& f) {
    Repers moved = r;
    moved.clear();
    for (int i = 0; i < r.count; ++i) {
        Reper p = r.at(i);
        if (p.energy > kFixedEnergy)
            p.channel = static_cast<float>(f(static_cast<double>(p.channel)));
        moved.insertAfterEqual(p);
    }
    r = moved;
}

}  // namespace

// Searches into a local list, so the document's own peaks stay untouched. Just the last peak is
// tested: a reference followed by another peak in the list gives -1.
double findReferenceChannel(Frame_qel& spectrum, PeakEnv& peakEnv, const ReferenceZone& zone) {
    TPicList list;
    Pic_qel engine(spectrum, list, peakEnv);
    engine.search();
    if (list.empty()) return -1.0;
    const TPic& last = list.at(list.count() - 1);
    if (last.channel >= zone.kRepMin && last.channel <= zone.kRepMax &&
        last.countRate >= zone.sRepMin && last.countRate <= zone.sRepMax)
        return last.channel;
    return -1.0;
}

int stabilize(Kal_qel* kal, Frame_qel* s, double t, const StabilizationContext& ctx,
              Interaction& ui) {
    if (!kal) {
        ui.message("Ошибочный вызов функции! /this=0/", "Ошибка", Buttons::Ok, Icon::None);
        return kStabilizationError;
    }
    if (!s) {
        ui.message("Ошибочный вызов функции! /F=0/", "Ошибка", Buttons::Ok, Icon::None);
        return kStabilizationError;
    }
    // A zero live time would divide by zero, so the bare integral stands in for the rate. Only the
    // second model uses it.
    const double rate =
        s->liveTime != 0 ? static_cast<double>(s->integral) / s->liveTime : s->integral;
    // Nothing to correct counts as success, and the scale is not rebuilt.
    if (!kal->coefficientsLoaded || !kal->enabled) return kStabilized;
    const int n = s->channelCount;

    if (kal->model == 0) {
        kal->workPoints.copyRescaled(kal->calibrationPoints, n);
        const double k0 = kal->workPoints.upperChannel;
        const double t0 = kal->workPoints.reserveValue;
        const double k = findReferenceChannel(*s, ctx.peakEnv, ctx.zone);
        const double dt = t - t0;
        const double a = polynomial(kal->coeffA, kal->countA, dt);
        const double b = polynomial(kal->coeffB, kal->countB, dt);
        const double c = polynomial(kal->coeffC, kal->countC, dt);
        // The expected reference channel at this temperature. With k0 = 800 and a = 0.01 it is
        // 808; a peak found at 816.08 gives g = 1.01, and with b = c = 0 a point at 500 moves to
        // 505.
        const double ke = k0 * (1.0 + a);
        const double g = ke > 0.0 ? k / ke : 1.0;
        const double factor = (1.0 + b + c) * g;
        // A factor that is not positive would fold the scale over (no reference peak: K = -1).
        if (!(factor > 0.0) || !std::isfinite(factor)) return kChannelsOutside;
        Repers moved = kal->workPoints;
        moveChannels(moved, [&](double ch) { return ch * factor; });
        if (!insideSpectrum(moved, n)) return kChannelsOutside;
        kal->workPoints = moved;
        s->rebuild(kal->workPoints, 0);
        return kStabilized;
    }

    Profile ini = Profile::load(ctx.stabIni);
    const double a0 = textToNumber(ini.getString("TempStabil", "a0", "0.0"));
    const double a1 = textToNumber(ini.getString("TempStabil", "a1", "0.0"));
    const double a2 = textToNumber(ini.getString("TempStabil", "a2", "0.0"));
    const double a3 = textToNumber(ini.getString("TempStabil", "a3", "0.0"));
    // This only warns. A zero coefficient drops its term from f, and with both zero f is 1 and
    // temperature has no effect.
    if (a1 == 0.0 || a2 == 0.0)
        ui.message("Испорчен или отсутствует файл 'ZEV_STAB.INI' ", "Ошибка", Buttons::Ok,
                   Icon::None);
    kal->workPoints.pointChannels = kal->calibrationPoints.pointChannels;
    kal->workPoints.copyRescaled(kal->calibrationPoints, n);
    const double k0 = kal->workPoints.upperChannel;
    const double t0 = kal->workPoints.reserveValue;
    const double k = findReferenceChannel(*s, ctx.peakEnv, ctx.zone);
    // Written as a negated condition so that a NaN temperature is refused too; a missing peak, k =
    // -1, fails k > 0.
    if (!(t < 100.0 && k > 0.0 && k < n)) return kReferenceUnusable;
    auto f = [a1, a2](double x) { return 1.0 + a1 * x + a2 * x * x; };
    const double ft = f(t);
    // A reference at the origin or a temperature model that vanishes cannot scale anything.
    if (k0 - a0 == 0.0 || ft == 0.0) return kReferenceUnusable;
    // Distances are measured from a0, which stays fixed. With a0 = 10, k0 = 810, k = 818, a3 = 0
    // and t = t0 the factor is 808 / 800 = 1.01, so a point at 510 moves to 515 and the old
    // reference lands on 818.
    const double factor = (k - a0) * (1.0 + a3 * rate) / (k0 - a0) * f(t0) / ft;
    if (!std::isfinite(factor)) return kReferenceUnusable;
    if (!(factor > 0.0)) return kChannelsOutside;
    Repers moved = kal->workPoints;
    moveChannels(moved, [&](double ch) { return factor * (ch - a0) + a0; });
    if (!insideSpectrum(moved, n)) return kChannelsOutside;
    kal->workPoints = moved;
    // Records the present temperature and reference in the working copy only; the next call takes
    // t0 and k0 from the calibration again.
    kal->workPoints.reserveValue = static_cast<float>(t);
    kal->workPoints.upperChannel = static_cast<float>(k);
    s->rebuild(kal->workPoints, 0);
    return kStabilized;
}

}  // namespace zev
