#include "estimation/repeated_median.h"

#include "estimation/bracketed_median.h"
#include "estimation/constant_window.h"
#include "estimation/exact_median.h"
#include "estimation/kernel_choice.h"
#include "estimation/large_window.h"
#include "estimation/window_class.h"

// The one place that chooses how a window's repeated median is found. Every
// path gives the bits of sorting each point's slopes and then the point
// medians with the library's sort:
//   - constant windows: linear time from the sort's fixed permutation
//     (constant_window.h);
//   - large windows whose differences are exact: counting slopes below
//     thresholds, O(n log n) expected (large_window.h);
//   - small windows without NaN slopes or huge samples: one lane per
//     point (lane_medians.h), a zero median per point by the exact path;
//   - larger windows without NaN slopes or huge samples: a sampled bracket
//     (bracketed_median.h);
//   - everything else, and whatever a faster path gives up on: every
//     point's exact median (exact_median.h), the sort run to the middle
//     where it decides.

namespace kelvara {
namespace {

// Windows of at least this many points try the large-window path first:
// about where it overtakes the bracketed path on a walk of prices.
constexpr std::int32_t kLargeWindowMinPoints = 700;

bool fitsLanes(const WindowClass& windowClass, std::int32_t n) {
    return windowClass.plainArithmetic && windowClass.noNaNSlope && n <= kLaneMaxPoints;
}

bool fitsBracket(const WindowClass& windowClass, std::int32_t n) {
    return windowClass.plainArithmetic && windowClass.noNaNSlope && n >= kBracketMinPoints;
}

static_assert(kBracketMinPoints == kLaneMaxPoints + 1,
              "every window without NaN slopes or huge samples has a fast path");

double everyPointRepeatedMedian(const double* window, std::int32_t n,
                                const WindowClass& windowClass, double* slopes,
                                double* pointMedians) {
    if (fitsLanes(windowClass, n)) {
        std::uint64_t zeroMedians =
            laneMedians(window, n, pointMedians);
        while (zeroMedians != 0) {
            const auto j = static_cast<std::int32_t>(__builtin_ctzll(zeroMedians));
            zeroMedians &= zeroMedians - 1;
            pointMedians[j] = pointMedian(window, n, j, windowClass, slopes);
        }
    } else {
        for (std::int32_t j = 0; j < n; ++j) {
            pointMedians[j] = pointMedian(window, n, j, windowClass, slopes);
        }
    }
    return medianAsSorted(pointMedians, n, slopes);
}

}  // namespace

double repeatedMedianSlope(const double* window, std::int32_t n,
                           double* slopes, double* pointMedians) {
    return repeatedMedianSlope(window, n, slopes, pointMedians, emptyHeap());
}

double repeatedMedianSlope(const double* window, std::int32_t n,
                           double* slopes, double* pointMedians,
                           const Heap& heap) {
    const WindowClass windowClass = classifyWindow(window, n);
    if (windowClass.constant) {
        return constantWindowRepeatedMedian(n, pointMedians, slopes);
    }
    double result = 0.0;
    if (n >= kLargeWindowMinPoints &&
        largeWindowRepeatedMedian(window, n, slopes, pointMedians, heap, &result)) {
        return result;
    }
    if (fitsBracket(windowClass, n) &&
        bracketedRepeatedMedian(window, n, windowClass, slopes, pointMedians,
                                &result)) {
        return result;
    }
    return everyPointRepeatedMedian(window, n, windowClass, slopes, pointMedians);
}

}  // namespace kelvara
