#ifndef KELVARA_ESTIMATION_LARGE_WINDOW_H
#define KELVARA_ESTIMATION_LARGE_WINDOW_H

#include <cstddef>
#include <cstdint>

#include "estimation/working_heap.h"

namespace kelvara {

// The repeated-median slope of a large window in O(n log n) expected time.
//
// Returns true with *slope set to exactly what repeatedMedianSlope defines
// (bit for bit the result of sorting every point's slopes), or false when
// this path cannot prove its result exact: then *slope is untouched and the
// caller computes the slope another way. False comes back for windows
// that windowSlopesAreComparable (exact_slope_compare.h) rejects (NaN,
// infinities, samples of 2^901 or more in magnitude or with set bits below
// 2^-900), a failed allocation and inputs where the search stalls (heavy
// ties of the point medians that no bound closes on). A middle that is a
// zero gets the sign the sort of the point medians gives it
// (counted_median_sort.h).
//
// window[0, n) is read only; slopes and pointMedians (n doubles each) are
// scratch. Takes one further block of largeWindowExtraBytes(n) bytes from
// heap and releases it before returning. Deterministic: no state, no clock, a fixed random
// sequence. Stack use is about 5 KiB.
// About 34 + 3 sizeof(void*) bytes a point.
std::size_t largeWindowExtraBytes(std::int32_t n);

bool largeWindowRepeatedMedian(const double* window, std::int32_t n,
                               double* slopes, double* pointMedians,
                               const Heap& heap, double* slope);

}  // namespace kelvara

#endif
