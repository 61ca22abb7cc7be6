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

#include "estimation/paths/lane_medians.h"
#include "estimation/order_statistics/rank_networks.h"
#include "estimation/order_statistics/sort_steps.h"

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

// The comparators of Network::kNetwork, a compile-time network, run on
// lanes in order. Fully unrolled: every index is a constant.
template <typename Lanes, typename Network>
void runNetwork(typename Lanes::Vector* lanes) {
    using Vector = typename Lanes::Vector;
    constexpr const RankNetwork& kNetwork = Network::kNetwork;
#pragma GCC unroll 1600
    for (int c = 0; c < kNetwork.size; ++c) {
        const Vector a = lanes[kNetwork.comparators[c].low];
        const Vector b = lanes[kNetwork.comparators[c].high];
        lanes[kNetwork.comparators[c].low] = Lanes::min(b, a);
        lanes[kNetwork.comparators[c].high] = Lanes::max(a, b);
    }
}

// The network of N points' medians among their slopes, each lane's own
// position one of its inputs (pointMedianNetwork).
template <int N>
struct PointMedianNetwork {
    static constexpr RankNetwork kNetwork = pointMedianNetwork(N);
};

template <typename Lanes, int N>
std::uint64_t mediansOfGroupSlopes(const typename Lanes::Vector* slopes, std::int32_t first,
                                   double* pointMedians);

// Smallest window whose groups compute their inputs just in time: from
// about here the inputs and the network's values no longer fit in the 16
// registers.
constexpr int kJustInTimeMinPoints = 18;

// Step counts -kLaneMaxPoints, ..., kLaneMaxPoints - 1: the kWidth entries
// from kLaneMaxPoints + first - l are the steps first + i - l of the lanes i
// of a group to position l, loaded rather than computed.
struct StepCounts {
    double steps[2 * kLaneMaxPoints];
};

constexpr StepCounts stepCounts() {
    StepCounts counts{};
    for (int i = 0; i < 2 * kLaneMaxPoints; ++i) counts.steps[i] = i - kLaneMaxPoints;
    return counts;
}

inline constexpr StepCounts kStepCounts = stepCounts();

// How a lane input combines a difference with its per-step table entry.
enum class StepOperation { kDivide, kMultiply };

// Input l of the lanes of points [first, first + kWidth): lane by lane,
// samples[l] - samples[j] divided by or multiplied with perStep[j - l]
// (perStep points into the middle of a table), or +infinity where that is
// a NaN: the minimum
// with +infinity replaces it, as MINPD and MINPS return their second
// operand when either is a NaN. The flags this raises are the call's own,
// dropped on return.
template <typename Lanes, StepOperation kOperation>
typename Lanes::Vector laneInputTo(const typename Lanes::Scalar* samples,
                                   const typename Lanes::Scalar* perStep, std::int32_t first,
                                   int l, typename Lanes::Vector atJ) {
    using Scalar = typename Lanes::Scalar;
    const typename Lanes::Vector byStep = Lanes::load(perStep + (first - l));
    const typename Lanes::Vector difference = Lanes::sub(Lanes::broadcast(samples[l]), atJ);
    const typename Lanes::Vector infinity =
        Lanes::broadcast(std::numeric_limits<Scalar>::infinity());
    if constexpr (kOperation == StepOperation::kDivide) {
        return Lanes::min(Lanes::div(difference, byStep), infinity);
    } else {
        return Lanes::min(Lanes::mul(difference, byStep), infinity);
    }
}

// Slopes of points [first, first + kWidth) to position l, and +infinity in
// the lane whose own position is l: there the quotient is 0 / 0 or NaN / 0,
// a NaN (no slope of the window is one).
template <typename Lanes>
typename Lanes::Vector slopesTo(const double* window, std::int32_t first, int l,
                                typename Lanes::Vector atJ) {
    return laneInputTo<Lanes, StepOperation::kDivide>(window, kStepCounts.steps + kLaneMaxPoints,
                                                      first, l, atJ);
}

