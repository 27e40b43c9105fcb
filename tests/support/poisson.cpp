/*
 * Counts how many uniforms can be multiplied before the product falls to exp(-mean); each draw
 * advances the generator, so the order of calls matters.
 */
#include "support/poisson.h"

#include <cmath>

namespace zev::test {

double PoissonSource::uniform() {
    // The top 53 bits over 2^53, so 0 is possible and 1 is not.
    return static_cast<double>(engine_() >> 11) * (1.0 / 9007199254740992.0);
}

int64_t PoissonSource::next(double mean) {
    int64_t k = 0;
    while (mean > 0.0) {
        // A mean of 45 runs as 20, 20 and 5; exp of a very large mean at once would underflow to
        // 0.
        const double chunk = mean > 20.0 ? 20.0 : mean;
        mean -= chunk;
        const double limit = std::exp(-chunk);
        double prod = uniform();
        while (prod > limit) {
            ++k;
            prod *= uniform();
        }
    }
    return k;
}

}  // namespace zev::test
