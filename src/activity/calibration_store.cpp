/*
 * Creates default calibration vectors, fills up incomplete ones and writes the set to disk. The
 * functions keep no state of their own and work on the vectors passed in. Adding vectors can move
 * the existing ones, so take references after ensureVectors(), not before.
 */
#include "activity/calibration_store.h"

#include <algorithm>

#include "platform/atomic_file.h"
#include "platform/interaction.h"

namespace zev {

namespace {

ParamVector makeVector(std::initializer_list<double> values) {
    ParamVector v;
    for (double x : values)
        v.values[static_cast<std::size_t>(v.count++)] = x;
    return v;
}

// Vector 0 comes without a degree here, unlike in the reset set, which adds 3.
ParamVector defaultVector(int index) {
    switch (index) {
        case 0:
            return makeVector({1000.0, 1000.0});
        case 1:
            return makeVector({0.0, 0.0});
        case 2: {
            ParamVector v;
            v.count = kNaturalSensitivities;
            return v;
        }
        default:
            return makeVector({0.0});
    }
}

}  // namespace

ParamVectors resetCalibration() {
    ParamVectors v;
    v.push_back(makeVector({1000.0, 1000.0, double(kDefaultPolynomialDegree)}));
    v.push_back(defaultVector(1));
    v.push_back(defaultVector(2));
    return v;
}

void ensureVectors(ParamVectors& v, int count) {
    count = std::min(count, kMaxParamVectors);
    // The current size is the index of the next vector, so one vector and a count of 3 yield
    // defaults 1 and 2.
    while (static_cast<int>(v.size()) < count)
        v.push_back(defaultVector(static_cast<int>(v.size())));
}

ParamVector& naturalSensitivities(ParamVectors& v) {
    ensureVectors(v, 3);
    ParamVector& s = v[2];
    // Slots beyond the count may hold old numbers, so they are zeroed before the count is raised
    // over them; a negative count starts at 0.
    for (int i = std::max<int>(s.count, 0); i < kNaturalSensitivities; ++i)
        s.values[static_cast<std::size_t>(i)] = 0.0;
    s.count = std::max<int16_t>(s.count, kNaturalSensitivities);
    return s;
}

bool writeCalibrationFile(const std::filesystem::path& rep, const ParamVectors& v,
                          Interaction& ui) {
    if (writeFileAtomic(rep, formatParamVectors(v))) return true;
    ui.message("Невозможно записать файл " + rep.string(), "ZEV", Buttons::Ok, Icon::Exclamation);
    return false;
}

}  // namespace zev
