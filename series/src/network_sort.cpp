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

// Sorts values[0, count), count <= N, by sortBlock over N values, the
// places past count padded with +infinity; padded holds N doubles.
template <int N, typename SortBlock>
void sortPadded(double* values, std::int32_t count, double* padded, SortBlock sortBlock) {
    std::memcpy(padded, values, static_cast<std::size_t>(count) * sizeof(double));
    for (std::int32_t i = count; i < N; ++i) padded[i] = kInfinity;
    sortBlock(padded);
    std::memcpy(values, padded, static_cast<std::size_t>(count) * sizeof(double));
}

}  // namespace

void networkSort(double* values, std::int32_t count) {
    double first[kHalf + 1];
    // Networks every 8 inputs up to kNetworksUpTo (padding costs
    // comparators), then the sort kernels' 32 and 64.
    if (count <= 8) return sortPadded<8>(values, count, first, sortByNetwork<8>);
    if (count <= 16) return sortPadded<16>(values, count, first, sortByNetwork<16>);
    if (count <= kNetworksUpTo) {
        return sortPadded<kNetworksUpTo>(values, count, first, sortByNetwork<kNetworksUpTo>);
    }
    if (count <= kShortSortKernelValues) {
        return sortPadded<kShortSortKernelValues>(values, count, first, sortThirtyTwo);
    }
    std::memcpy(first, values, static_cast<std::size_t>(std::min(count, kHalf)) * sizeof(double));
    for (std::int32_t i = count; i <= kHalf; ++i) first[i] = kInfinity;
    sortSixtyFour(first);
    if (count <= kHalf) {
        std::memcpy(values, first, static_cast<std::size_t>(count) * sizeof(double));
        return;
    }
    first[kHalf] = kInfinity;
    double second[kHalf + 1];
    const std::int32_t inSecond = count - kHalf;
    std::memcpy(second, values + kHalf, static_cast<std::size_t>(inSecond) * sizeof(double));
    for (std::int32_t i = inSecond; i <= kHalf; ++i) second[i] = kInfinity;
    sortSixtyFour(second);
    mergeHalves(first, second, count, values);
}

void networkSortBeforeInfinities(double* values, std::int32_t count, std::int32_t room) {
    if (count > kShortSortKernelValues && count <= kSortKernelValues &&
        room >= kSortKernelValues) {
        sortSixtyFour(values);
        return;
    }
    networkSort(values, count);
}

}  // namespace kelvara