// The median of each lane's N - 1 slopes from the network's middle
// outputs in lanes, as the sort's median combines them; *zeroMedian gets
// the lanes where that median is a zero (both middles zeros for an even
// count), whose sign the network does not tell.
template <typename Lanes, int N>
typename Lanes::Vector medianOfMiddles(const typename Lanes::Vector* lanes,
                                       const RankNetwork& network,
                                       typename Lanes::Vector* zeroMedian) {
    using Vector = typename Lanes::Vector;
    const Vector zero = Lanes::broadcast(0.0);
    const Vector lower = lanes[network.lowerOut];
    *zeroMedian = Lanes::equal(lower, zero);
    if ((N - 1) % 2 != 0) return lower;
    const Vector upper = lanes[network.upperOut];
    *zeroMedian = Lanes::bitAnd(*zeroMedian, Lanes::equal(upper, zero));
    return Lanes::mul(Lanes::add(upper, lower), Lanes::broadcast(0.5));
}

// The comparators between computing a slope and first reading it, and
// between computing two slopes in a row: about the division's latency and
// its throughput, in comparators (two instructions that may run in one
// cycle each).
constexpr int kSlopeLead = 24;
constexpr int kSlopeSpacing = 4;
// Smallest window whose groups reorder the network and compute the slopes
// ahead: below it, where most of the values fit in the registers,
// computing each as first read is faster.
constexpr int kSlopesAheadMinPoints = 21;

// The network of the just-in-time group kernels for N points: from
// kSlopesAheadMinPoints in the order that keeps few values live, and each
// input computed a little before its first read (inputSchedule), so that
// the divisions overlap the comparators; below, each computed as first
// read.
template <int N>
struct JustInTimeNetwork {
    static constexpr bool kAhead = N >= kSlopesAheadMinPoints;
    static constexpr RankNetwork kNetwork =
        kAhead ? fewLiveValuesOrder(pointMedianNetwork(N)) : pointMedianNetwork(N);
    static constexpr InputSchedule kSchedule =
        inputSchedule(kNetwork, N, kAhead ? kSlopeLead : 0, kAhead ? kSlopeSpacing : 0);
    static_assert(kSchedule.everyInputRead, "the network reads every input");
    static_assert(kSchedule.size <= 1600, "runJustInTime's loop is unrolled whole");
};

// Runs JustInTimeNetwork<N> on lanes[0, N), input l being inputTo(l),
// computed where the schedule places it; afterwards lanes[lowerOut] and
// lanes[upperOut] hold each lane's middle ranks. Each input is computed as
// the network nears its first read, so that it need not wait in memory.
template <typename Lanes, int N, typename InputTo>
void runJustInTime(typename Lanes::Vector* lanes, InputTo inputTo) {
    using Vector = typename Lanes::Vector;
    constexpr const InputSchedule& kSchedule = JustInTimeNetwork<N>::kSchedule;
    // Fully unrolled: every index below is a constant.
#pragma GCC unroll 1600
    for (int s = 0; s < kSchedule.size; ++s) {
        const int low = kSchedule.steps[s].low;
        const int high = kSchedule.steps[s].high;
        if (kSchedule.computesInput[s]) {
            lanes[low] = inputTo(low);
            continue;
        }
        const Vector a = lanes[low];
        const Vector b = lanes[high];
        lanes[low] = Lanes::min(b, a);
        lanes[high] = Lanes::max(a, b);
    }
}

// The group kernel (medianGroup's contract) for N >= kJustInTimeMinPoints,
// on JustInTimeNetwork<N>. Every zero median is left to the caller.
template <typename Lanes, int N>
std::uint64_t justInTimeMedianGroup(const double* window, std::int32_t first,
                                    double* pointMedians) {
    using Vector = typename Lanes::Vector;
    const Vector atJ = Lanes::load(window + first);
    Vector lanes[static_cast<std::size_t>(N)];
    runJustInTime<Lanes, N>(lanes, [&](int l) { return slopesTo<Lanes>(window, first, l, atJ); });
    Vector zeroMedian = Lanes::broadcast(0.0);
    const Vector median = medianOfMiddles<Lanes, N>(lanes, JustInTimeNetwork<N>::kNetwork,
                                                    &zeroMedian);
    Lanes::store(pointMedians + first, median);
    return static_cast<std::uint64_t>(Lanes::maskBits(zeroMedian));
}

// Medians of points [first, first + kWidth) of a window of N points; bit i
// of the result (not shifted by first) is set where point first + i's
// median is a zero whose sign is left to the caller (never for N - 1 <= 7
// slopes, which are resolved here). The group kernel below
// kJustInTimeMinPoints points.
template <typename Lanes, int N>
std::uint64_t medianGroup(const double* window, std::int32_t first,
                          double* pointMedians) {
    using Vector = typename Lanes::Vector;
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
    return mediansOfGroupSlopes<Lanes, N>(slopes, first, pointMedians);
}

