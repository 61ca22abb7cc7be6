#ifndef KELVARA_ESTIMATION_KERNELS_SHORT_WINDOW_GROUPS_H
#define KELVARA_ESTIMATION_KERNELS_SHORT_WINDOW_GROUPS_H

// The short-window kernel (short_window.h), written once over a Lanes type
// (instruction_sets.h) and instantiated by each instruction set's file.

#include <array>
#include <cstdint>
#include <utility>

#include "estimation/paths/short_window.h"

namespace kelvara {
namespace kernels {

// sort_steps::insertionSort of values[g][0, M) in every lane at once, for
// G independent groups, their steps interleaved: v moves down past each
// earlier value that is not <= it and stops at the first that is, so equal
// values keep their order and NaN moves as the sort moves it. moving marks
// the lanes where v has passed every value above q.
template <typename Lanes, int M, int G>
void insertionSortInLanes(typename Lanes::Vector (*values)[static_cast<std::size_t>(M)]) {
    using Vector = typename Lanes::Vector;
#pragma GCC unroll 8
    for (int p = 1; p < M; ++p) {
        Vector v[static_cast<std::size_t>(G)];
        Vector moving[static_cast<std::size_t>(G)];
#pragma GCC unroll 2
        for (int g = 0; g < G; ++g) {
            v[g] = values[g][p];
            moving[g] = Lanes::notLessEqual(values[g][p - 1], v[g]);
            values[g][p] = Lanes::select(moving[g], values[g][p - 1], v[g]);
        }
#pragma GCC unroll 8
        for (int q = p - 2; q >= 0; --q) {
#pragma GCC unroll 2
            for (int g = 0; g < G; ++g) {
                const Vector passes =
                    Lanes::bitAnd(moving[g], Lanes::notLessEqual(values[g][q], v[g]));
                values[g][q + 1] = Lanes::select(
                    passes, values[g][q], Lanes::select(moving[g], v[g], values[g][q + 1]));
                moving[g] = passes;
            }
        }
#pragma GCC unroll 2
        for (int g = 0; g < G; ++g) values[g][0] = Lanes::select(moving[g], v[g], values[g][0]);
    }
}

// The median of sorted[0, M) in every lane: (upper + lower) * 0.5 for an
// even M, without the half-scale case (the short-window path takes no
// sample whose slopes could sum beyond the double range).
template <typename Lanes, int M>
typename Lanes::Vector medianOfSortedLanes(const typename Lanes::Vector* sorted) {
    constexpr int kLower = (M - 1) / 2;
    if (M % 2 == 1) return sorted[kLower];
    return Lanes::mul(Lanes::add(sorted[kLower + 1], sorted[kLower]), Lanes::broadcast(0.5));
}

// Points [first, first + kWidth) of a window of N points, lane by lane.
template <typename Lanes>
struct PointGroup {
    typename Lanes::Vector samples;    // window[j]
    typename Lanes::Vector positions;  // j

