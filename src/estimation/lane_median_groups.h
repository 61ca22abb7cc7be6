#ifndef KELVARA_ESTIMATION_LANE_MEDIAN_GROUPS_H
#define KELVARA_ESTIMATION_LANE_MEDIAN_GROUPS_H

// The body of the lane kernels (lane_medians.h), written once over a Lanes
// type that wraps one instruction set's vector operations:
//   Vector, kWidth, load, store, broadcast, laneIndices, sub, add, mul, div,
//   min, max (with MINPD/MAXPD operand order), equal, bitAnd, bitOr, select,
//   maskBits.
// Each instruction set's file instantiates it with its own Lanes type,
// compiled for that instruction set.

#include <array>
#include <cstdint>
#include <limits>
#include <utility>

#include "estimation/lane_medians.h"
#include "estimation/rank_networks.h"

namespace kelvara {
namespace lane_groups {

// Medians of points [first, first + kWidth) of a window of N points; bit i
// of the result is set where point first + i's median is a zero.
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

    Vector lanes[static_cast<std::size_t>(N)];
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
        lanes[l] = Lanes::select(own, infinity, slope);
    }
    // Fully unrolled: every index below is a constant.
#pragma GCC unroll 600
    for (int c = 0; c < kNetwork.size; ++c) {
        const Vector a = lanes[kNetwork.comparators[c].low];
        const Vector b = lanes[kNetwork.comparators[c].high];
        lanes[kNetwork.comparators[c].low] = Lanes::min(b, a);
        lanes[kNetwork.comparators[c].high] = Lanes::max(a, b);
    }
    const Vector lower = lanes[kNetwork.lowerOut];
    Vector zeroMedian = Lanes::equal(lower, zero);
    if ((N - 1) % 2 == 1) {
        Lanes::store(pointMedians + first, lower);
    } else {
        const Vector upper = lanes[kNetwork.upperOut];
        Lanes::store(pointMedians + first,
                     Lanes::mul(Lanes::add(upper, lower), Lanes::broadcast(0.5)));
        zeroMedian = Lanes::bitAnd(zeroMedian, Lanes::equal(upper, zero));
    }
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

}  // namespace lane_groups
}  // namespace kelvara

#endif
