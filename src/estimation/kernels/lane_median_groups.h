#ifndef KELVARA_ESTIMATION_KERNELS_LANE_MEDIAN_GROUPS_H
#define KELVARA_ESTIMATION_KERNELS_LANE_MEDIAN_GROUPS_H

// The lane kernel (lane_medians.h), written once over a Lanes type that
// wraps one instruction set's vector operations (instruction_sets.h). Each
// instruction set's file instantiates it with its own Lanes type, compiled
// for that instruction set.

#include <array>
#include <cstdint>
#include <limits>
#include <utility>

#include "estimation/lane_medians.h"
#include "estimation/rank_networks.h"
#include "estimation/sort_steps.h"

namespace kelvara {
namespace kernels {

// The zeros that the sort puts at the middle of N - 1 <= 7 slopes, lane by
// lane. So few slopes are sorted by insertion alone, which keeps equal
// values in their order: the zero at sorted index r is the (r - below)-th
// zero in order of l, below being the number of negative slopes. slopes[l]
// is +infinity in each lane's own place, which is no zero.
template <typename Lanes, int N>
typename Lanes::Vector zeroMedianOfShortSort(const typename Lanes::Vector* slopes,
                                             int lowerRank, int upperRank) {
    using Vector = typename Lanes::Vector;
    const Vector zero = Lanes::broadcast(0.0);
    const Vector one = Lanes::broadcast(1.0);
    Vector below = zero;
#pragma GCC unroll 8
    for (int l = 0; l < N; ++l) {
        below = Lanes::add(below, Lanes::bitAnd(Lanes::less(slopes[l], zero), one));
    }
    const Vector lowerAt = Lanes::sub(Lanes::broadcast(lowerRank), below);
    const Vector upperAt = Lanes::sub(Lanes::broadcast(upperRank), below);
    Vector zerosSeen = zero;
    Vector lowerZero = zero;
    Vector upperZero = zero;
#pragma GCC unroll 8
    for (int l = 0; l < N; ++l) {
        const Vector isZero = Lanes::equal(slopes[l], zero);
        // The zero's own bits (+0.0 or -0.0) where it is the one sought.
        lowerZero = Lanes::bitOr(
            lowerZero,
            Lanes::bitAnd(Lanes::bitAnd(isZero, Lanes::equal(zerosSeen, lowerAt)), slopes[l]));
        upperZero = Lanes::bitOr(
            upperZero,
            Lanes::bitAnd(Lanes::bitAnd(isZero, Lanes::equal(zerosSeen, upperAt)), slopes[l]));
        zerosSeen = Lanes::add(zerosSeen, Lanes::bitAnd(isZero, one));
    }
    return Lanes::mul(Lanes::add(upperZero, lowerZero), Lanes::broadcast(0.5));
}

// Medians of points [first, first + kWidth) of a window of N points; bit i
// of the result is set where point first + i's median is a zero whose sign
// is left to the caller (never for N - 1 <= 7 slopes, which are resolved
// here).
template <typename Lanes, int N>
std::uint64_t medianGroup(const double* window, std::int32_t first,
                          double* pointMedians) {
    using Vector = typename Lanes::Vector;
    static constexpr RankNetwork kNetwork = pointMedianNetwork(N);
    const Vector atJ = Lanes::load(window + first);
    const Vector positions = Lanes::add(Lanes::laneIndices(),
                                        Lanes::broadcast(static_cast<double>(first)));
    const Vector zero = Lanes::broadcast(0.0);
    const Vector one = Lanes::broadcast(1.0);
    const Vector infinity =
        Lanes::broadcast(std::numeric_limits<double>::infinity());

    Vector slopes[static_cast<std::size_t>(N)];
#pragma GCC unroll 64
    for (int l = 0; l < N; ++l) {
        // j - l, and 1 in the lane's own position so that no 0 / 0 is
        // computed there; that lane gets +infinity.
        const Vector steps =
            Lanes::sub(positions, Lanes::broadcast(static_cast<double>(l)));
        const Vector own = Lanes::equal(steps, zero);
        const Vector difference = Lanes::sub(Lanes::broadcast(window[l]), atJ);
        const Vector slope =
            Lanes::div(difference, Lanes::bitOr(steps, Lanes::bitAnd(own, one)));
        slopes[l] = Lanes::select(own, infinity, slope);
    }
    Vector lanes[static_cast<std::size_t>(N)];
#pragma GCC unroll 64
    for (int l = 0; l < N; ++l) lanes[l] = slopes[l];
    // Fully unrolled: every index below is a constant.
#pragma GCC unroll 600
    for (int c = 0; c < kNetwork.size; ++c) {
        const Vector a = lanes[kNetwork.comparators[c].low];
        const Vector b = lanes[kNetwork.comparators[c].high];
        lanes[kNetwork.comparators[c].low] = Lanes::min(b, a);
        lanes[kNetwork.comparators[c].high] = Lanes::max(a, b);
    }
    const Vector lower = lanes[kNetwork.lowerOut];
    const Vector upper = lanes[kNetwork.upperOut];
    Vector zeroMedian = Lanes::equal(lower, zero);
    Vector median = lower;
    if ((N - 1) % 2 == 0) {
        median = Lanes::mul(Lanes::add(upper, lower), Lanes::broadcast(0.5));
        zeroMedian = Lanes::bitAnd(zeroMedian, Lanes::equal(upper, zero));
    }
    if (N - 1 <= sort_steps::kInsertionSortMaxElements) {
        constexpr int kLowerRank = (N - 2) / 2;
        constexpr int kUpperRank = (N - 1) % 2 == 0 ? kLowerRank + 1 : kLowerRank;
        if (Lanes::maskBits(zeroMedian) != 0) {
            median = Lanes::select(
                zeroMedian, zeroMedianOfShortSort<Lanes, N>(slopes, kLowerRank, kUpperRank),
                median);
        }
        zeroMedian = zero;
    }
    Lanes::store(pointMedians + first, median);
    return static_cast<std::uint64_t>(Lanes::maskBits(zeroMedian)) << first;
}

using GroupKernel = std::uint64_t (*)(const double* window, std::int32_t first,
                                      double* pointMedians);

template <typename Lanes, std::size_t... Offsets>
constexpr std::array<GroupKernel, sizeof...(Offsets)> groupKernels(
    std::index_sequence<Offsets...> /*sizes from 2*/) {
    return {{&medianGroup<Lanes, static_cast<int>(Offsets) + 2>...}};
}

// The lane kernel's contract for kWidth <= n <= kLaneMaxPoints: groups of
// kWidth points, the last one shifted back to end at n (points computed
// twice get the same medians).
template <typename Lanes>
std::uint64_t laneMedians(const double* window, std::int32_t n,
                          double* pointMedians) {
    static constexpr auto kKernels = groupKernels<Lanes>(
        std::make_index_sequence<static_cast<std::size_t>(kLaneMaxPoints - 1)>());
    const GroupKernel group = kKernels[static_cast<std::size_t>(n - 2)];
    std::uint64_t zeroMedians = 0;
    for (std::int32_t first = 0; first < n; first += Lanes::kWidth) {
        const std::int32_t start = first + Lanes::kWidth <= n ? first : n - Lanes::kWidth;
        zeroMedians |= group(window, start, pointMedians);
    }
    return zeroMedians;
}

}  // namespace kernels
}  // namespace kelvara

#endif
