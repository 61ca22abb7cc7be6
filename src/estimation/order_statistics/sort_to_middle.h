#ifndef KELVARA_ESTIMATION_SORT_TO_MIDDLE_H
#define KELVARA_ESTIMATION_SORT_TO_MIDDLE_H

// The library's sort followed only through the ranges that hold the middle
// indices (sort_middle.h says why that leaves what the full sort leaves
// there), over any element type whose comparisons are those of the values
// it stands for.

#include <cstdint>

#include "estimation/order_statistics/sort_steps.h"

namespace kelvara {
namespace sort_to_middle {

struct Range {
    std::int32_t low;
    std::int32_t high;
};

// True when the inclusive range [low, high] holds lower or upper.
inline bool holdsTarget(Range range, std::int32_t lower, std::int32_t upper) {
    return (lower >= range.low && lower <= range.high) ||
           (upper >= range.low && upper <= range.high);
}

// Calls nothing before a partition: for elements that compare by value.
struct NoPreparation {
    template <typename T>
    void operator()(T* /*entries*/, Range /*range*/) const {}
};

// The sort's steps on the ranges of entries[0, n) that hold lower or upper;
// prepare(entries, range) runs before each partition of range, which it
// must leave as it is. At most one range waits at a time: only a partition
// that separates lower from upper leaves two ranges to follow, and each of
// them holds one index.
template <typename T, typename Prepare = NoPreparation>
void followSortToMiddle(T* entries, std::int32_t n, std::int32_t lower, std::int32_t upper,
                        Prepare prepare = Prepare()) {
    Range pending{0, -1};
    bool hasPending = false;
    Range current{0, n - 1};
    for (;;) {
        if (current.high - current.low + 1 <= sort_steps::kInsertionSortMaxElements) {
            sort_steps::insertionSort(entries, current.low, current.high);
            if (!hasPending) return;
            current = pending;
            hasPending = false;
            continue;
        }
        prepare(entries, current);
        const sort_steps::Partition parts =
            sort_steps::partition(entries, current.low, current.high);
        const Range left{current.low, parts.pivotAt - 1};
        const Range right{parts.rightStart, current.high};
        const bool followLeft = holdsTarget(left, lower, upper);
        const bool followRight = holdsTarget(right, lower, upper);
        if (followLeft && followRight) {
            pending = right;
            hasPending = true;
            current = left;
        } else if (followLeft || followRight) {
            current = followLeft ? left : right;
        } else if (hasPending) {
            current = pending;
            hasPending = false;
        } else {
            return;
        }
    }
}

}  // namespace sort_to_middle
}  // namespace kelvara

#endif
