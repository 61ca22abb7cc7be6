#ifndef KELVARA_ESTIMATION_TIMESTAMPED_BRACKETED_SLOPE_H
#define KELVARA_ESTIMATION_TIMESTAMPED_BRACKETED_SLOPE_H

// The repeated-median slope of points (x, y) at any x (siegel_line.h),
// narrowed down by counting instead of computing every point's median.
//
// A bracket [lo, hi] for the result is drawn from the exact medians of a
// random sample of the points still open; counting every point's slopes
// below lo and up to hi (slope_counting.h) then settles which points'
// medians surely lie below lo or above hi, and only the rest stay open.
// When few are left, their medians are computed exactly, and the result is
// taken among them where the settled counts place it. A bracket that
// misses the result only costs a round: every step is exact, only the
// speed depends on the sample. About O(n^1.5) time for the samples' medians
// and O(n log n) a count, in O(n) memory.
//
// Returns false, *slope untouched, when the points are not countable (a
// sample beyond 2^400, say), a bracket is not countable, memory cannot be
// had from heap, a point has no partner, or the rounds run out; the caller
// then computes every point's median. A zero result may have either sign.

#include <cstdint>

#include "estimation/working_heap.h"

namespace kelvara {

bool bracketedSiegelSlope(const double* x, const double* y, std::int32_t n,
                          const Heap& heap, double* slope);

}  // namespace kelvara

#endif
