#ifndef KELVARA_ESTIMATION_REPEATED_MEDIAN_H
#define KELVARA_ESTIMATION_REPEATED_MEDIAN_H

#include <cstdint>

#include "estimation/working_heap.h"

namespace kelvara {

// The one NaN the estimator returns: the default quiet NaN, sign clear, no
// payload (bits 0x7FF8000000000000).
constexpr double kResultNaN = __builtin_nan("");

// Repeated-median (Siegel) slope of window[0, n), n >= 2, in position order:
// window[p] lies at x = -p, so a positive slope means values rise towards
// window[0]. The result is the median over the points j of the median of
// j's n - 1 slopes (window[l] - window[j]) / (j - l), every median taken as
// the library's sort would place the values: bit for bit what sorting each
// point's slopes in order of l and then the point medians in order of j
// gives, signed zeros included. Where that gives a NaN, the result is
// kResultNaN, whatever NaN the arithmetic carried: which operand's NaN an
// SSE operation passes on depends on the order the compiler gives its
// operands, so no other NaN would be the same in every build.
// slopes and pointMedians are scratch arrays of n doubles each, overwritten.
// window is the caller's own copy: a few of its samples may be replaced
// while the call runs (extreme_proxies.h); on return it holds them again.
// Allocates nothing, keeps no state.
double repeatedMedianSlope(double* window, std::int32_t n,
                           double* slopes, double* pointMedians);

// The same result; large windows may take one further block from heap for
// the large-window path (released before returning; if it cannot be had,
// the result is computed without it).
double repeatedMedianSlope(double* window, std::int32_t n,
                           double* slopes, double* pointMedians,
                           const Heap& heap);

// The path that settled a window (repeated_median.cpp describes them).
enum class EstimatorPath {
    kShortWindow,
    kConstant,
    kLargeWindow,
    kLanes,
    kSingleLanes,
    kBracket,
    kEveryPoint,
    // A window with a few extreme samples, settled by one of the above
    // with proxies in their places.
    kExtremeProxies
};

struct PathResult {
    double slope;
    EstimatorPath path;
};

// repeatedMedianSlope with heap, and the path that gave the result.
PathResult repeatedMedianSlopeAndPath(double* window, std::int32_t n,
                                      double* slopes, double* pointMedians,
                                      const Heap& heap);

}  // namespace kelvara

#endif