// medianGroup's medians from the group's slopes[l], +infinity in each
// lane's own position.
template <typename Lanes, int N>
std::uint64_t mediansOfGroupSlopes(const typename Lanes::Vector* slopes, std::int32_t first,
                                   double* pointMedians) {
    using Vector = typename Lanes::Vector;
    const Vector zero = Lanes::broadcast(0.0);
    Vector lanes[static_cast<std::size_t>(N)];
#pragma GCC unroll 64
    for (int l = 0; l < N; ++l) lanes[l] = slopes[l];
    runNetwork<Lanes, PointMedianNetwork<N>>(lanes);
    Vector zeroMedian = zero;
    Vector median =
        medianOfMiddles<Lanes, N>(lanes, PointMedianNetwork<N>::kNetwork, &zeroMedian);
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
    return static_cast<std::uint64_t>(Lanes::maskBits(zeroMedian));
}

// Largest window whose groups share their slopes (sharedSlopeGroups).
constexpr std::int32_t kSharedSlopesMaxPoints = 16;

// The lane kernel for the windows of kWidth <= N <= kSharedSlopesMaxPoints
// that rotatedSlopeGroups does not take, every group at once: groups of
// kWidth points, the last one shifted back to end at N.
// A group's slopes to the positions of an earlier group are that group's
// slopes to its own positions, transposed: the slope of j to l and of l to
// j are one quotient with both operands negated, except where the
// difference is a zero (the samples compare equal), whose sign is the
// difference's, flipped where l > j. That sign is set only where the kernel
// gives zero medians' signs (N - 1 <= 7 slopes); for more, a zero median is
// left to the caller, and a zero's sign changes no other median. Only the
// rest is divided.
template <typename Lanes, int N>
std::uint64_t sharedSlopeGroups(const double* window, double* pointMedians) {
    using Vector = typename Lanes::Vector;
    constexpr int kWidth = Lanes::kWidth;
    constexpr int kGroups = (N + kWidth - 1) / kWidth;
    constexpr bool kZeroSignsKept = N - 1 <= sort_steps::kInsertionSortMaxElements;
    const Vector zero = Lanes::broadcast(0.0);
    const Vector one = Lanes::broadcast(1.0);
    const Vector negativeZero = Lanes::broadcast(-0.0);
    const Vector infinity = Lanes::broadcast(std::numeric_limits<double>::infinity());
    Vector slopes[static_cast<std::size_t>(kGroups)][static_cast<std::size_t>(N)];
#pragma GCC unroll 16
    for (int g = 0; g < kGroups; ++g) {
        const int first = g * kWidth < N - kWidth ? g * kWidth : N - kWidth;
        const Vector atJ = Lanes::load(window + first);
        const Vector positions = Lanes::add(Lanes::laneIndices(),
                                            Lanes::broadcast(static_cast<double>(first)));
#pragma GCC unroll 16
        for (int h = 0; h < g; ++h) {
            Vector block[static_cast<std::size_t>(kWidth)];
#pragma GCC unroll 4
            for (int k = 0; k < kWidth; ++k) block[k] = slopes[h][first + k];
            Lanes::transpose(block);
#pragma GCC unroll 4
            for (int k = 0; k < kWidth; ++k) {
                const int l = h * kWidth + k;
                if constexpr (!kZeroSignsKept) {
                    slopes[g][l] = block[k];
                    continue;
                }
                const Vector difference = Lanes::sub(Lanes::broadcast(window[l]), atJ);
                const Vector afterJ =
                    Lanes::less(positions, Lanes::broadcast(static_cast<double>(l)));
                const Vector zeroSlope =
                    Lanes::bitXor(difference, Lanes::bitAnd(afterJ, negativeZero));
                slopes[g][l] =
                    Lanes::select(Lanes::equal(difference, zero), zeroSlope, block[k]);
            }
        }
#pragma GCC unroll 16
        for (int l = g * kWidth; l < N; ++l) {
            // 1 in the lane's own position, whose quotient is replaced.
            const Vector steps =
                Lanes::sub(positions, Lanes::broadcast(static_cast<double>(l)));
            const Vector own = Lanes::equal(steps, zero);
            const Vector difference = Lanes::sub(Lanes::broadcast(window[l]), atJ);
            slopes[g][l] = Lanes::div(difference, Lanes::bitOr(steps, Lanes::bitAnd(own, one)));
        }
#pragma GCC unroll 4
        for (int l = first; l < first + kWidth; ++l) {
            const Vector own = Lanes::equal(positions, Lanes::broadcast(static_cast<double>(l)));
            slopes[g][l] = Lanes::select(own, infinity, slopes[g][l]);
        }
    }
    std::uint64_t zeroMedians = 0;
#pragma GCC unroll 16
    for (int g = 0; g < kGroups; ++g) {
        const int first = g * kWidth < N - kWidth ? g * kWidth : N - kWidth;
        zeroMedians |= mediansOfGroupSlopes<Lanes, N>(slopes[g], first, pointMedians) << first;
    }
    return zeroMedians;
}

