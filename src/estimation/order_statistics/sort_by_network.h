#ifndef KELVARA_ESTIMATION_SORT_BY_NETWORK_H
#define KELVARA_ESTIMATION_SORT_BY_NETWORK_H

// Sorting a handful of doubles, or finding their middle values, through a
// fixed network in SSE2 registers.

#include <emmintrin.h>

#include <cstddef>

#include "estimation/order_statistics/rank_networks.h"

namespace kelvara {

// Loads values[0, N) into lanes and runs network, a compile-time constant
// of the caller, on them. Inlined and fully unrolled, every index is a
// constant and the lanes live in registers. MINSD and MAXSD return their
// second operand unless the first is strictly smaller or larger, which
// makes min(b, a) and max(a, b) the two halves of a compare-exchange that
// keeps both values (and the signs of zeros).
template <int N>
__attribute__((always_inline)) inline void runOnValues(const RankNetwork& network,
                                                       const double* values, __m128d* lanes) {
#pragma GCC unroll 64
    for (int i = 0; i < N; ++i) lanes[i] = _mm_load_sd(values + i);
#pragma GCC unroll 600
    for (int c = 0; c < network.size; ++c) {
        const Comparator& comparator = network.comparators[c];
        const __m128d a = lanes[comparator.low];
        const __m128d b = lanes[comparator.high];
        lanes[comparator.low] = _mm_min_sd(b, a);
        lanes[comparator.high] = _mm_max_sd(a, b);
    }
}

// Sorts values[0, N), which hold no NaN, through the folded Batcher network
// for N <= 64 inputs.
template <int N>
void sortByNetwork(double* values) {
    static constexpr SortingNetwork kSorting = buildSortingNetwork(N);
    __m128d lanes[static_cast<std::size_t>(N)];
    runOnValues<N>(kSorting.network, values, lanes);
#pragma GCC unroll 64
    for (int rank = 0; rank < N; ++rank) {
        values[rank] = _mm_cvtsd_f64(lanes[kSorting.outputOrder[rank]]);
    }
}

// The values at the middle ranks (N - 1) / 2 and N / 2 of values[0, N),
// which hold no NaN and are only read, through the rank network that keeps
// only the comparators feeding those two ranks. Which of +0.0 and -0.0
// ends at either rank is unspecified.
struct MiddleValues {
    double lower;
    double upper;
};

template <int N>
MiddleValues middleByNetwork(const double* values) {
    static constexpr RankNetwork kMiddle = buildRankNetwork(N, (N - 1) / 2, N / 2);
    __m128d lanes[static_cast<std::size_t>(N)];
    runOnValues<N>(kMiddle, values, lanes);
    return MiddleValues{_mm_cvtsd_f64(lanes[kMiddle.lowerOut]),
                        _mm_cvtsd_f64(lanes[kMiddle.upperOut])};
}

}  // namespace kelvara

#endif
