#include "estimation/sort_middle.h"

#include <new>

#include "estimation/sort_steps.h"

namespace kelvara {
namespace {

// An element of an array whose values all compare equal, known by where it
// started. The comparisons are those of equal doubles.
struct EqualValue {
    std::int32_t origin;
};
bool operator<(EqualValue /*a*/, EqualValue /*b*/) { return false; }
bool operator>(EqualValue /*a*/, EqualValue /*b*/) { return false; }
bool operator<=(EqualValue /*a*/, EqualValue /*b*/) { return true; }

struct Range {
    std::int32_t low;
    std::int32_t high;
};

// True when the inclusive range [low, high] holds lower or upper.
bool holdsTarget(Range range, std::int32_t lower, std::int32_t upper) {
    return (lower >= range.low && lower <= range.high) ||
           (upper >= range.low && upper <= range.high);
}

// The sort's steps on the ranges of entries[0, n) that hold lower or upper.
// At most one range waits at a time: only a partition that separates lower
// from upper leaves two ranges to follow, and each of them holds one index.
template <typename T>
void followSortToMiddle(T* entries, std::int32_t n, std::int32_t lower,
                        std::int32_t upper) {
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

}  // namespace

void sortMiddle(double* entries, std::int32_t n, std::int32_t lower,
                std::int32_t upper) {
    followSortToMiddle(entries, n, lower, upper);
}

MiddleOrigins middleOriginsOfEqualValues(std::int32_t count, std::int32_t lower,
                                         std::int32_t upper,
                                         double* scratch) {
    // The elements live in the scratch block's storage, half a double each.
    static_assert(sizeof(EqualValue) <= sizeof(double),
                  "scratch must hold one EqualValue per double");
    auto* values = static_cast<EqualValue*>(static_cast<void*>(scratch));
    for (std::int32_t i = 0; i < count; ++i) new (values + i) EqualValue{i};
    followSortToMiddle(values, count, lower, upper);
    return MiddleOrigins{values[lower].origin, values[upper].origin};
}

}  // namespace kelvara
