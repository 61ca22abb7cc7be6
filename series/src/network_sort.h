#ifndef KELVARA_SERIES_NETWORK_SORT_H
#define KELVARA_SERIES_NETWORK_SORT_H

// Sorting of up to 128 slopes without NaN, with no branch on the data: up
// to 24 through the folded Batcher network of the next multiple of 8
// inputs, up to 32 and 64 by the sort kernels of those sizes
// (block_sorts.h), more as two halves of 64 by that kernel, then one
// branch-free merge; places past the values are padded with +infinity.
// Values that compare equal (+0.0 and -0.0) may end in either order.

#include <cstdint>

namespace kelvara {

constexpr std::int32_t kNetworkSortMaxValues = 128;

// Sorts values[0, count) ascending, count <= kNetworkSortMaxValues, no NaN.
void networkSort(double* values, std::int32_t count);

// networkSort for values[0, count) where values[count, room) may be
// overwritten: where the block that sorts them fits in room, they are padded
// with +infinity there and sorted where they lie, with no copy.
void networkSortInRoom(double* values, std::int32_t count, std::int32_t room);

// Places [from, end) of values[0, count) sorted, count <= 128, in order
// into out, values[0, room) free to overwrite: where room holds two blocks
// of the 64-value kernel and their end (more than 128), those are sorted
// where they lie and only the places wanted merged.
void networkRanksInRoom(double* values, std::int32_t count, std::int32_t room,
                        std::int32_t from, std::int32_t end, double* out);

}  // namespace kelvara

#endif
