/*
 * Finds a median by selection rather than a full sort, after ruling out NaN, which has no rank.
 */
#include "estimation/timestamped/sample_median.h"

#include <limits>

#include "estimation/arithmetic/slope_arithmetic.h"
#include "estimation/order_statistics/selection.h"

namespace kelvara {

double sampleMedian(double* values, std::int32_t count) {
    if (count == 0 || containsNaN(values, count)) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    // Count 5 gives rank 2, the middle; count 4 gives rank 1, averaged with rank 2.
    const std::int32_t lowerRank = (count - 1) / 2;
    if (count % 2 == 1) {
        selectNth(values, count, lowerRank);
        return values[lowerRank];
    }
    const double upper = selectNthAndNext(values, count, lowerRank);
    return (values[lowerRank] + upper) / 2.0;
}

}  // namespace kelvara
