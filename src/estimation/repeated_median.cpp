#include "estimation/repeated_median.h"

#include <cmath>

#include "estimation/paths/bracketed_median.h"
#include "estimation/paths/constant_window.h"
#include "estimation/paths/extreme_proxies.h"
#include "estimation/order_statistics/exact_median.h"
#include "estimation/kernels/kernel_choice.h"
#include "estimation/paths/large_window.h"
#include "estimation/paths/short_window.h"
#include "estimation/paths/single_lane_bracket.h"
#include "estimation/paths/single_lane_limits.h"
#include "estimation/window_class.h"

// The one place that chooses how a window's repeated median is found. Every
// path gives the bits of sorting each point's slopes and then the point
// medians with the library's sort:
//   - windows of up to 8 points: the short sorts run in lanes, NaN and
//     infinities included (short_window.h);
//   - constant windows: linear time from the sort's fixed permutation
//     (constant_window.h);
//   - windows from kLargeWindowMinPoints of finite samples below 2^901:
//     counting slopes below thresholds, O(n log n) expected
//     (large_window.h);
//   - windows without NaN slopes or huge samples from
//     singleLaneMinPoints() to singleLaneMaxPoints() of the chosen kernel
//     set (37 to 100 points with SSE2 and AVX, 49 to 128 with AVX-512;
//     kernel_choice.cpp): a bracket from every point's middle float
//     quotients (single_lane_bracket.h), every point's median from them
//     where that bracket holds zero, except often-flat windows that the
//     lanes take; where it gives up, the paths below;
//   - such windows from kBracketMinPoints: a sampled bracket
//     (bracketed_median.h), and from
//     kLargeWindowFallbackMinPoints the large-window path where the bracket
//     gives up;
//   - such windows up to kLaneMaxPoints: all point medians one lane per
//     point (lane_medians.h);
//   - windows with a few infinite or huge samples and no NaN: one of the
//     paths above with the extremes replaced by proxies, where the
//     proxied window's result is provably the window's
//     (extreme_proxies.h);
//   - everything else, and whatever a faster path gives up on: every
//     point's median (exact_median.h), the sort run to the middle where it
//     decides; a zero median's sign is worked out only where the sort of
//     the medians takes that zero to the middle.

