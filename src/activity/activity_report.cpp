/*
 * Builds the text of the activity report as two fixed-width tables, one from the computation by
 * peaks and one for the natural radionuclides with Cs-137. Either is an empty string when its
 * results are absent, so the full report is their plain concatenation. Activities are held in Bq
 * and divided down for the microcurie columns.
 */
#include "activity/activity_report.h"

#include "activity/activity_results.h"
#include "activity/text_cells.h"
#include "platform/numbers.h"

namespace zev {

namespace {

const std::string kRule = std::string(91, '_') + "\n";
const char* const kHeader1 =
    " №:  |нуклид |          Активность,         |      Удельная активность,    | погрешность,\n";

}  // namespace

std::string peakActivityTable(const TNukList& list) {
    if (list.empty()) return {};
    std::string out = "\nОтчет по активности пробы:\n";
    out += kRule;
    out += kHeader1;
    out +=
        "     |       |       Бк    |       мкКи     |     Бк/кг    |    мкКи/кг    | активности, "
        "%\n";
    out += kRule;
    // The sample mass is in grams and m in kilograms: 500 g gives 0.5, so 100 Bq shows as 200
    // Bq/kg.
    const double m = list.sampleMass / 1000.0;
    int k = 0;
    for (const TNuklid& r : list.records()) {
        ++k;
        // A sample without mass has no specific activity; the cells show 0 rather than inf.
        const double specific = m > 0 ? r.activity / m : 0.0;
        const double specificMicroCurie = m > 0 ? r.activity / kBqPerMicroCurie / m : 0.0;
        out += "_";
        out += padLeft(cformat("%d", k), 2);
        out += "__|_";
        out += padLeft(r.name, 5);
        out += "_|__";
        out += cell(r.activity, 5, 8);
        out += "___|____";
        out += cell(r.activity / kBqPerMicroCurie, 4, 7);
        out += "_____|__";
        out += cell(specific, 5, 8);
        out += "____|____";
        out += cell(specificMicroCurie, 4, 7);
        out += "____|____";
        out += cell(r.error, 3, 6);
        out += "_____\n";
    }
    out += kRule;
    return out;
}

std::string naturalActivityTable(const TNukList& list) {
    const NaturalResults& n = list.natural;
    // The negated comparison also turns away a NaN mass.
    if (!(n.mass > 0)) return {};
    std::string out = "\nОтчет по активности естественных радионуклидов и CS-137:\n";
    // Beside a computation by peaks of another sample mass, the table says which mass it used.
    if (!list.empty() && list.sampleMass != n.sampleMass)
        out += "Масса пробы, кг:      " + formatG(n.sampleMass / 1000.0) + "\n";
    out += kRule;
    out += kHeader1;
    out +=
        "     |       |       Бк     |      мкКи     |     Бк/кг    |    мкКи/кг    | активности, "
        "%\n";
    out += kRule;

    // Adjacent literals join into one, so the first label is _1___|__Th___|. K is a letter shorter
    // and gets one more underscore, which keeps the columns aligned.
    static const char* const kLabels[kNaturalKinds] = {
        "_1_"
        "__|__Th"
        "___|",
        "_2_"
        "__|__Ra"
        "___|",
        "_3__"
        "_|__K"
        "____|",
        "_4_"
        "__|__Cs"
        "___|",
    };
    // Weights of the effective activity, in the order of the labels. Specific activities of 10 for
    // Th, 20 for Ra and 400 for K give 13.1 + 20 + 34 = 67.1 Bq/kg; Cs has its row but adds
    // nothing.
    static const double kWeights[kNaturalKinds] = {1.31, 1.0, 0.085, 0.0};
    double effective = 0;
    int belowMda = 0;
    for (int kind = 0; kind < kNaturalKinds; ++kind) {
        out += kLabels[kind];
        const double A = n.A[kind];
        // An activity equal to its MDA counts as measured. A kind below it gets marks instead of
        // numbers and is left out of the effective sum.
        if (A >= n.MDA[kind]) {
            const double a = n.a[kind];
            out += "___";
            out += cell(A, 5, 8);
            out += "___|____";
            out += cell(A / kBqPerMicroCurie, 4, 7);
            out += "____|___";
            out += cell(a, 5, 8);
            out += "___|____";
            out += cell(a / kBqPerMicroCurie, 4, 7);
            out += "____|____";
            out += cell(n.dA[kind], 3, 6);
            out += "_____\n";
            effective += kWeights[kind] * a;
        } else {
            out += "_<_МЗА_____";
            out += kind == kThorium
                       ? "___|_____< МЗА ____|______________|_______________|_______________\n"
                       : "___|_____<_МЗА ____|______________|_______________|_______________\n";
            ++belowMda;
        }
    }
    out += kRule;
    out += "Удельная эффективная активность :   ";
    // With Cs alone at or above its MDA the sum is 0 and is printed as a number, not as below the
    // MDA.
    if (belowMda == kNaturalKinds)
        out += "< МЗА (минимально-значимой активности)\n";
    else
        out += formatGeneral(effective, 4) + " Бк/кг\n";
    return out;
}

std::string activityReport(const TNukList& list) {
    return peakActivityTable(list) + naturalActivityTable(list);
}

}  // namespace zev
