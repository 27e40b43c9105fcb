#include "spectrum/peak_list.h"

#include <cstdlib>

namespace zev {

bool TPicList::removeAt(int i) {
    if (i < 0 || i >= count()) return false;
    records_.erase(records_.begin() + i);
    return true;
}

int TPicList::indexContaining(int c) const {
    for (int i = 0; i < count(); ++i) {
        const TPic& r = at(i);
        if (r.leftChannel <= c && c <= r.rightChannel) return i;
    }
    return -1;
}

int TPicList::nearestByCentre(int c) const {
    // The scan itself names the record: looking it up again by window could miss it when two
    // records are ordered equal but cover different windows.
    int best = kNotFound;
    int bestDistance = 32000;
    for (int i = 0; i < count(); ++i) {
        const int d = std::abs(at(i).centre() - c);
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

void TPicList::removeNearestOrAll(int c) {
    if (c == 0) {
        records_.clear();
    } else {
        const int i = nearestByCentre(c);
        if (i != kNotFound) removeAt(i);
    }
    currentIndex = 0;
    leftMark = 0;
}

int TPicList::find(const TPic& key) const {
    int lo = 0;
    int hi = count() - 1;
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        const TPic& r = at(mid);
        if (r == key) return mid;
        if (r < key)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    if (lo == hi && lo >= 0 && at(lo) == key) return lo;
    return -1;
}

}  // namespace zev
