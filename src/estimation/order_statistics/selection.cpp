#include "estimation/order_statistics/selection.h"

#include <array>
#include <cstdint>
#include <limits>
#include <utility>

#include "estimation/kernels/kernel_choice.h"
#include "estimation/order_statistics/sort_by_network.h"

namespace kelvara {
namespace {

// Ranges of at most this many values are finished by a sorting network,
// unless the chosen kernels' block sorts beat selection on them; so are the
// larger ranges those sorts beat it on.
constexpr std::int32_t kNetworkMaxValues = 32;

// A round is unbalanced when the range it continues with keeps more than
// 7/8 of the range it started with. After floor(log2(n)) + 1 of them the
// rest is selected through a heap, so no input costs more than n log n.
constexpr std::int32_t kUnbalancedShareEighths = 7;

double medianOfThree(double a, double b, double c) {
    if (a < b) {
        if (b < c) return b;
        return a < c ? c : a;
    }
    if (a < c) return a;
    return b < c ? c : b;
}

using NetworkSort = void (*)(double* values);

template <std::size_t... Offsets>
constexpr std::array<NetworkSort, sizeof...(Offsets)> networkSorts(
    std::index_sequence<Offsets...> /*sizes from 2*/) {
    return {{&sortByNetwork<static_cast<int>(Offsets) + 2>...}};
}

constexpr auto kNetworkSorts = networkSorts(
    std::make_index_sequence<static_cast<std::size_t>(kNetworkMaxValues - 1)>());

using MiddleNetwork = MiddleValues (*)(const double* values);

template <std::size_t... Offsets>
constexpr std::array<MiddleNetwork, sizeof...(Offsets)> middleNetworks(
    std::index_sequence<Offsets...> /*sizes from 2*/) {
    return {{&middleByNetwork<static_cast<int>(Offsets) + 2>...}};
}

constexpr auto kMiddleNetworks = middleNetworks(
    std::make_index_sequence<static_cast<std::size_t>(kFewValuesMax - 1)>());

// Sorts values[0, n), n <= kNetworkMaxValues, no NaN.
void sortSmall(double* values, std::int32_t n) {
    if (n >= 2) kNetworkSorts[static_cast<std::size_t>(n - 2)](values);
}

// Sorts values[0, n), n <= kSortKernelValues, no NaN, by the block sort of
// the smaller block that holds them, padded with +infinity: the padding
// sorts last, and an infinity among the values has its bits.
void sortAsBlock(double* values, std::int32_t n) {
    double block[kSortKernelValues];
    const std::int32_t size = n <= kShortSortKernelValues ? kShortSortKernelValues : kSortKernelValues;
    // Plain loops: the Windows modules link no C runtime to copy with.
    for (std::int32_t i = 0; i < n; ++i) block[i] = values[i];
    for (std::int32_t i = n; i < size; ++i) block[i] = std::numeric_limits<double>::infinity();
    if (size == kShortSortKernelValues) {
        sortThirtyTwo(block);
    } else {
        sortSixtyFour(block);
    }
    for (std::int32_t i = 0; i < n; ++i) values[i] = block[i];
}

// Sorts the range that selectNth's rounds leave.
void sortRange(double* values, std::int32_t n) {
    if (blockSortBeatsSelection(n)) {
        sortAsBlock(values, n);
    } else {
        sortSmall(values, n);
    }
}

// Moves the values of [begin, end) for which keep(value) holds to the front
// and returns where the others start. Branch-free (Lomuto with an
// unconditional swap): every step swaps values[i] with the first value not
// kept so far, then advances that boundary if values[i] is kept.
template <typename Keep>
std::int32_t partitionBy(double* values, std::int32_t begin, std::int32_t end,
                         Keep keep) {
    std::int32_t boundary = begin;
    for (std::int32_t i = begin; i < end; ++i) {
        const double value = values[i];
        values[i] = values[boundary];
        values[boundary] = value;
        boundary += keep(value) ? 1 : 0;
    }
    return boundary;
}

// Pivot positions after an unbalanced round come from this generator, so
// no fixed pattern of the input can keep every round lopsided.
std::uint32_t nextPseudoRandom(std::uint32_t* state) {
    std::uint32_t x = *state;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    *state = x;
    return x;
}

double pseudoRandomElement(const double* values, std::int32_t low,
                           std::int32_t high, std::uint32_t* state) {
    const auto size = static_cast<std::uint32_t>(high - low);
    return values[low + static_cast<std::int32_t>(nextPseudoRandom(state) % size)];
}

std::int32_t unbalancedRoundsAllowed(std::int32_t n) {
    std::int32_t rounds = 1;
    for (std::int32_t size = n; size > 1; size /= 2) ++rounds;
    return rounds;
}

// Restores the heap order below index root of heap[0, size), where
// precedes(a, b) means a belongs nearer the top than b.
template <typename Precedes>
void siftDown(double* heap, std::int32_t size, std::int32_t root,
              Precedes precedes) {
    const double moving = heap[root];
    for (;;) {
        std::int32_t child = 2 * root + 1;
        if (child >= size) break;
        if (child + 1 < size && precedes(heap[child + 1], heap[child])) ++child;
        if (!precedes(heap[child], moving)) break;
        heap[root] = heap[child];
        root = child;
    }
    heap[root] = moving;
}

// Keeps in values[0, keep) the keep values that precede all others, the one
// that precedes them least at values[0]. n log n whatever the input.
template <typename Precedes>
void keepFirstByHeap(double* values, std::int32_t n, std::int32_t keep,
                     Precedes precedes) {
    const auto last = [precedes](double a, double b) { return precedes(b, a); };
    for (std::int32_t i = keep / 2; i-- > 0;) siftDown(values, keep, i, last);
    for (std::int32_t i = keep; i < n; ++i) {
        if (precedes(values[i], values[0])) {
            const double evicted = values[0];
            values[0] = values[i];
            values[i] = evicted;
            siftDown(values, keep, 0, last);
        }
    }
}

// selectNth's contract through a heap on the smaller side of k.
void selectByHeap(double* values, std::int32_t n, std::int32_t k) {
    std::int32_t from = 0;
    std::int32_t at = k;
    if (k < n / 2) {
        keepFirstByHeap(values, n, k + 1, [](double a, double b) { return a < b; });
    } else {
        // The n - k largest, reversed into a heap over the tail.
        for (std::int32_t i = 0, j = n - 1; i < j; ++i, --j) {
            const double kept = values[i];
            values[i] = values[j];
            values[j] = kept;
        }
        keepFirstByHeap(values, n, n - k, [](double a, double b) { return a > b; });
        for (std::int32_t i = 0, j = n - 1; i < j; ++i, --j) {
            const double kept = values[i];
            values[i] = values[j];
            values[j] = kept;
        }
        from = n - 1;
    }
    const double selected = values[from];
    values[from] = values[at];
    values[at] = selected;
}

// selectNth's contract; returns an end e > k such that values[k, e) is
// sorted: the end of the range the last round sorts, or k + 1 where the
// rounds stop at values[k] alone.
std::int32_t selectNthSortedTo(double* values, std::int32_t n, std::int32_t k) {
    // Invariant: values before low are <= every value in [low, high), which
    // are <= every value from high on, and low <= k < high.
    std::int32_t low = 0;
    std::int32_t high = n;
    std::int32_t unbalancedLeft = unbalancedRoundsAllowed(n);
    bool randomPivots = false;
    auto state = static_cast<std::uint32_t>(n) * 2654435761u | 1u;
    while (high - low > kNetworkMaxValues && !blockSortBeatsSelection(high - low)) {
        const double pivot =
            randomPivots
                ? medianOfThree(pseudoRandomElement(values, low, high, &state),
                                pseudoRandomElement(values, low, high, &state),
                                pseudoRandomElement(values, low, high, &state))
                : medianOfThree(values[low], values[low + (high - low) / 2],
                                values[high - 1]);
        const std::int32_t size = high - low;
        const std::int32_t smallerEnd = partitionBy(
            values, low, high, [pivot](double v) { return v < pivot; });
        if (k < smallerEnd) {
            high = smallerEnd;
        } else {
            // Values equal to the pivot next, so that ties cannot stall the loop.
            const std::int32_t equalEnd = partitionBy(
                values, smallerEnd, high, [pivot](double v) { return !(pivot < v); });
            if (k < equalEnd) return k + 1;  // values[k] equals the pivot
            low = equalEnd;
        }
        if (static_cast<std::int64_t>(high - low) * 8 >
            static_cast<std::int64_t>(size) * kUnbalancedShareEighths) {
            randomPivots = true;
            if (--unbalancedLeft == 0) {
                selectByHeap(values + low, high - low, k - low);
                return k + 1;
            }
        }
    }
    sortRange(values + low, high - low);
    return high;
}

}  // namespace

MiddleValues middleOfFew(const double* values, std::int32_t n) {
    if (n == 1) return MiddleValues{values[0], values[0]};
    return kMiddleNetworks[static_cast<std::size_t>(n - 2)](values);
}

void selectNth(double* values, std::int32_t n, std::int32_t k) {
    selectNthSortedTo(values, n, k);
}

double selectNthAndNext(double* values, std::int32_t n, std::int32_t k) {
    const std::int32_t sortedEnd = selectNthSortedTo(values, n, k);
    if (k + 1 < sortedEnd) return values[k + 1];
    return minimumOf(values + k + 1, n - k - 1);
}

double minimumOf(const double* values, std::int32_t n) {
    double smallest = values[0];
    for (std::int32_t i = 1; i < n; ++i) {
        smallest = values[i] < smallest ? values[i] : smallest;
    }
    return smallest;
}

double maximumOf(const double* values, std::int32_t n) {
    double largest = values[0];
    for (std::int32_t i = 1; i < n; ++i) {
        largest = values[i] > largest ? values[i] : largest;
    }
    return largest;
}

}  // namespace kelvara
