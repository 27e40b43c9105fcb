#include "activity/activity_env.h"

#include <cmath>

#include "platform/numbers.h"
#include "spectrum/spectrum_record.h"

namespace zev {

SampleParameters sampleParameters(const Frame_qel* s) {
    SampleParameters p;
    if (s && s->paramVectorCount() > 1 && s->paramVectors[0].count > 1) {
        p.massGrams = s->paramVectors[0].values[0];
        p.volume = s->paramVectors[0].values[1];
    }
    return p;
}

void storeSampleParameters(Frame_qel* s, double massGrams, double volume) {
    if (!s || s->paramVectorCount() <= 1) return;
    ParamVector& v0 = s->paramVectors[0];
    if (v0.count < 2) v0.count = 2;
    v0.values[0] = massGrams;
    v0.values[1] = volume;
}

void storeSampleMass(Frame_qel* s, double massGrams) {
    if (!s || s->paramVectorCount() <= 1) return;
    ParamVector& v0 = s->paramVectors[0];
    if (v0.count < 2) {
        v0.values[1] = 1000.0;
        v0.count = 2;
    }
    v0.values[0] = massGrams;
}

double fieldValue(const std::string& text) {
    // A typed number beyond the range of a double counts as no number: stored in a spectrum's
    // vectors it would make the spectrum file unreadable.
    const double v = textToNumber(text);
    return std::isfinite(v) ? v : 0.0;
}

}  // namespace zev
