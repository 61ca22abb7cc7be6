#include "estimation/selection.h"

#include <emmintrin.h>

#include <limits>

#include "estimation/sort.h"

namespace kelvara {
namespace {

// Ranges of at most this many values are finished by a sorting network.
constexpr std::int32_t kNetworkMaxValues = 16;

// Each round should at least halve the range; allow twice the halvings a
// 31-bit range needs before sorting what is left.
constexpr int kSelectionRounds = 62;

double medianOfThree(double a, double b, double c) {
    if (a < b) {
        if (b < c) return b;
        return a < c ? c : a;
    }
    if (a < c) return a;
    return b < c ? c : b;
}

// A compare-exchange of a sorting network: afterwards lanes[low] <=
// lanes[high]. Both are written with the conditional swap's result, so the
// values themselves (and the signs of zeros) are kept; it compiles to a
// branch-free min and max.
struct Comparator {
    unsigned char low;
    unsigned char high;
};

// Batcher's odd-even merge sort for 8 and for 16 lanes.
constexpr Comparator kNetwork8[] = {
    {0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3}, {4, 6}, {5, 7}, {1, 2}, {5, 6},
    {0, 4}, {1, 5}, {2, 6}, {3, 7}, {2, 4}, {3, 5}, {1, 2}, {3, 4}, {5, 6}};
constexpr Comparator kNetwork16[] = {
    {0, 1},   {2, 3},   {4, 5},   {6, 7},   {8, 9},   {10, 11}, {12, 13}, {14, 15},
    {0, 2},   {1, 3},   {4, 6},   {5, 7},   {8, 10},  {9, 11},  {12, 14}, {13, 15},
    {1, 2},   {5, 6},   {9, 10},  {13, 14}, {0, 4},   {1, 5},   {2, 6},   {3, 7},
    {8, 12},  {9, 13},  {10, 14}, {11, 15}, {2, 4},   {3, 5},   {10, 12}, {11, 13},
    {1, 2},   {3, 4},   {5, 6},   {9, 10},  {11, 12}, {13, 14}, {0, 8},   {1, 9},
    {2, 10},  {3, 11},  {4, 12},  {5, 13},  {6, 14},  {7, 15},  {4, 8},   {5, 9},
    {6, 10},  {7, 11},  {2, 4},   {3, 5},   {6, 8},   {7, 9},   {10, 12}, {11, 13},
    {1, 2},   {3, 4},   {5, 6},   {7, 8},   {9, 10},  {11, 12}, {13, 14}};

// Sorts values[0, n), n <= Width, through the network on Width lanes, the
// lanes past n filled with +infinity (which stay at the top).
template <std::size_t Width, std::size_t Size>
void sortByNetwork(double* values, std::int32_t n,
                   const Comparator (&network)[Size]) {
    __m128d lanes[Width];
#pragma GCC unroll 16
    for (std::size_t i = 0; i < Width; ++i) {
        lanes[i] = _mm_set_sd(static_cast<std::int32_t>(i) < n
                                  ? values[i]
                                  : std::numeric_limits<double>::infinity());
    }
    // Fully unrolled, the lanes live in registers. MINSD and MAXSD return
    // their second operand unless the first is strictly smaller or larger,
    // which makes them the two halves of the conditional swap.
#pragma GCC unroll 64
    for (const Comparator& c : network) {
        const __m128d a = lanes[c.low];
        const __m128d b = lanes[c.high];
        lanes[c.low] = _mm_min_sd(b, a);
        lanes[c.high] = _mm_max_sd(a, b);
    }
#pragma GCC unroll 16
    for (std::size_t i = 0; i < Width; ++i) {
        if (static_cast<std::int32_t>(i) < n) values[i] = _mm_cvtsd_f64(lanes[i]);
    }
}

// Sorts values[0, n), n <= kNetworkMaxValues, no NaN.
void sortSmall(double* values, std::int32_t n) {
    if (n <= 8) {
        sortByNetwork<8>(values, n, kNetwork8);
    } else {
        sortByNetwork<16>(values, n, kNetwork16);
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

}  // namespace

void selectNth(double* values, std::int32_t n, std::int32_t k) {
    // Invariant: values before low are <= every value in [low, high), which
    // are <= every value from high on, and low <= k < high.
    std::int32_t low = 0;
    std::int32_t high = n;
    int roundsLeft = kSelectionRounds;
    while (high - low > kNetworkMaxValues) {
        if (roundsLeft-- == 0) {
            sortAscending(values + low, high - low);
            return;
        }
        const double pivot = medianOfThree(values[low], values[low + (high - low) / 2],
                                           values[high - 1]);
        const std::int32_t smallerEnd = partitionBy(
            values, low, high, [pivot](double v) { return v < pivot; });
        if (k < smallerEnd) {
            high = smallerEnd;
            continue;
        }
        // Values equal to the pivot next, so that ties cannot stall the loop.
        const std::int32_t equalEnd = partitionBy(
            values, smallerEnd, high, [pivot](double v) { return !(pivot < v); });
        if (k < equalEnd) return;  // values[k] equals the pivot
        low = equalEnd;
    }
    sortSmall(values + low, high - low);
}

double minimumOf(const double* values, std::int32_t n) {
    double smallest = values[0];
    for (std::int32_t i = 1; i < n; ++i) {
        smallest = values[i] < smallest ? values[i] : smallest;
    }
    return smallest;
}

}  // namespace kelvara
