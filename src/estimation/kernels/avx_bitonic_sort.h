#ifndef KELVARA_ESTIMATION_KERNELS_AVX_BITONIC_SORT_H
#define KELVARA_ESTIMATION_KERNELS_AVX_BITONIC_SORT_H

// The 64-value sort kernel (sixty_four_sort.h) in sixteen AVX registers,
// included by kernels/avx.cpp inside its AVX region. It takes the AVX
// Lanes type for its loads, stores, minima, maxima and transposes; its
// moves within a register are AVX's own, which the Lanes types do not
// offer, so the SSE2 set sorts through the scalar network instead
// (sort_by_network.h).
//
// Value 4r + c sits in lane c of register r. The 16-input sorting network
// run on whole registers sorts each lane's column of 16; 4 x 4 transposes
// give every column as four registers in order. Two columns, the second
// reversed, form a bitonic sequence of 32, which half-cleaners at distances
// 16, 8 and 4 values (4, 2 and 1 registers) and then 2 and 1 (within each
// register) sort; the two sorted halves of 64 merge the same way.

#include <immintrin.h>

#include "estimation/rank_networks.h"

namespace kelvara {
namespace kernels {
namespace bitonic {

using Vector = __m256d;

// Lanes 3, 2, 1, 0.
inline Vector reversed(Vector v) { return _mm256_permute_pd(_mm256_permute2f128_pd(v, v, 1), 5); }

// A bitonic register sorted: lanes 0, 1 against 2, 3, then 0 against 1 and
// 2 against 3.
inline Vector sortedWithin(Vector v) {
    Vector swapped = _mm256_permute2f128_pd(v, v, 1);
    v = _mm256_blend_pd(_mm256_min_pd(swapped, v), _mm256_max_pd(v, swapped), 0b1100);
    swapped = _mm256_permute_pd(v, 5);
    return _mm256_blend_pd(_mm256_min_pd(swapped, v), _mm256_max_pd(v, swapped), 0b1010);
}

// A compare-exchange of whole registers, keeping both values of a pair:
// Lanes::min(b, a) and Lanes::max(a, b) (instruction_sets.h).
template <typename Lanes>
void compareExchange(Vector& low, Vector& high) {
    const Vector smaller = Lanes::min(high, low);
    high = Lanes::max(low, high);
    low = smaller;
}

// values[0, 2 K registers): K registers ascending, then K descending;
// afterwards all ascending.
template <typename Lanes, int K>
void mergeBitonic(Vector* values) {
#pragma GCC unroll 8
    for (int distance = K; distance >= 1; distance /= 2) {
#pragma GCC unroll 16
        for (int i = 0; i < 2 * K; ++i) {
            if ((i & distance) == 0) compareExchange<Lanes>(values[i], values[i + distance]);
        }
    }
#pragma GCC unroll 16
    for (int i = 0; i < 2 * K; ++i) values[i] = sortedWithin(values[i]);
}

}  // namespace bitonic

// Lanes is the AVX set's Lanes type: its loads, stores, minima, maxima and
// 4 x 4 transpose.
template <typename Lanes>
void sortSixtyFour(double* values) {
    using bitonic::Vector;
    static_assert(Lanes::kWidth == 4, "four lanes of a 256-bit register");
    static constexpr SortingNetwork kColumns = buildSortingNetwork(16);
    Vector rows[16];
#pragma GCC unroll 16
    for (int i = 0; i < 16; ++i) rows[i] = Lanes::load(values + 4 * i);
#pragma GCC unroll 64
    for (int c = 0; c < kColumns.network.size; ++c) {
        bitonic::compareExchange<Lanes>(rows[kColumns.network.comparators[c].low],
                                        rows[kColumns.network.comparators[c].high]);
    }
    // ranks[r]: rank r of every column; after the transposes ranks[4 b + c]
    // holds column c's ranks 4 b .. 4 b + 3.
    Vector ranks[16];
#pragma GCC unroll 16
    for (int r = 0; r < 16; ++r) ranks[r] = rows[kColumns.outputOrder[r]];
#pragma GCC unroll 4
    for (int b = 0; b < 4; ++b) Lanes::transpose(ranks + 4 * b);
    // Columns 0 and 1, then 2 and 3, each pair as a bitonic sequence.
    Vector merged[16];
#pragma GCC unroll 4
    for (int b = 0; b < 4; ++b) {
        merged[b] = ranks[4 * b];
        merged[4 + b] = bitonic::reversed(ranks[4 * (3 - b) + 1]);
        merged[8 + b] = ranks[4 * b + 2];
        merged[12 + b] = bitonic::reversed(ranks[4 * (3 - b) + 3]);
    }
    bitonic::mergeBitonic<Lanes, 4>(merged);
    bitonic::mergeBitonic<Lanes, 4>(merged + 8);
    // The upper half reversed: one bitonic sequence of 64.
    Vector upper[8];
#pragma GCC unroll 8
    for (int i = 0; i < 8; ++i) upper[i] = bitonic::reversed(merged[15 - i]);
#pragma GCC unroll 8
    for (int i = 0; i < 8; ++i) merged[8 + i] = upper[i];
    bitonic::mergeBitonic<Lanes, 8>(merged);
#pragma GCC unroll 16
    for (int i = 0; i < 16; ++i) Lanes::store(values + 4 * i, merged[i]);
}

}  // namespace kernels
}  // namespace kelvara

#endif
