#include "estimation/sort.h"

namespace kelvara {
namespace {

// Ranges of at most this many elements go straight to insertion sort.
constexpr std::int32_t kInsertionSortMaxElements = 7;

// The smaller part is always continued, so the stack holds at most d ranges
// where 9 * 2^(d - 1) - 1 <= n: 28 for n = 2^31 - 1. 40 leaves ample room.
constexpr int kPendingStackCapacity = 40;

struct Range {
    std::int32_t low;
    std::int32_t high;
};

void swapEntries(double* entries, std::int32_t a, std::int32_t b) {
    const double kept = entries[a];
    entries[a] = entries[b];
    entries[b] = kept;
}

// Orders entries[low], entries[low + 1] (holding the middle element) and
// entries[high] by their median of three. Afterwards entries[high] <
// entries[low + 1] is false whatever the values, NaN included.
void orderMedianOfThree(double* entries, std::int32_t low, std::int32_t high) {
    const std::int32_t middle = low + (high - low) / 2;
    swapEntries(entries, middle, low + 1);
    if (entries[high] < entries[low]) swapEntries(entries, low, high);
    if (entries[high] < entries[low + 1]) swapEntries(entries, low + 1, high);
    if (entries[low + 1] < entries[low]) swapEntries(entries, low, low + 1);
}

// Insertion sort of the inclusive range [low, high]. An element moves down
// past every earlier element that is not <= it, so a NaN being placed lands
// at low and a NaN already in place is moved past.
void insertionSort(double* entries, std::int32_t low, std::int32_t high) {
    for (std::int32_t p = low + 1; p <= high; ++p) {
        const double v = entries[p];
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

// Partitions the inclusive range [low, high], at least 8 elements, around
// the median of three (first, middle, last).
Partition partition(double* entries, std::int32_t low, std::int32_t high) {
    orderMedianOfThree(entries, low, high);
    const double v = entries[low + 1];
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

}  // namespace

void sortAscending(double* entries, std::int32_t n) {
    Range pending[kPendingStackCapacity];
    int pendingCount = 0;
    std::int32_t low = 0;
    std::int32_t high = n - 1;
    for (;;) {
        if (high - low + 1 <= kInsertionSortMaxElements) {
            insertionSort(entries, low, high);
            if (pendingCount == 0) return;
            --pendingCount;
            low = pending[pendingCount].low;
            high = pending[pendingCount].high;
            continue;
        }
        const Partition parts = partition(entries, low, high);
        // Defer the larger part, continue with the smaller; on a tie the
        // right part is deferred.
        if (high - parts.rightStart + 1 >= parts.pivotAt - low) {
            pending[pendingCount++] = Range{parts.rightStart, high};
            high = parts.pivotAt - 1;
        } else {
            pending[pendingCount++] = Range{low, parts.pivotAt - 1};
            low = parts.rightStart;
        }
    }
}

}  // namespace kelvara
