#ifndef KELVARA_SERIES_NETWORK_SORT_H
#define KELVARA_SERIES_NETWORK_SORT_H

// Sorting of up to 128 slopes without NaN, with no branch on the data: up
// to 64 through the folded Batcher network of the next multiple of 8
// inputs (padded with +infinity); more as two halves of 64 through that
// network, then one branch-free merge. Values that compare equal (+0.0 and
// -0.0) may end in either order.

#include <cstdint>

namespace kelvara {

constexpr std::int32_t kNetworkSortMaxValues = 128;

// Sorts values[0, count) ascending, count <= kNetworkSortMaxValues, no NaN.
void networkSort(double* values, std::int32_t count);

}  // namespace kelvara

#endif
