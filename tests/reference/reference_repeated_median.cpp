#include "reference_repeated_median.h"

#include "estimation/slope_arithmetic.h"
#include "estimation/sort.h"

namespace kelvara_reference {

double repeatedMedianSlope(const double* window, std::int32_t n,
                           double* slopes, double* pointMedians) {
    for (std::int32_t j = 0; j < n; ++j) {
        std::int32_t k = 0;
        for (std::int32_t l = 0; l < n; ++l) {
            if (l != j) slopes[k++] = kelvara::pairSlope(window[l], window[j], j, l);
        }
        kelvara::sortAscending(slopes, n - 1);
        pointMedians[j] = kelvara::medianOfSorted(slopes, n - 1);
    }
    kelvara::sortAscending(pointMedians, n);
    return kelvara::medianOfSorted(pointMedians, n);
}

}  // namespace kelvara_reference
