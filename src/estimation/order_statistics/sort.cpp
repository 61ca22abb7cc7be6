#include "estimation/order_statistics/sort.h"

#include "estimation/order_statistics/sort_steps.h"

namespace kelvara {
namespace {

// The smaller part is always continued, so the stack holds at most d ranges
// where 9 * 2^(d - 1) - 1 <= n: 28 for n = 2^31 - 1. 40 leaves ample room.
constexpr int kPendingStackCapacity = 40;

struct Range {
    std::int32_t low;
    std::int32_t high;
};

}  // namespace

void sortAscending(double* entries, std::int32_t n) {
    Range pending[kPendingStackCapacity];
    int pendingCount = 0;
    std::int32_t low = 0;
    std::int32_t high = n - 1;
    for (;;) {
        if (high - low + 1 <= sort_steps::kInsertionSortMaxElements) {
            sort_steps::insertionSort(entries, low, high);
            if (pendingCount == 0) return;
            --pendingCount;
            low = pending[pendingCount].low;
            high = pending[pendingCount].high;
            continue;
        }
        const sort_steps::Partition parts = sort_steps::partition(entries, low, high);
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
