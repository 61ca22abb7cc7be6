/*
 * Collects one point's slopes or intercepts against the other points at the front of scratch, then
 * takes the median of just that prefix.
 */
#include "estimation/timestamped/point_medians.h"

#include "estimation/timestamped/sample_median.h"

namespace kelvara {

double pointSlopeMedian(const double* x, const double* y, std::int32_t n,
                        std::int32_t j, double* scratch) {
    std::int32_t count = 0;
    for (std::int32_t l = 0; l < n; ++l) {
        const double run = x[j] - x[l];
        if (run != 0.0) scratch[count++] = (y[j] - y[l]) / run;
    }
    return sampleMedian(scratch, count);
}

double pointInterceptMedian(const double* x, const double* y, std::int32_t n,
                            std::int32_t j, double* scratch) {
    std::int32_t count = 0;
    for (std::int32_t l = 0; l < n; ++l) {
        const double run = x[j] - x[l];
        if (run != 0.0) {
            // For j = (1, 3) and l = (3, 7), cross is 7 * 1 - 3 * 3 = -2 and run is -2, giving
            // intercept 1.
            const double cross = y[l] * x[j] - y[j] * x[l];
            scratch[count++] = cross / run;
        }
    }
    return sampleMedian(scratch, count);
}

}  // namespace kelvara
