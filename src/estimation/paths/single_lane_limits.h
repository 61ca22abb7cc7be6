#ifndef KELVARA_ESTIMATION_SINGLE_LANE_LIMITS_H
#define KELVARA_ESTIMATION_SINGLE_LANE_LIMITS_H

// The window sizes the single-lane middles kernel (its code in
// kernels/single_lane_middles.h) takes, and what it computes.
//
// Every point's middle float quotients, one SIMD lane per point: the lane
// kernel's network (lane_medians.h) run on the quotients the
// single-precision counting pass compares (slope_kernels.h), twice the
// lanes per register and without a division. Each middle quotient is one
// of its point's quotients, so the counting pass's margins tell, of every
// point, whether its median surely lies below or above a bracket. One
// kernel per instruction set, singleLaneMiddles (kernels/kernel_list.h
// gives its contract); kernel_choice.h calls the chosen set's.

#include <cstdint>

#include "estimation/order_statistics/rank_networks.h"

namespace kelvara {

// Smallest window the kernel takes: below, the lane kernel is about as
// fast as the bracket built on this one (at 32 to 36 points within a few
// percent either way on walks of prices, at 30 and 34 a tenth slower),
// whose fixed costs (the float window, the scouts, the selections, the
// points left open) outweigh what the network saves on so few points;
// from here walks, lines and returns gain 5 to 40 percent. Every set's
// register of floats fits.
constexpr std::int32_t kSingleLaneMinPoints = 37;
// Largest window the SSE2 and AVX sets' kernels take (8 or 16 vector
// registers): beyond, their networks spill so much that the bracketed path
// (bracketed_median.h) is faster.
constexpr std::int32_t kSingleLaneNarrowSetMaxPoints = 100;
// Largest window any set's kernel takes: the AVX-512 one, whose 32
// registers keep more of a network's values, is still faster than the
// bracketed path at the networks' limit (a third faster at 128 points on
// walks of prices).
constexpr std::int32_t kSingleLaneMaxPoints = kRankNetworkMaxInputs;

}  // namespace kelvara

#endif
