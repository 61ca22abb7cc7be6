/*
 * Gets a point's median by gathering only its slopes inside a range, then using the kernel's
 * counts to decide whether selecting among those can stand for selecting among them all.
 */
#include "estimation/paths/middle_slope_range.h"

#include <cmath>

#include "estimation/order_statistics/exact_median.h"
#include "estimation/arithmetic/exact_slope_compare.h"
#include "estimation/kernels/kernel_choice.h"
#include "estimation/arithmetic/slope_arithmetic.h"

namespace kelvara {

double endAbove(double high) { return std::isinf(high) ? high : nextAbove(high); }

bool medianOfSlopesInside(const InsideSlopes& inside, std::int32_t count, double* slopes,
                          double* median) {
    const auto [lower, upper] = middleRanks(count);
    // With count 6 the middle ranks are 2 and 3: below 2 and kept 2 pass, kept 1 fails as 3 >= 3.
    if (lower < inside.below || upper >= inside.below + inside.kept) return false;
    *median = 0.0;
    // Slopes below the range take the first ranks, hence the shift; parity comes from count, not
    // kept.
    medianBySelection(slopes, inside.kept, lower - inside.below, count % 2 == 0, median);
    return true;
}

bool medianInMiddleRange(const double* window, const float* values, const SingleShift& shift,
                         std::int32_t n, std::int32_t j, const Bracket& range, double* slopes,
                         double* median) {
    SingleSlopeCountBounds bounds{};
    if (!singleSlopeCountBounds(range, shift, &bounds)) return false;
    const InsideSlopes inside =
        pointSlopesInsideSingle(window, values, n, j, range, endAbove(range.high), bounds, slopes);
    // n - 1, as a point has no slope to itself.
    return medianOfSlopesInside(inside, n - 1, slopes, median);
}

}  // namespace kelvara
