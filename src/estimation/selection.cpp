#include "estimation/selection.h"

#include "estimation/sort.h"

namespace kelvara {

void selectNth(double* values, std::int32_t n, std::int32_t k) {
    std::int32_t low = 0;
    std::int32_t high = n - 1;
    // Each partition should at least halve the range; allow twice the
    // halvings a 31-bit range needs before sorting what is left.
    int partitionsLeft = 62;
    while (high - low + 1 > kInsertionSortMaxElements) {
        if (partitionsLeft-- == 0) {
            sortAscending(values + low, high - low + 1);
            return;
        }
        const Partition parts = partition(values, low, high);
        if (k < parts.pivotAt) {
            high = parts.pivotAt - 1;
        } else if (k >= parts.rightStart) {
            low = parts.rightStart;
        } else {
            return;  // k holds the pivot or an element equal to it
        }
    }
    insertionSort(values, low, high);
}

double minimumOf(const double* values, std::int32_t n) {
    double smallest = values[0];
    for (std::int32_t i = 1; i < n; ++i) {
        smallest = values[i] < smallest ? values[i] : smallest;
    }
    return smallest;
}

}  // namespace kelvara
