#ifndef KELVARA_ESTIMATION_LANE_MEDIANS_H
#define KELVARA_ESTIMATION_LANE_MEDIANS_H

// Point medians of small windows, one SIMD lane per point.
//
// Each lane of a vector register holds one point; the window's n positions
// l give n registers, lane by lane the point's slope to l, and +infinity at
// the lane's own position. A comparator network pruned to the two middle
// ranks of the n - 1 slopes (rank_networks.h) then yields every lane's
// median at once, branch-free. The +infinity stays above every slope, so
// the ranks of the slopes are unchanged. Small windows may order each
// lane's slopes otherwise (by distance round a block of points), which
// keeps the own position out of the network and every pair's slope
// divided once; a network's ranks do not depend on its inputs' order.
//
// Compare-exchanges only permute values, so the value at a rank is the one
// the sort would leave there, except that the sign of a zero is the sort's
// to decide: for up to 8 points the kernel finds it from the slopes' order
// (the sort of 7 or fewer values is an insertion sort, which keeps equal
// values in order); for larger windows such points are reported and left
// to the caller. One kernel per instruction set, laneMedians
// (kernels/kernel_list.h gives its contract); kernel_choice.h calls the
// chosen set's.

// kLaneMaxPoints and PointMask, which the kernel returns.
#include "estimation/kernels/kernel_types.h"

#endif
