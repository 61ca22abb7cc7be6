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
// (exact_slope_counting.h), at v and at the next threshold above it, tell for
// nearly every point whether its median is below, equal to or above v.
// What the caller knows already (the medians it computed, which points lie
// below or above its bounds) decides many comparisons without either. Only
// the pivots' medians, those of points the counts leave open (an even
// count's two middles on either side of v), and those of ranges with too
// few undecided points to pay for two passes are computed, by selection. The points that end at the middle indices then
// have their medians computed with the sort's own zero signs
// (exact_median.h). Where a pivot lies outside the thresholds' range, or
// its band is refused, the comparisons fall back to computed medians:
// slower, never wrong.

#include <cstddef>
#include <cstdint>

#include "estimation/arithmetic/exact_slope_counting.h"

namespace kelvara {

// What is known of the point medians before the sort: seeds[p] says
// whether point p's median lies below low, at or above high, or neither;
// where known[p] is set, values[p] is its median (a zero's sign aside).
enum : unsigned char { kSeedOpen = 0, kSeedBelowLow = 1, kSeedAtOrAboveHigh = 2 };

struct MedianSeeds {
    double low;
    double high;
    unsigned char* seeds;  // n each
    double* values;
    unsigned char* known;
};

// Bytes of memory that the sort over counted medians needs for n points,
// a multiple of 8.
std::size_t countedMedianSortBytes(std::int32_t n);

// The seeds in memory (countedMedianSortBytes(n) bytes, 8-byte aligned),
// every point open and unknown, for the caller to fill in.
MedianSeeds seedsIn(void* memory, std::int32_t n, double low, double high);

// The repeated median of pass's window (n >= 3, accepted by
// windowSlopesAreComparable) as sorting the point medians would give it,
// with seeds = seedsIn(memory, ...) as the caller filled them in.
// noTinySlopes: no slope lies strictly between 0 and kMinSlopeThreshold in
// magnitude (then a threshold there tells zeros from positive medians).
// Overwrites the pass's arrays and memory.
double sortedMiddleOfCountedMedians(const CountingPass& pass, bool noTinySlopes,
                                    const MedianSeeds& seeds, void* memory);

}  // namespace kelvara

#endif
