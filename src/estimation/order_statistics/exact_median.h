#ifndef KELVARA_ESTIMATION_EXACT_MEDIAN_H
#define KELVARA_ESTIMATION_EXACT_MEDIAN_H

// Medians with the bits that sorting and taking the middle would give, by
// the cheapest means that give them.
//
// Without NaN, selection finds the middle values; only their zeros' signs
// are the sort's. If every zero among the values has one sign, a zero in
// the middle has it too. Otherwise, and whenever a NaN is present, the sort
// itself runs, but only as far as the middle (sort_middle.h).
// "Lower" and "upper" are the middle indices (count - 1) / 2 and, for an
// even count, the one after it; a median of an even count is
// midpoint(upper, lower).

#include <cstdint>

#include "estimation/window_class.h"

namespace kelvara {

// A median found by selection in values[0, count), which holds no NaN and
// is rearranged: the values at index rank and, when evenTotal, rank + 1 of
// values sorted, combined as the sort's median would be. Returns false when
// that middle is a zero (both zeros, for an even total): its sign is the
// sort's to decide, and *median must not be used.
bool medianBySelection(double* values, std::int32_t count, std::int32_t rank,
                       bool evenTotal, double* median);

// Median of values[0, count), count >= 1, as sorting them in their present
// order would give, zeros' signs included. values is rearranged only where
// the sort must run; scratch has room for count doubles.
double medianAsSorted(double* values, std::int32_t count, double* scratch);

// The same for values that hold no NaN, unchecked.
double medianOfNaNFreeAsSorted(double* values, std::int32_t count, double* scratch);

// The repeated median of window[0, n) from its point medians, pointMedians
// [0, n) in order of j, whose zeros may have any sign: as sorting the
// medians with the sort's own zero signs would give. The middle is found by
// selection where it is no zero and no NaN is present; otherwise the sort
// of the values is followed to the middle, and only the one or two zeros it
// takes there get their sort's sign, from their points' slopes.
// pointMedians and slopes (n doubles) are overwritten.
double repeatedMedianOfPointMedians(const double* window, std::int32_t n,
                                    const WindowClass& windowClass,
                                    double* pointMedians, double* slopes);

// Median of point j's n - 1 slopes in order of l, as sorting them would
// give; slopes has room for n - 1 doubles and is overwritten.
double pointMedian(const double* window, std::int32_t n, std::int32_t j,
                   const WindowClass& windowClass, double* slopes);

// The same, except that a zero median's sign is unspecified: for callers
// that give up on a zero result anyway, where it spares running the sort.
double pointMedianValue(const double* window, std::int32_t n, std::int32_t j,
                        const WindowClass& windowClass, double* slopes);

}  // namespace kelvara

#endif
