#ifndef KELVARA_ESTIMATION_TIMESTAMPED_SIEGEL_LINE_H
#define KELVARA_ESTIMATION_TIMESTAMPED_SIEGEL_LINE_H

// The repeated-median (Siegel) line of points (x[i], y[i]) at any x:
// timestamps, unsorted x, ties in x. The definitions are SciPy's
// siegelslopes, value for value:
//
//   slope      median over j of (median over the l with fl(x[j] - x[l]) != 0
//              of fl(fl(y[j] - y[l]) / fl(x[j] - x[l])))
//   intercept  'hierarchical': median over i of fl(y[i] - fl(slope * x[i]));
//              'separate': median over j of (median over the same l of
//              fl(fl(fl(y[l] * x[j]) - fl(y[j] * x[l])) / fl(x[j] - x[l])))
//   level      median over i of fl(y[i] - fl(slope * fl(x[i] - origin))):
//              the line's height at x = origin
//
// Every median is NumPy's: the middle value, or (lower + upper) / 2 of the
// two middle values, of all the values; NaN when any value is NaN or there
// are none. So a point that shares its x with every other point has a NaN
// median, and the slope is NaN (where SciPy reads an empty median it takes
// whatever that gives). Results are exact at every size: only the sign of
// a zero result is left open. Plain IEEE double arithmetic without
// contraction (the build's -ffp-contract=off).
//
// Work: the slope of at least kBracketedFromPoints points (finite, of
// magnitude at most 2^400 and multiples of 2^-400) is narrowed down by
// counting (bracketed_slope.h): about O(n^1.5) time, with O(n) memory from
// heap. Otherwise, and for the 'separate' intercept, O(n^2) time by
// selection, point by point, in O(n) memory. Every function
// reads x and y only and keeps no state; scratch has room for 2 * n
// doubles; n >= 1.

#include <cstdint>

#include "estimation/working_heap.h"

namespace kelvara {

enum class InterceptRule { hierarchical, separate };

struct SiegelLine {
    double slope;
    double intercept;
};

// Fewest points whose slope is narrowed down by counting.
constexpr std::int32_t kBracketedFromPoints = 1200;

// The slope and the intercept by rule.
SiegelLine siegelLine(const double* x, const double* y, std::int32_t n,
                      InterceptRule rule, double* scratch, const Heap& heap);

// The slope alone: the one place that chooses how.
double siegelSlope(const double* x, const double* y, std::int32_t n, double* scratch,
                   const Heap& heap);

// Median over i of fl(y[i] - fl(slope * x[i])): the 'hierarchical' intercept.
double hierarchicalIntercept(const double* x, const double* y, std::int32_t n,
                             double slope, double* scratch);

// Median over j of point j's intercept median: the 'separate' intercept.
double separateIntercept(const double* x, const double* y, std::int32_t n, double* scratch);

// Median over i of fl(y[i] - fl(slope * fl(x[i] - origin))).
double levelAt(const double* x, const double* y, std::int32_t n, double slope,
               double origin, double* scratch);

}  // namespace kelvara

#endif
