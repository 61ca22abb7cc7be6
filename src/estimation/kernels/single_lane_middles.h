#ifndef KELVARA_ESTIMATION_KERNELS_SINGLE_LANE_MIDDLES_H
#define KELVARA_ESTIMATION_KERNELS_SINGLE_LANE_MIDDLES_H

// The single-lane middles kernel (kernel_list.h; its window sizes in
// paths/single_lane_limits.h), written once over a set's single-precision
// Lanes type (instruction_sets.h) on the lane kernel's networks
// (lane_median_groups.h).

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>

#include "estimation/kernels/lane_median_groups.h"
#include "estimation/paths/single_lane_limits.h"

namespace kelvara {
namespace kernels {

// fl(1 / t) at kSingleLaneMaxPoints + t for 0 < |t| < kSingleLaneMaxPoints (the
// rounding is symmetric, so each is the negated 1 / |t| of the counting
// pass for t < 0), and +infinity at t = 0: a point's own lane multiplies
// its zero difference by +infinity, a NaN, which laneInputTo replaces by
// +infinity, above every quotient.
struct StepReciprocals {
    float values[2 * kSingleLaneMaxPoints];
};

constexpr StepReciprocals stepReciprocals() {
    StepReciprocals table{};
    for (int t = 1; t < kSingleLaneMaxPoints; ++t) {
        const float reciprocal = 1.0F / static_cast<float>(t);
        table.values[kSingleLaneMaxPoints + t] = reciprocal;
        table.values[kSingleLaneMaxPoints - t] = -reciprocal;
    }
    table.values[kSingleLaneMaxPoints] = std::numeric_limits<float>::infinity();
    return table;
}

inline constexpr StepReciprocals kStepReciprocals = stepReciprocals();

// Quotients of points [first, first + kWidth) to position l:
// fl(values[l] - values[j]) * fl(1 / (j - l)), the counting pass's
// quotient with both operands negated, so the same bits; +infinity in the
// lane whose own position is l, where a zero meets +infinity.
template <typename SingleLanes>
typename SingleLanes::Vector quotientsTo(const float* values, std::int32_t first, int l,
                                         typename SingleLanes::Vector atJ) {
    return laneInputTo<SingleLanes, StepOperation::kMultiply>(
        values, kStepReciprocals.values + kSingleLaneMaxPoints, first, l, atJ);
}

// The middles of points [first, first + kWidth) of a window of N points.
template <typename SingleLanes, int N>
void singleMiddlesGroup(const float* values, std::int32_t first, float* lower, float* upper) {
    using Vector = typename SingleLanes::Vector;
    const Vector atJ = SingleLanes::load(values + first);
    Vector lanes[static_cast<std::size_t>(N)];
    runJustInTime<SingleLanes, N>(
        lanes, [&](int l) { return quotientsTo<SingleLanes>(values, first, l, atJ); });
    constexpr const RankNetwork& kNetwork = JustInTimeNetwork<N>::kNetwork;
    SingleLanes::store(lower + first, lanes[kNetwork.lowerOut]);
    SingleLanes::store(upper + first, lanes[kNetwork.upperOut]);
}

using SingleMiddlesGroup = void (*)(const float* values, std::int32_t first, float* lower,
                                    float* upper);

template <typename SingleLanes, std::size_t... Offsets>
constexpr std::array<SingleMiddlesGroup, sizeof...(Offsets)> singleMiddlesGroups(
    std::index_sequence<Offsets...> /*sizes from kSingleLaneMinPoints*/) {
    return {{&singleMiddlesGroup<SingleLanes, static_cast<int>(Offsets) + kSingleLaneMinPoints>...}};
}

// The kernel's contract for n <= kMaxPoints: groups of kWidth points from
// begin, the last one shifted back to end at n where it would pass it
// (points computed twice get the same middles).
template <typename SingleLanes, int kMaxPoints>
void singleLaneMiddles(const float* values, std::int32_t n, std::int32_t begin,
                       std::int32_t end, float* lower, float* upper) {
    static_assert(SingleLanes::kWidth <= kSingleLaneMinPoints, "every window fills a group");
    static_assert(kMaxPoints <= kSingleLaneMaxPoints, "the step table reaches every window");
    static constexpr auto kGroups = singleMiddlesGroups<SingleLanes>(std::make_index_sequence<
        static_cast<std::size_t>(kMaxPoints - kSingleLaneMinPoints + 1)>());
    const SingleMiddlesGroup group = kGroups[static_cast<std::size_t>(n - kSingleLaneMinPoints)];
    for (std::int32_t first = begin; first < end; first += SingleLanes::kWidth) {
        group(values, first + SingleLanes::kWidth <= n ? first : n - SingleLanes::kWidth, lower,
              upper);
    }
}

}  // namespace kernels
}  // namespace kelvara

#endif
