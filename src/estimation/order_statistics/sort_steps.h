#ifndef KELVARA_ESTIMATION_SORT_STEPS_H
#define KELVARA_ESTIMATION_SORT_STEPS_H

// The steps of the library's quicksort, shared by the full sort
// (sort.cpp) and by the runs of it that follow only the ranges holding the
// middle (sort_middle.cpp). Both must take exactly these steps: where the
// sort puts values that compare equal (+0.0 and -0.0) and NaN is part of
// the library's results.
//
// The steps are templates over the element type so that the same steps can
// also follow where each element of an all-equal array goes (Tracked in
// sort_middle.cpp); for doubles they are the plain comparisons.
// Ranges are inclusive, [low, high], as the steps are stated.

#include <cstdint>

namespace kelvara {
namespace sort_steps {

// Ranges of at most this many elements go straight to insertion sort.
constexpr std::int32_t kInsertionSortMaxElements = 7;

template <typename T>
void swapEntries(T* entries, std::int32_t a, std::int32_t b) {
    const T kept = entries[a];
    entries[a] = entries[b];
    entries[b] = kept;
}

// Orders entries[low], entries[low + 1] (holding the middle element) and
// entries[high] by their median of three. Afterwards entries[high] <
// entries[low + 1] is false whatever the values, NaN included.
template <typename T>
void orderMedianOfThree(T* entries, std::int32_t low, std::int32_t high) {
    const std::int32_t middle = low + (high - low) / 2;
    swapEntries(entries, middle, low + 1);
    if (entries[high] < entries[low]) swapEntries(entries, low, high);
    if (entries[high] < entries[low + 1]) swapEntries(entries, low + 1, high);
    if (entries[low + 1] < entries[low]) swapEntries(entries, low, low + 1);
}

// Insertion sort of [low, high]. An element moves down past every earlier
// element that is not <= it, so a NaN being placed lands at low and a NaN
// already in place is moved past.
template <typename T>
void insertionSort(T* entries, std::int32_t low, std::int32_t high) {
    for (std::int32_t p = low + 1; p <= high; ++p) {
        const T v = entries[p];
        std::int32_t q = p - 1;
        while (q >= low && !(entries[q] <= v)) {
            entries[q + 1] = entries[q];
            --q;
        }
        entries[q + 1] = v;
    }
}

// Result of partition: the pivot sits at pivotAt, the left part is
// [low, pivotAt - 1] and the right part [rightStart, high]; an element left
// between them compares equal to the pivot or is NaN.
struct Partition {
    std::int32_t pivotAt;
    std::int32_t rightStart;
};

// Partitions [low, high], at least 8 elements, around the median of three
// (first, middle, last).
template <typename T>
Partition partition(T* entries, std::int32_t low, std::int32_t high) {
    orderMedianOfThree(entries, low, high);
    const T v = entries[low + 1];
    std::int32_t i = low + 1;
    std::int32_t j = high;
    for (;;) {
        // No bounds test: entries[high] < v is false and never moves, and
        // the pivot at low + 1 stops the downward scan (v > v is false).
        do ++i; while (entries[i] < v);
        do --j; while (entries[j] > v);
        if (j < i) break;
        swapEntries(entries, i, j);
    }
    entries[low + 1] = entries[j];
    entries[j] = v;
    return Partition{j, i};
}

}  // namespace sort_steps
}  // namespace kelvara

#endif
