/*
 * Turns window sums into activities, and these into rounded figures and the message text.
 * stripNatural() goes from thorium down to caesium, carrying along what each kind found adds to
 * the lower windows, and reportNatural() works from its unrounded result. Live times,
 * sensitivities and mass are divisors here and are not checked, so the caller must do that first.
 */
#include "activity/natural_activity.h"

#include <cmath>

#include "activity/activity_math.h"
#include "platform/numbers.h"

namespace zev {

NaturalStripping stripNatural(const std::array<double, kNaturalKinds>& S,
                              const std::array<double, kNaturalKinds>& B, double Ts, double Tb,
                              const std::array<double, 10>& c, double mdaFactor) {
    // Column of each kind in c: its own window first, then every lower window.
    static const int kOwn[kNaturalKinds] = {0, 4, 7, 9};
    NaturalStripping out;
    // Contributions of the higher kinds to each window, and their squared uncertainties.
    std::array<double, kNaturalKinds> contribution{}, contributionVar{};
    for (int k = 0; k < kNaturalKinds; ++k) {
        const double rate = S[k] / Ts - B[k] / Tb;
        const double own = c[kOwn[k]];
        // With S = 2000 and B = 500, both in 100 s, the thorium rate is 15 per second; c0 = 0.5
        // gives A = 30 Bq and sigma = sqrt(0.2 + 0.05) / 0.5 = 1 Bq. With c1 = 0.2 the radium
        // window then loses 6 per second and gains a variance of 0.04.
        out.A[k] = (rate - contribution[k]) / own;
        // The variance of a count is taken as the count itself, so S / Ts² and B / Tb² are the
        // variances of the two rates.
        out.sigma[k] = std::sqrt(S[k] / (Ts * Ts) + B[k] / (Tb * Tb) + contributionVar[k]) / own;
        // B / Tb / Ts is the variance of the background rate if it were counted for the Signal's
        // time Ts.
        out.MDA[k] = mdaFactor * std::sqrt(B[k] / Tb / Ts + contributionVar[k]) / own;
        out.stripped[k] = out.A[k] >= out.MDA[k];
        // A kind below its limit changes neither the rates nor the uncertainties of the lower
        // windows.
        if (!out.stripped[k]) continue;
        for (int lower = k + 1; lower < kNaturalKinds; ++lower) {
            // Potassium starts at 7, so its share in the caesium window is c[7 + 1], that is c8.
            const double share = c[kOwn[k] + (lower - k)];
            contribution[lower] += out.A[k] * share;
            const double u = out.sigma[k] * share;
            contributionVar[lower] += u * u;
        }
    }
    return out;
}

NaturalReport reportNatural(const NaturalStripping& s, double uncertaintyFactor, double massKg) {
    static const char* const kPresent[kNaturalKinds] = {
        "Активность Th232         A=%7.5g Бк  dA=± %-2.1f %% \n\r",
        "Активность Ra226         A=%7.5g Бк  dA=± %-2.1f %% \n\r",
        "Активность K40           A=%7.5g Бк  dA=± %-2.1f %% \n\r",
        "Активность Cs137         A=%7.5g Бк  dA=± %-2.1f %% \n\r",
    };
    static const char* const kBelow[kNaturalKinds] = {
        "Активность Th232         A=%7.5g Бк  (<МЗА=%4.2g Бк)\n\r",
        "Активность Ra226         A=%7.5g Бк  (<МЗА=%4.2g Бк)\n\r",
        "Активность K40           A=%7.5g Бк  (<МЗА=%4.2g Бк)\n\r",
        "Активность Cs137         A=%7.5g Бк  (<МЗА=%4.2g Бк)\n\r",
    };
    static const char* const kSpecific[kNaturalKinds] = {
        "Удельная активность   A=%7.5g Бк/кг    \n\n\r",
        "Удельная активность   A=%7.5g Бк/кг   \n\n\r",
        "Удельная активность   A=%7.5g Бк/кг  \n\n\r",
        "Удельная активность   A=%7.5g Бк/кг  \n\n\r",
    };
    static const double kWeights[kNaturalKinds] = {1.31, 1.0, 0.085, 0.0};

    NaturalReport r;
    std::array<double, kNaturalKinds> A{}, a{}, dA{};
    for (int k = 0; k < kNaturalKinds; ++k) {
        // An activity of zero or less has no meaningful relative error and would spoil the
        // division; sigma 1 at 30 Bq with a factor of 2 gives 6.7 %.
        dA[k] = s.A[k] <= 0 ? 0.0 : roundToStep(uncertaintyFactor * 100 * s.sigma[k] / s.A[k], 0.1);
        const double positive = s.A[k] < 0 ? 0.0 : s.A[k];
        // Taken from the unrounded activity, so that two roundings do not add up.
        a[k] = roundToStep(positive / massKg, 0.1);
        // Rounding can change the verdict: 1.96 Bq against an MDA of 1.98 is not stripped, yet it
        // becomes 2.0 and is reported as present.
        A[k] = roundToStep(positive, 0.1);
        // Stripping went by the unrounded activity; what is reported as present goes by the
        // rounded one, as the tables do.
        r.present[k] = A[k] >= s.MDA[k];
        // Specific activities of 10, 20 and 400 Bq/kg for thorium, radium and potassium give 13.1
        // + 20 + 34 = 67.1.
        r.AmAll += kWeights[k] * a[k];
        if (r.present[k]) r.AmPresent += kWeights[k] * a[k];
    }
    std::string blocks;
    for (int k = 0; k < kNaturalKinds; ++k) {
        // The two formats take different second numbers, the error or the MDA, so a format and its
        // arguments must change together.
        blocks += r.present[k] ? cformat(kPresent[k], A[k], dA[k])
                               : cformat(kBelow[k], A[k], roundToStep(s.MDA[k], 0.01));
        blocks += cformat(kSpecific[k], a[k]);
    }
    r.text = blocks + cformat(
                          " Удельная эффективная активность по ЕРН              Am=%6.2g Бк/кг  ( "
                          "%6.3g мкКи/кг )\n\r Удельная эффек-ная активность по ЕРН (в протокол) "
                          "Am=%6.2g Бк/кг  ( %6.3g мкКи/кг )\n\r",
                          roundToStep(r.AmAll, 0.1), roundToStep(r.AmAll / kBqPerMicroCurie, 0.01),
                          roundToStep(r.AmPresent, 0.1),
                          roundToStep(r.AmPresent / kBqPerMicroCurie, 0.01));

    NaturalResults& st = r.stored;
    st.sampleMass = massKg * 1000.0;
    st.mass = static_cast<float>(massKg);
    st.Am = static_cast<float>(r.AmAll);
    for (int k = 0; k < kNaturalKinds; ++k) {
        st.A[k] = static_cast<float>(A[k]);
        st.a[k] = static_cast<float>(a[k]);
        st.dA[k] = static_cast<float>(dA[k]);
        st.MDA[k] = s.MDA[k];
    }
    return r;
}

}  // namespace zev
