/*
 * Builds one result per nuclide from its lines, as a weighted mean activity with a relative
 * uncertainty, both brought up to date on each added line so that a record can be read at any
 * moment. Adding shortens a name before comparing it, so names with the same first 25 characters
 * share a record, while find() compares its text as given.
 */
#include "activity/activity_results.h"

#include <cmath>

namespace zev {

std::string nuklidName(std::string_view name) {
    std::size_t chars = 0, i = 0;
    while (i < name.size() && chars < kNuklidNameBytes - 1) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        std::size_t len = c < 0x80           ? 1
                          : (c >> 5) == 0x6  ? 2
                          : (c >> 4) == 0xE  ? 3
                          : (c >> 3) == 0x1E ? 4
                                             : 1;
        // A character whose bytes run past the end is dropped whole.
        if (i + len > name.size()) break;
        i += len;
        ++chars;
    }
    return std::string(name.substr(0, i));
}

const TNuklid* TNukList::find(std::string_view name) const {
    for (const auto& r : records_)
        if (r.name == name) return &r;
    return nullptr;
}

void TNukList::addLine(std::string_view rawName, double w, double wA, double A, double lineError,
                       double extra) {
    const std::string name = nuklidName(rawName);
    TNuklid* rec = nullptr;
    for (auto& r : records_)
        if (r.name == name) rec = &r;
    if (!rec) {
        records_.push_back(TNuklid{});
        rec = &records_.back();
        rec->name = name;
        rec->extra = extra;
    }
    rec->sumWeight += w;
    rec->sumWeightedActivity += wA;
    rec->lineActivities.push_back(A);
    rec->lineWeights.push_back(w);
    rec->lastLineError = lineError;

    rec->activity = rec->sumWeight != 0 ? rec->sumWeightedActivity / rec->sumWeight : 0.0;
    const int n = rec->lineCount();
    if (n >= 2) {
        double s = 0;
        for (int i = 0; i < n; ++i) {
            const double d = (rec->activity - rec->lineActivities[i]) * rec->lineWeights[i];
            s += d * d;
        }
        // Weights of 1 with activities 10 and 14 give mean 12, s = 8, variance 8 / 1 / 4 = 2 and
        // an error of 206.6 * 1.414 / 12, about 24.3 %.
        const double variance = s / (n - 1) / (rec->sumWeight * rec->sumWeight);
        rec->error =
            rec->activity != 0 ? kUncertaintyScale * std::sqrt(variance) / rec->activity : 0.0;
    } else {
        // A single line has no scatter to measure, so its own error stands.
        rec->error = rec->lastLineError;
    }
}

}  // namespace zev