    PointGroup(const double* window, std::int32_t first)
        : samples(Lanes::load(window + first)),
          positions(Lanes::add(Lanes::laneIndices(),
                               Lanes::broadcast(static_cast<double>(first)))) {}
};

// slopes[l] for l in [from, N): lane by lane the group's point's slope to
// l, whatever in the lane's own position (its quotient is by 1, unused).
template <typename Lanes, int N>
void groupSlopes(const double* window, const PointGroup<Lanes>& group, int from,
                 typename Lanes::Vector* slopes) {
    using Vector = typename Lanes::Vector;
    const Vector zero = Lanes::broadcast(0.0);
    const Vector one = Lanes::broadcast(1.0);
#pragma GCC unroll 8
    for (int l = from; l < N; ++l) {
        const Vector steps =
            Lanes::sub(group.positions, Lanes::broadcast(static_cast<double>(l)));
        const Vector own = Lanes::equal(steps, zero);
        const Vector difference = Lanes::sub(Lanes::broadcast(window[l]), group.samples);
        slopes[l] = Lanes::div(difference, Lanes::bitOr(steps, Lanes::bitAnd(own, one)));
    }
}

// Each lane's slopes in order of l, its own position left out.
template <typename Lanes, int N>
void slopesWithoutOwn(const PointGroup<Lanes>& group, const typename Lanes::Vector* slopes,
                      typename Lanes::Vector* ordered) {
#pragma GCC unroll 8
    for (int k = 0; k < N - 1; ++k) {
        const auto beforeOwn =
            Lanes::less(Lanes::broadcast(static_cast<double>(k)), group.positions);
        ordered[k] = Lanes::select(beforeOwn, slopes[k], slopes[k + 1]);
    }
}

// Medians of points [first, first + kWidth) of a window of N points.
template <typename Lanes, int N>
void shortWindowGroup(const double* window, std::int32_t first, double* pointMedians) {
    using Vector = typename Lanes::Vector;
    constexpr int kSlopes = N - 1;
    const PointGroup<Lanes> group(window, first);
    Vector slopes[static_cast<std::size_t>(N)];
    groupSlopes<Lanes, N>(window, group, 0, slopes);
    Vector ordered[1][static_cast<std::size_t>(kSlopes)];
    slopesWithoutOwn<Lanes, N>(group, slopes, ordered[0]);
    insertionSortInLanes<Lanes, kSlopes, 1>(ordered);
    Lanes::store(pointMedians + first, medianOfSortedLanes<Lanes, kSlopes>(ordered[0]));
}

// Medians of every point of a window of kWidth < N <= 2 kWidth points, in
// two groups: the first points and the last. The last group's slopes to
// the first kWidth positions are the first group's to the last positions,
// transposed: the slope of j to l and of l to j are one quotient with
// both operands negated, except where the difference is a zero (l's and
// j's samples compare equal), whose sign is the difference's, flipped
// where l > j. So kWidth quotients of the second group are not divided
// again.
template <typename Lanes, int N>
void shortWindowPair(const double* window, double* pointMedians) {
    using Vector = typename Lanes::Vector;
    constexpr int kWidth = Lanes::kWidth;
    constexpr int kSlopes = N - 1;
    static_assert(kWidth < N && N <= 2 * kWidth, "two groups cover the window");
    const PointGroup<Lanes> front(window, 0);
    const PointGroup<Lanes> back(window, N - kWidth);
    Vector frontSlopes[static_cast<std::size_t>(N)];
    Vector backSlopes[static_cast<std::size_t>(N)];
    groupSlopes<Lanes, N>(window, front, 0, frontSlopes);
    groupSlopes<Lanes, N>(window, back, kWidth, backSlopes);
    Vector mirrored[static_cast<std::size_t>(kWidth)];
#pragma GCC unroll 8
    for (int k = 0; k < kWidth; ++k) mirrored[k] = frontSlopes[N - kWidth + k];
    Lanes::transpose(mirrored);
    const Vector zero = Lanes::broadcast(0.0);
    const Vector negativeZero = Lanes::broadcast(-0.0);
#pragma GCC unroll 8
    for (int l = 0; l < kWidth; ++l) {
        const Vector difference = Lanes::sub(Lanes::broadcast(window[l]), back.samples);
        const Vector afterJ =
            Lanes::less(back.positions, Lanes::broadcast(static_cast<double>(l)));
        const Vector zeroSlope = Lanes::bitXor(difference, Lanes::bitAnd(afterJ, negativeZero));
        backSlopes[l] = Lanes::select(Lanes::equal(difference, zero), zeroSlope, mirrored[l]);
    }
    Vector ordered[2][static_cast<std::size_t>(kSlopes)];
    slopesWithoutOwn<Lanes, N>(front, frontSlopes, ordered[0]);
    slopesWithoutOwn<Lanes, N>(back, backSlopes, ordered[1]);
    insertionSortInLanes<Lanes, kSlopes, 2>(ordered);
    // The back group is stored first: the front group's store wins where
    // they overlap (both hold the same medians there).
    Lanes::store(pointMedians + (N - kWidth), medianOfSortedLanes<Lanes, kSlopes>(ordered[1]));
    Lanes::store(pointMedians, medianOfSortedLanes<Lanes, kSlopes>(ordered[0]));
}

using ShortGroupKernel = void (*)(const double* window, std::int32_t first,
                                  double* pointMedians);
using ShortPairKernel = void (*)(const double* window, double* pointMedians);

template <typename Lanes, std::size_t... Offsets>
constexpr std::array<ShortGroupKernel, sizeof...(Offsets)> shortGroupKernels(
    std::index_sequence<Offsets...> /*sizes from 2*/) {
    return {{&shortWindowGroup<Lanes, static_cast<int>(Offsets) + 2>...}};
}

template <typename Lanes, std::size_t... Offsets>
constexpr std::array<ShortPairKernel, sizeof...(Offsets)> shortPairKernels(
    std::index_sequence<Offsets...> /*sizes from kWidth + 1*/) {
    return {{&shortWindowPair<Lanes, static_cast<int>(Offsets) + Lanes::kWidth + 1>...}};
}

// The short-window kernel's contract for kWidth <= n <= kShortWindowMaxPoints:
// two groups sharing their slopes where two cover the window, else groups
// of kWidth points, the last one shifted back to end at n (points computed
// twice get the same medians).
template <typename Lanes>
void shortWindowMedians(const double* window, std::int32_t n, double* pointMedians) {
    constexpr std::int32_t kWidth = Lanes::kWidth;
    if (n > kWidth && n <= 2 * kWidth) {
        static constexpr auto kPairs =
            shortPairKernels<Lanes>(std::make_index_sequence<static_cast<std::size_t>(kWidth)>());
        kPairs[static_cast<std::size_t>(n - kWidth - 1)](window, pointMedians);
        return;
    }
    static constexpr auto kKernels = shortGroupKernels<Lanes>(
        std::make_index_sequence<static_cast<std::size_t>(kShortWindowMaxPoints - 1)>());
    const ShortGroupKernel group = kKernels[static_cast<std::size_t>(n - 2)];
    for (std::int32_t first = 0; first < n; first += kWidth) {
        const std::int32_t start = first + kWidth <= n ? first : n - kWidth;
        group(window, start, pointMedians);
    }
}

// The short-sort middle kernel for M values, the same in every lane.
template <typename Lanes, int M>
MiddlePair shortSortMiddleOf(const double* values) {
    using Vector = typename Lanes::Vector;
    Vector copies[static_cast<std::size_t>(M)];
#pragma GCC unroll 8
    for (int k = 0; k < M; ++k) copies[k] = Lanes::broadcast(values[k]);
    insertionSortInLanes<Lanes, M, 1>(&copies);
    double lower[static_cast<std::size_t>(Lanes::kWidth)];
    double upper[static_cast<std::size_t>(Lanes::kWidth)];
    Lanes::store(lower, copies[(M - 1) / 2]);
    Lanes::store(upper, copies[M / 2]);
    return MiddlePair{lower[0], upper[0]};
}

using ShortSortKernel = MiddlePair (*)(const double* values);

template <typename Lanes, std::size_t... Offsets>
constexpr std::array<ShortSortKernel, sizeof...(Offsets)> shortSortKernels(
    std::index_sequence<Offsets...> /*counts from 2*/) {
    return {{&shortSortMiddleOf<Lanes, static_cast<int>(Offsets) + 2>...}};
}

// The short-sort middle kernel's contract (short_window.h).
template <typename Lanes>
MiddlePair shortSortMiddle(const double* values, std::int32_t count) {
    static constexpr auto kKernels = shortSortKernels<Lanes>(
        std::make_index_sequence<static_cast<std::size_t>(kShortWindowMaxPoints - 1)>());
    return kKernels[static_cast<std::size_t>(count - 2)](values);
}

}  // namespace kernels
}  // namespace kelvara

#endif