// Steps j - l of rotatedSlopeGroups: steps[d + kBlocks - 1][e] holds in
// lane i the step from point i of a block to point (i + e) mod kWidth of
// the block d blocks before it.
template <int kWidth, int kBlocks>
struct RotatedSteps {
    double steps[static_cast<std::size_t>(2 * kBlocks - 1)][static_cast<std::size_t>(kWidth)]
                [static_cast<std::size_t>(kWidth)];
};

template <int kWidth, int kBlocks>
constexpr RotatedSteps<kWidth, kBlocks> rotatedSteps() {
    RotatedSteps<kWidth, kBlocks> table{};
    for (int d = 1 - kBlocks; d < kBlocks; ++d) {
        for (int e = 0; e < kWidth; ++e) {
            for (int i = 0; i < kWidth; ++i) {
                table.steps[d + kBlocks - 1][e][i] = d * kWidth + i - (i + e) % kWidth;
            }
        }
    }
    return table;
}

// Floors of the slots toward the last block of rotatedSlopeGroups, whose
// first kTail lanes are points: floors[e] holds in lane i +infinity where
// point (i + e) mod kWidth of that block is none, -infinity elsewhere.
template <int kWidth>
struct TailFloors {
    double floors[static_cast<std::size_t>(kWidth)][static_cast<std::size_t>(kWidth)];
};

template <int kWidth>
constexpr TailFloors<kWidth> tailFloors(int tail) {
    TailFloors<kWidth> table{};
    for (int e = 0; e < kWidth; ++e) {
        for (int i = 0; i < kWidth; ++i) {
            table.floors[e][i] = (i + e) % kWidth < tail ? -std::numeric_limits<double>::infinity()
                                                         : std::numeric_limits<double>::infinity();
        }
    }
    return table;
}

// The network of rotatedSlopeGroups for N points in kSlots slots: the
// middle ranks of N - 1 slopes among kSlots - 1 inputs, the others +infinity.
template <int N, int kSlots>
struct RotatedNetwork {
    static constexpr RankNetwork kNetwork = buildRankNetwork(kSlots - 1, (N - 2) / 2, (N - 1) / 2);
};

// Largest window of rotatedSlopeGroups: beyond, its slots no longer fit
// the registers and the just-in-time groups, which compute each slope as
// the network nears it, are as fast (at 40 points) or faster (48); and the
// slots, about n * n / kWidth vectors on the stack (8 KiB at 32 points),
// would soon outgrow the 16 KiB a call may take there.
constexpr std::int32_t kRotatedMaxPoints = 32;

