#include "network_sort.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "estimation/kernel_choice.h"
#include "estimation/sixty_four_sort.h"
#include "estimation/sort_by_network.h"

namespace kelvara {

namespace {

constexpr std::int32_t kHalf = kNetworkSortMaxValues / 2;
static_assert(kHalf == kSortKernelValues, "a half is one block of the sort kernel");
constexpr double kInfinity = std::numeric_limits<double>::infinity();
// Up to this many values are sorted by networks.
constexpr std::int32_t kNetworksUpTo = 24;

// The count smallest of first[0, kHalf] and second[0, kHalf] (both
// ascending, ending in +infinity), in order, into out.
void mergeHalves(const double* first, const double* second, std::int32_t count, double* out) {
    std::int32_t i = 0;
    std::int32_t j = 0;
    for (std::int32_t k = 0; k < count; ++k) {
        const double a = first[i];
        const double b = second[j];
        // Once the first half is used up (its last values may be
        // infinities, as are the paddings) the rest comes from the second.
        const bool takeSecond = b < a || i == kHalf;
        out[k] = takeSecond ? b : a;
        j += takeSecond ? 1 : 0;
        i += takeSecond ? 0 : 1;
    }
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
    mergeHalves(first, second, count, values);
}

void networkSortInRoom(double* values, std::int32_t count, std::int32_t room) {
    if (count <= kHalf && blockFor(count) <= room) {
        sortPaddedInPlace(values, count, blockFor(count));
        return;
    }
    networkSort(values, count);
}

}  // namespace kelvara
