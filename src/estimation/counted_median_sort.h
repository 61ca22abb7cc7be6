#ifndef KELVARA_ESTIMATION_COUNTED_MEDIAN_SORT_H
#define KELVARA_ESTIMATION_COUNTED_MEDIAN_SORT_H

// The middle of a window's sorted point medians as the library's sort
// leaves it, signs of zeros included, without computing every point's
// median: for large windows whose middle is a zero, whose sign depends on
// where the sort moves every zero median.
//
// The sort of the point medians (in position order) is followed to the
// middle (sort_to_middle.h) over handles that stand for the points. It
// needs the medians' order, not their values: a partition compares every
// element of its range with one pivot value v, and two counting passes
// (slope_counting.h), at v and at the next threshold above it, tell for
// nearly every point whether its median is below, equal to or above v.
// Only the pivots' medians, those of points the counts leave open (an even
// count's two middles on either side of v) and those of small ranges are
// computed, by selection. The points that end at the middle indices then
// have their medians computed with the sort's own zero signs
// (exact_median.h). Where a pivot lies outside the thresholds' range, or
// its band is refused, the comparisons fall back to computed medians:
// slower, never wrong.

#include <cstddef>
#include <cstdint>

#include "estimation/slope_counting.h"

namespace kelvara {

// Bytes of memory that sortedMiddleOfCountedMedians needs for n points,
// a multiple of 8.
std::size_t countedMedianSortBytes(std::int32_t n);

// The repeated median of pass's window (n >= 3, accepted by
// windowSlopesAreComparable) as sorting the point medians would give it.
// noTinySlopes: no slope lies strictly between 0 and kMinSlopeThreshold in
// magnitude (then a threshold there tells zeros from positive medians).
// memory: countedMedianSortBytes(n) bytes, 8-byte aligned. Overwrites the
// pass's arrays.
double sortedMiddleOfCountedMedians(const CountingPass& pass, bool noTinySlopes,
                                    void* memory);

}  // namespace kelvara

#endif