// The lane kernel for windows of N points, N - 1 > 7 (zero medians left to
// the caller), N <= kRotatedMaxPoints, in blocks of kWidth points, every
// pair's slope divided once. Lane i of block g holds, in slot (h, e), its
// slope to point (i + e) mod kWidth of block h: the rotations of block h's
// samples give every slot one vector division, and a lane's own position
// is always slot (g, 0), left out of the network. A slope seen from the
// other point is the same quotient up to a zero's sign: slot (h, e) of
// block g > h is slot (g, kWidth - e) of block h rotated by e, and within a
// block, slot e > kWidth / 2 is slot kWidth - e rotated by e.
// A last block of kTail < kWidth points is loaded from the window's last
// kWidth samples, rotated so that its points come first; its other lanes
// hold earlier points, so every quotient is of two samples, and the slots
// toward them are raised to +infinity (which leaves every point's middle
// ranks among its N - 1 slopes where they were).
template <typename Lanes, int N>
std::uint64_t rotatedSlopeGroups(const double* window, double* pointMedians) {
    using Vector = typename Lanes::Vector;
    constexpr int kWidth = Lanes::kWidth;
    constexpr int kBlocks = (N + kWidth - 1) / kWidth;
    constexpr int kLast = kBlocks - 1;
    constexpr int kTail = N - kLast * kWidth;
    constexpr int kSlots = kBlocks * kWidth;
    static_assert(N >= kWidth && N - 1 > sort_steps::kInsertionSortMaxElements &&
                      N <= kRotatedMaxPoints,
                  "the window fills one block, zero medians are left to the caller");
    static constexpr RotatedSteps<kWidth, kBlocks> kSteps = rotatedSteps<kWidth, kBlocks>();
    static constexpr TailFloors<kWidth> kFloors = tailFloors<kWidth>(kTail);
    Vector samples[static_cast<std::size_t>(kBlocks)];
#pragma GCC unroll 8
    for (int b = 0; b < kLast; ++b) samples[b] = Lanes::load(window + b * kWidth);
    samples[kLast] = Lanes::rotate(Lanes::load(window + N - kWidth), kWidth - kTail);
    const auto divided = [&](int g, int h, int e) {
        return Lanes::div(Lanes::sub(Lanes::rotate(samples[h], e), samples[g]),
                          Lanes::load(kSteps.steps[g - h + kBlocks - 1][e]));
    };
    // One vector more per block than it fills: blocks a power of two
    // kilobytes apart would have loads wait for stores to other blocks that
    // share their low address bits (4 KiB aliasing; a quarter slower at 32
    // points on AVX where it happened).
    Vector slots[static_cast<std::size_t>(kBlocks)][static_cast<std::size_t>(kSlots + 1)];
#pragma GCC unroll 8
    for (int g = 0; g < kBlocks; ++g) {
#pragma GCC unroll 8
        for (int e = 1; e <= kWidth / 2; ++e) slots[g][g * kWidth + e] = divided(g, g, e);
#pragma GCC unroll 8
        for (int e = kWidth / 2 + 1; e < kWidth; ++e) {
            slots[g][g * kWidth + e] = Lanes::rotate(slots[g][g * kWidth + kWidth - e], e);
        }
#pragma GCC unroll 8
        for (int h = 0; h < kBlocks; ++h) {
            if (h == g) continue;
#pragma GCC unroll 8
            for (int e = 0; e < kWidth; ++e) {
                slots[g][h * kWidth + e] =
                    h > g ? divided(g, h, e)
                          : Lanes::rotate(slots[h][g * kWidth + (kWidth - e) % kWidth], e);
            }
        }
    }
    std::uint64_t zeroMedians = 0;
    // A partial last block first: the lanes before its points, stored with
    // it, are stored again by the blocks they belong to.
#pragma GCC unroll 8
    for (int b = 0; b < kBlocks; ++b) {
        const int g = kTail < kWidth ? kLast - b : b;
        Vector lanes[static_cast<std::size_t>(kSlots - 1)];
#pragma GCC unroll 64
        for (int s = 0; s < kSlots - 1; ++s) {
            const int slot = s < g * kWidth ? s : s + 1;
            lanes[s] = slots[g][slot];
            // MAXPD returns its second operand where the first is a NaN (an
            // idle lane may hold the infinite sample a slot also reads), so
            // a slot toward an idle lane is +infinity whatever its quotient.
            if (kTail < kWidth && slot >= kLast * kWidth) {
                lanes[s] = Lanes::max(lanes[s], Lanes::load(kFloors.floors[slot - kLast * kWidth]));
            }
        }
        runNetwork<Lanes, RotatedNetwork<N, kSlots>>(lanes);
        Vector zeroMedian = Lanes::broadcast(0.0);
        const Vector median =
            medianOfMiddles<Lanes, N>(lanes, RotatedNetwork<N, kSlots>::kNetwork, &zeroMedian);
        auto zeroBits = static_cast<std::uint64_t>(Lanes::maskBits(zeroMedian));
        if (g == kLast && kTail < kWidth) {
            Lanes::store(pointMedians + N - kWidth, Lanes::rotate(median, kTail));
            zeroBits &= (std::uint64_t{1} << kTail) - 1;
        } else {
            Lanes::store(pointMedians + g * kWidth, median);
        }
        zeroMedians |= zeroBits << (g * kWidth);
    }
    return zeroMedians;
}

