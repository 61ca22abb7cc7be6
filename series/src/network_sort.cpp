#include "network_sort.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "core/series_core.h"

namespace kelvara {

namespace {

constexpr std::int32_t kHalf = kNetworkSortMaxValues / 2;
static_assert(kHalf == kSortKernelValues, "a half is one block of the sort kernel");
constexpr double kInfinity = std::numeric_limits<double>::infinity();
// Up to this many values are sorted by networks.
constexpr std::int32_t kNetworksUpTo = 24;

// Places [from, from + count) of the merge of first[0, kHalf) and
// second[0, kHalf] (both ascending, second ending in +infinity), in order,
// into out, from the i values of first and the j of second that come before
// them (i + j = from). On ties the first half's value comes first.
void mergeFrom(const double* first, const double* second, std::int32_t i, std::int32_t j,
               std::int32_t count, double* out) {
    for (std::int32_t k = 0; k < count; ++k) {
        const double a = first[i];
        const double b = second[j];
        // Once the first half is used up (its last values may be
        // infinities, as are the paddings) the rest comes from the second;
        // first[kHalf] is read then but not taken.
        const bool takeSecond = b < a || i == kHalf;
        out[k] = takeSecond ? b : a;
        j += takeSecond ? 1 : 0;
        i += takeSecond ? 0 : 1;
    }
}

// How many of the first `from` places of that merge come from first: the
// least i whose first[i] comes after the merge's place from - 1.
std::int32_t takenFromFirst(const double* first, const double* second, std::int32_t from) {
    std::int32_t low = std::max(0, from - kHalf);
    std::int32_t high = std::min(from, kHalf);
    while (low < high) {
        const std::int32_t i = (low + high) / 2;
        // first[i] comes before second[from - i - 1] (ties to first), so
        // it is among the places before from.
        if (first[i] <= second[from - i - 1]) {
            low = i + 1;
        } else {
            high = i;
        }
    }
    return low;
}

// The fewest values of a network or sort kernel that hold count <= 64:
// networks every 8 inputs up to kNetworksUpTo (padding costs comparators),
// then the kernels' 32 and 64.
std::int32_t blockFor(std::int32_t count) {
    if (count <= kNetworksUpTo) return (count + 7) / 8 * 8;
    return count <= kShortSortKernelValues ? kShortSortKernelValues : kSortKernelValues;
}

// Sorts block[0, size), size a blockFor value, in place.
void sortBlock(double* block, std::int32_t size) {
    switch (size) {
        case 8: return sortByNetwork<8>(block);
        case 16: return sortByNetwork<16>(block);
        case kNetworksUpTo: return sortByNetwork<kNetworksUpTo>(block);
        case kShortSortKernelValues: return sortThirtyTwo(block);
        default: return sortSixtyFour(block);
    }
}

// Sorts values[0, count), count <= 64, in place, padded with +infinity up
// to its block, which room holds.
void sortPaddedInPlace(double* values, std::int32_t count, std::int32_t block) {
    for (std::int32_t i = count; i < block; ++i) values[i] = kInfinity;
    sortBlock(values, block);
}

}  // namespace

void networkSort(double* values, std::int32_t count) {
    double first[kHalf + 1];
    if (count <= kHalf) {
        std::memcpy(first, values, static_cast<std::size_t>(count) * sizeof(double));
        sortPaddedInPlace(first, count, blockFor(count));
        std::memcpy(values, first, static_cast<std::size_t>(count) * sizeof(double));
        return;
    }
    std::memcpy(first, values, static_cast<std::size_t>(kHalf) * sizeof(double));
    sortSixtyFour(first);
    first[kHalf] = kInfinity;
    double second[kHalf + 1];
    const std::int32_t inSecond = count - kHalf;
    std::memcpy(second, values + kHalf, static_cast<std::size_t>(inSecond) * sizeof(double));
    for (std::int32_t i = inSecond; i <= kHalf; ++i) second[i] = kInfinity;
    sortSixtyFour(second);
    mergeFrom(first, second, 0, 0, count, values);
}

void networkRanksInRoom(double* values, std::int32_t count, std::int32_t room,
                        std::int32_t from, std::int32_t end, double* out) {
    if (count > kHalf && room > kNetworkSortMaxValues) {
        // Two blocks of the 64-value kernel where they lie, the second
        // padded through values[128], then only the places wanted merged.
        for (std::int32_t i = count; i <= kNetworkSortMaxValues; ++i) values[i] = kInfinity;
        sortSixtyFour(values);
        sortSixtyFour(values + kHalf);
        const std::int32_t taken = takenFromFirst(values, values + kHalf, from);
        mergeFrom(values, values + kHalf, taken, from - taken, end - from, out);
        return;
    }
    networkSortInRoom(values, count, room);
    std::memcpy(out, values + from, static_cast<std::size_t>(end - from) * sizeof(double));
}

void networkSortInRoom(double* values, std::int32_t count, std::int32_t room) {
    if (count <= kHalf && blockFor(count) <= room) {
        sortPaddedInPlace(values, count, blockFor(count));
        return;
    }
    networkSort(values, count);
}

}  // namespace kelvara
