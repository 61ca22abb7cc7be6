#ifndef KELVARA_ESTIMATION_KERNELS_AVX_BITONIC_SORT_H
#define KELVARA_ESTIMATION_KERNELS_AVX_BITONIC_SORT_H

// The 64- and 32-value sort kernels (block_sorts.h) in sixteen or eight
// AVX registers, included by kernels/avx.cpp inside its AVX region. It takes the AVX
// Lanes type for its loads, stores, minima, maxima and transposes; its
// moves within a register are AVX's own, which the Lanes types do not
// offer, so the SSE2 set sorts through the scalar network instead
// (sort_by_network.h).
//
// Value 4r + c sits in lane c of register r. The 16-input (8-input) sorting
// network run on whole registers sorts each lane's column of 16 (8); 4 x 4
// transposes give every column as four (two) registers in order. Two
// columns, the second reversed, form a bitonic sequence of 32 (16), which
// half-cleaners at distances of whole registers and then 2 and 1 (within
// each register) sort; the two sorted halves merge the same way.

#include <immintrin.h>

#include "estimation/order_statistics/rank_networks.h"

namespace kelvara {
namespace kernels {
namespace bitonic {

using Vector = __m256d;

// Lanes 3, 2, 1, 0.
inline Vector reversed(Vector v) { return _mm256_permute_pd(_mm256_permute2f128_pd(v, v, 1), 5); }

// A bitonic register sorted: lanes 0, 1 against 2, 3, then 0 against 1 and
// 2 against 3. Each pair keeps both its values: with swapped holding each
// lane's partner, the low lane takes min(high, low) and the high lane
// max(low, high), both min(swapped, v) and max(swapped, v).
inline Vector sortedWithin(Vector v) {
    Vector swapped = _mm256_permute2f128_pd(v, v, 1);
    v = _mm256_blend_pd(_mm256_min_pd(swapped, v), _mm256_max_pd(swapped, v), 0b1100);
    swapped = _mm256_permute_pd(v, 5);
    return _mm256_blend_pd(_mm256_min_pd(swapped, v), _mm256_max_pd(swapped, v), 0b1010);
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

// Sorts the 4 kRows values at values, kRows = 8 or 16 registers. Lanes is
// the AVX set's Lanes type: its loads, stores, minima, maxima and 4 x 4
// transpose.
template <typename Lanes, int kRows>
void sortRegisters(double* values) {
    using bitonic::Vector;
    static_assert(Lanes::kWidth == 4, "four lanes of a 256-bit register");
    static_assert(kRows == 8 || kRows == 16, "columns of 8 or 16");
    // Registers per column.
    constexpr int kColumnRows = kRows / 4;
    constexpr auto kRegisters = static_cast<std::size_t>(kRows);
    static constexpr SortingNetwork kColumns = buildSortingNetwork(kRows);
    Vector rows[kRegisters];
#pragma GCC unroll 16
    for (int i = 0; i < kRows; ++i) rows[i] = Lanes::load(values + 4 * i);
#pragma GCC unroll 64
    for (int c = 0; c < kColumns.network.size; ++c) {
        bitonic::compareExchange<Lanes>(rows[kColumns.network.comparators[c].low],
                                        rows[kColumns.network.comparators[c].high]);
    }
    // ranks[r]: rank r of every column; after the transposes ranks[4 b + c]
    // holds column c's ranks 4 b .. 4 b + 3.
    Vector ranks[kRegisters];
#pragma GCC unroll 16
    for (int r = 0; r < kRows; ++r) ranks[r] = rows[kColumns.outputOrder[r]];
#pragma GCC unroll 4
    for (int b = 0; b < kColumnRows; ++b) Lanes::transpose(ranks + 4 * b);
    // Columns 0 and 1, then 2 and 3, each pair as a bitonic sequence.
    Vector merged[kRegisters];
#pragma GCC unroll 4
    for (int b = 0; b < kColumnRows; ++b) {
        merged[b] = ranks[4 * b];
        merged[kColumnRows + b] = bitonic::reversed(ranks[4 * (kColumnRows - 1 - b) + 1]);
        merged[2 * kColumnRows + b] = ranks[4 * b + 2];
        merged[3 * kColumnRows + b] = bitonic::reversed(ranks[4 * (kColumnRows - 1 - b) + 3]);
    }
    bitonic::mergeBitonic<Lanes, kColumnRows>(merged);
    bitonic::mergeBitonic<Lanes, kColumnRows>(merged + 2 * kColumnRows);
    // The upper half reversed: one bitonic sequence of all.
    Vector upper[kRegisters / 2];
#pragma GCC unroll 8
    for (int i = 0; i < kRows / 2; ++i) upper[i] = bitonic::reversed(merged[kRows - 1 - i]);
#pragma GCC unroll 8
    for (int i = 0; i < kRows / 2; ++i) merged[kRows / 2 + i] = upper[i];
    bitonic::mergeBitonic<Lanes, kRows / 2>(merged);
#pragma GCC unroll 16
    for (int i = 0; i < kRows; ++i) Lanes::store(values + 4 * i, merged[i]);
}

}  // namespace kernels
}  // namespace kelvara

#endif
