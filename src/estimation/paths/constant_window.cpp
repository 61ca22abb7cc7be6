/*
 * Gives the signed zero that sorting leaves as the repeated median when all samples are equal, by
 * tracking which original indices reach the middle rather than computing slopes.
 */
#include "estimation/paths/constant_window.h"

#include "estimation/arithmetic/slope_arithmetic.h"
#include "estimation/order_statistics/sort_middle.h"

namespace kelvara {

double constantWindowRepeatedMedian(std::int32_t n, double* pointMedians,
                                    double* scratch) {
    // For n = 5, count is 4 and the middle indices are 1 and 2; for n = 4 both are 1.
    const std::int32_t count = n - 1;
    const std::int32_t lower = (count - 1) / 2;
    const std::int32_t upper = count % 2 == 0 ? lower + 1 : lower;
    // One call serves every j, since the origins depend on count alone.
    const MiddleOrigins slopeOrigins =
        middleOriginsOfEqualValues(count, lower, upper, scratch);
    for (std::int32_t j = 0; j < n; ++j) {
        // Slope index i holds l = i for i < j and l = i + 1 after.
        const double lowerZero = slopeOrigins.lower < j ? 0.0 : -0.0;
        const double upperZero = slopeOrigins.upper < j ? 0.0 : -0.0;
        pointMedians[j] = count % 2 == 1 ? lowerZero : midpoint(upperZero, lowerZero);
    }
    const std::int32_t medianLower = (n - 1) / 2;
    const std::int32_t medianUpper = n % 2 == 0 ? medianLower + 1 : medianLower;
    // Zeros of either sign compare equal, so the point medians sort as equal values too.
    const MiddleOrigins medianOrigins =
        middleOriginsOfEqualValues(n, medianLower, medianUpper, scratch);
    const double lowerZero = pointMedians[medianOrigins.lower];
    if (n % 2 == 1) return lowerZero;
    return midpoint(pointMedians[medianOrigins.upper], lowerZero);
}

}  // namespace kelvara