// Whether rotatedSlopeGroups takes windows of N points on Lanes: where
// the last block leaves at most one lane idle, or two blocks hold the
// window. Idle lanes in the last block widen every point's network by their
// number (at two or three, 5 to 13 percent slower than the other kernels
// on walks of prices). Two lanes take it only up to kRotatedNarrowMaxPoints:
// beyond, its slots fill their registers sooner.
constexpr std::int32_t kRotatedNarrowMaxPoints = 20;

template <typename Lanes, int N>
constexpr bool rotatedTakes() {
    constexpr int kWidth = Lanes::kWidth;
    constexpr int kBlocks = (N + kWidth - 1) / kWidth;
    constexpr int kIdle = kBlocks * kWidth - N;
    constexpr int kMaxPoints = kWidth == 2 ? kRotatedNarrowMaxPoints : kRotatedMaxPoints;
    return N - 1 > sort_steps::kInsertionSortMaxElements && N <= kMaxPoints &&
           (kIdle <= 1 || kBlocks == 2);
}

// A kernel for a whole window of at most 64 points; returns its zero
// medians' bits.
using WindowKernel = std::uint64_t (*)(const double* window, double* pointMedians);

// The whole-window kernel for N points, or none where the groups run in
// turn: the rotated one where it takes N, else, up to
// kSharedSlopesMaxPoints, the shared-slopes one.
template <typename Lanes, int N>
constexpr WindowKernel windowKernel() {
    if constexpr (rotatedTakes<Lanes, N>()) {
        return &rotatedSlopeGroups<Lanes, N>;
    } else if constexpr (N <= kSharedSlopesMaxPoints) {
        return &sharedSlopeGroups<Lanes, N>;
    } else {
        return nullptr;
    }
}

template <typename Lanes, std::size_t... Offsets>
constexpr std::array<WindowKernel, sizeof...(Offsets)> windowKernels(
    std::index_sequence<Offsets...> /*sizes from kWidth*/) {
    return {{windowKernel<Lanes, static_cast<int>(Offsets) + Lanes::kWidth>()...}};
}

using GroupKernel = std::uint64_t (*)(const double* window, std::int32_t first,
                                      double* pointMedians);

// The group kernel for windows of N points.
template <typename Lanes, int N>
constexpr GroupKernel groupKernel() {
    if constexpr (N >= kJustInTimeMinPoints) {
        return &justInTimeMedianGroup<Lanes, N>;
    } else {
        return &medianGroup<Lanes, N>;
    }
}

template <typename Lanes, std::size_t... Offsets>
constexpr std::array<GroupKernel, sizeof...(Offsets)> groupKernels(
    std::index_sequence<Offsets...> /*sizes from 2*/) {
    return {{groupKernel<Lanes, static_cast<int>(Offsets) + 2>()...}};
}

// The lane kernel's contract for kWidth <= n <= kLaneMaxPoints: a
// whole-window kernel up to kRotatedMaxPoints where one takes n, else
// groups of kWidth points in turn, the last one shifted back to end at n
// (points computed twice get the same medians).
template <typename Lanes>
PointMask laneMedians(const double* window, std::int32_t n, double* pointMedians) {
    PointMask zeroMedians{};
    static_assert(kSharedSlopesMaxPoints <= kRotatedMaxPoints, "one table of window kernels");
    static constexpr auto kWindowKernels = windowKernels<Lanes>(std::make_index_sequence<
        static_cast<std::size_t>(kRotatedMaxPoints - Lanes::kWidth + 1)>());
    if (n <= kRotatedMaxPoints) {
        const WindowKernel whole = kWindowKernels[static_cast<std::size_t>(n - Lanes::kWidth)];
        if (whole != nullptr) {
            zeroMedians.mark(0, whole(window, pointMedians));
            return zeroMedians;
        }
    }
    static constexpr auto kKernels = groupKernels<Lanes>(
        std::make_index_sequence<static_cast<std::size_t>(kLaneMaxPoints - 1)>());
    const GroupKernel group = kKernels[static_cast<std::size_t>(n - 2)];
    for (std::int32_t first = 0; first < n; first += Lanes::kWidth) {
        const std::int32_t start = first + Lanes::kWidth <= n ? first : n - Lanes::kWidth;
        zeroMedians.mark(start, group(window, start, pointMedians));
    }
    return zeroMedians;
}

}  // namespace kernels
}  // namespace kelvara

#endif