namespace kelvara {
namespace {

// Windows of at least this many points try the large-window path first:
// about where it overtakes the bracketed path on a walk of prices.
constexpr std::int32_t kLargeWindowMinPoints = 450;
// Smaller windows down to this size try it where the bracket gives up (a
// zero or missed middle): from about here it beats every point's median on
// windows of tied prices.
constexpr std::int32_t kLargeWindowFallbackMinPoints = 256;

bool fitsLanes(const WindowClass& windowClass, std::int32_t n) {
    return windowClass.plainArithmetic && windowClass.noNaNSlope && n <= kLaneMaxPoints;
}

bool fitsSingleLanes(const WindowClass& windowClass, std::int32_t n) {
    return windowClass.plainArithmetic && windowClass.noNaNSlope && n >= singleLaneMinPoints() &&
           n <= singleLaneMaxPoints();
}

bool fitsBracket(const WindowClass& windowClass, std::int32_t n) {
    return windowClass.plainArithmetic && windowClass.noNaNSlope && n >= kBracketMinPoints &&
           n <= kBracketMaxPoints;
}

static_assert(kBracketMinPoints <= kLaneMaxPoints + 1,
              "every window without NaN slopes or huge samples has a fast path");

double everyPointRepeatedMedian(const double* window, std::int32_t n,
                                const WindowClass& windowClass, double* slopes,
                                double* pointMedians) {
    // Zero medians' signs are worked out only for the zeros the final sort
    // takes to the middle, unless the lanes gave every sign. An infinite
    // sample can make a point median a NaN (the midpoint of -infinity and
    // +infinity).
    if (fitsLanes(windowClass, n)) {
        if (!laneMedians(window, n, pointMedians).any()) {
            return windowClass.finiteSamples ? medianOfNaNFreeAsSorted(pointMedians, n, slopes)
                                             : medianAsSorted(pointMedians, n, slopes);
        }
    } else {
        for (std::int32_t j = 0; j < n; ++j) {
            pointMedians[j] = pointMedianValue(window, n, j, windowClass, slopes);
        }
    }
    return repeatedMedianOfPointMedians(window, n, windowClass, pointMedians, slopes);
}

// The paths for a classified window that is not constant, from the large
// window's on, any NaN as the arithmetic left it.
PathResult settledByClassPaths(const double* window, std::int32_t n,
                               const WindowClass& windowClass, double* slopes,
                               double* pointMedians, const Heap& heap) {
    double result = 0.0;
    if (n >= kLargeWindowMinPoints &&
        largeWindowRepeatedMedian(window, n, slopes, pointMedians, heap, &result)) {
        return {result, EstimatorPath::kLargeWindow};
    }
    // Often-flat windows are left to the lanes where those follow.
    if (fitsSingleLanes(windowClass, n) && !(fitsLanes(windowClass, n) && oftenFlat(window, n)) &&
        singleLaneRepeatedMedian(window, n, windowClass, slopes, pointMedians, &result)) {
        return {result, EstimatorPath::kSingleLanes};
    }
    if (fitsBracket(windowClass, n) &&
        bracketedRepeatedMedian(window, n, windowClass, slopes, pointMedians,
                                &result)) {
        return {result, EstimatorPath::kBracket};
    }
    if (n >= kLargeWindowFallbackMinPoints && n < kLargeWindowMinPoints &&
        largeWindowRepeatedMedian(window, n, slopes, pointMedians, heap, &result)) {
        return {result, EstimatorPath::kLargeWindow};
    }
    return {everyPointRepeatedMedian(window, n, windowClass, slopes, pointMedians),
            fitsLanes(windowClass, n) ? EstimatorPath::kLanes : EstimatorPath::kEveryPoint};
}

// Windows that the fast paths leave to every point's median, or, from the
// large-window path's sizes, to the bracketed path: those with a huge
// sample, equal infinities (NaN slopes) or any infinity, but no NaN.
bool leftByFastPaths(const WindowClass& windowClass, std::int32_t n) {
    if (windowClass.nanSample) return false;
    return !windowClass.plainArithmetic || !windowClass.noNaNSlope ||
           (!windowClass.finiteSamples && n >= kLargeWindowFallbackMinPoints);
}

// The result of a window whose extremes proxies have taken: finite samples
// below 2^1021, not all equal.
double proxiedWindowSlope(const double* proxied, std::int32_t n, double* slopes,
                          double* pointMedians, const Heap& heap) {
    double result = 0.0;
    if (n <= kShortWindowMaxPoints &&
        shortWindowRepeatedMedian(proxied, n, slopes, pointMedians, &result)) {
        return result;
    }
    return settledByClassPaths(proxied, n, kProxiedWindowClass, slopes, pointMedians, heap)
        .slope;
}

// The window's result through the paths above with its extremes replaced by
// proxies, where the proxies' checks hold (extreme_proxies.h); false
// otherwise. window holds its own samples again on return.
bool extremeProxiesRepeatedMedian(double* window, std::int32_t n,
                                  const WindowClass& windowClass, double* slopes,
                                  double* pointMedians, const Heap& heap, double* result) {
    ExtremeProxies proxies{};
    if (!planExtremeProxies(window, n, windowClass, slopes, &proxies)) return false;
    placeProxies(window, proxies);
    bool holds = proxyMediansAgree(window, n, proxies, slopes);
    if (holds) {
        *result = proxiedWindowSlope(window, n, slopes, pointMedians, heap);
        holds = *result != 0.0 && !std::isnan(*result);
    }
    restoreExtremes(window, proxies);
    return holds;
}

// The result of the first path that settles the window, any NaN as the
// arithmetic left it.
PathResult settledByPath(double* window, std::int32_t n, double* slopes,
                         double* pointMedians, const Heap& heap) {
    double result = 0.0;
    if (n <= kShortWindowMaxPoints &&
        shortWindowRepeatedMedian(window, n, slopes, pointMedians, &result)) {
        return {result, EstimatorPath::kShortWindow};
    }
    const WindowClass windowClass = classifyWindow(window, n);
    if (windowClass.constant) {
        return {constantWindowRepeatedMedian(n, pointMedians, slopes), EstimatorPath::kConstant};
    }
    if (leftByFastPaths(windowClass, n) &&
        extremeProxiesRepeatedMedian(window, n, windowClass, slopes, pointMedians, heap,
                                     &result)) {
        return {result, EstimatorPath::kExtremeProxies};
    }
    return settledByClassPaths(window, n, windowClass, slopes, pointMedians, heap);
}

}  // namespace

PathResult repeatedMedianSlopeAndPath(double* window, std::int32_t n,
                                      double* slopes, double* pointMedians,
                                      const Heap& heap) {
    PathResult settled = settledByPath(window, n, slopes, pointMedians, heap);
    if (std::isnan(settled.slope)) settled.slope = kResultNaN;
    return settled;
}

double repeatedMedianSlope(double* window, std::int32_t n,
                           double* slopes, double* pointMedians) {
    return repeatedMedianSlope(window, n, slopes, pointMedians, emptyHeap());
}

double repeatedMedianSlope(double* window, std::int32_t n,
                           double* slopes, double* pointMedians,
                           const Heap& heap) {
    return repeatedMedianSlopeAndPath(window, n, slopes, pointMedians, heap).slope;
}

}  // namespace kelvara
