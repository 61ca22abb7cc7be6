#ifndef KELVARA_ESTIMATION_SORT_H
#define KELVARA_ESTIMATION_SORT_H

#include <cstdint>

namespace kelvara {

// Sorts entries[0, n) ascending in place with the library's quicksort:
// median-of-three pivot, insertion sort for ranges of at most
// kInsertionSortMaxElements, pending ranges on a fixed stack local to the
// call (so sorts are reentrant and may run on several threads at once).
// Without NaN the result is ascending; the exact placement of values that
// compare equal (+0.0 and -0.0) and of NaN follows from the documented steps
// and is part of the library's results. Allocates nothing, never fails.
// n <= 1 reads and writes nothing.
void sortAscending(double* entries, std::int32_t n);

// Ranges of at most this many elements go straight to insertion sort.
constexpr std::int32_t kInsertionSortMaxElements = 7;

// The sort's steps, for selection to share. Ranges are inclusive.

// Insertion sort of [low, high]. An element moves down past every earlier
// element that is not <= it, so a NaN being placed lands at low and a NaN
// already in place is moved past.
void insertionSort(double* entries, std::int32_t low, std::int32_t high);

// Result of partition: the pivot sits at pivotAt, the left part is
// [low, pivotAt - 1] and the right part [rightStart, high]; an element left
// between them compares equal to the pivot or is NaN. Without NaN, no left
// element is greater than the pivot and no right element smaller.
struct Partition {
    std::int32_t pivotAt;
    std::int32_t rightStart;
};

// Partitions [low, high], at least 8 elements, around their median of three
// (first, middle, last).
Partition partition(double* entries, std::int32_t low, std::int32_t high);

}  // namespace kelvara

#endif
