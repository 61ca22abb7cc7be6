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
// to the caller. One kernel per instruction set (kernels/); kernel_choice.h
// calls the chosen one.

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace kelvara {

// Largest window handled one lane per point: up to here the lanes are
// faster than the bracketed path, which takes over at the next size at
// about the same speed.
constexpr std::int32_t kLaneMaxPoints = 96;

// Points of a window of up to kLaneMaxPoints: point j is bit j % 64 of
// words[j / 64].
struct PointMask {
    static constexpr std::int32_t kWords = (kLaneMaxPoints + 63) / 64;
    std::uint64_t words[kWords];

    bool any() const {
        return std::any_of(std::begin(words), std::end(words),
                           [](std::uint64_t word) { return word != 0; });
    }
    bool has(std::int32_t j) const { return ((words[j / 64] >> (j % 64)) & 1u) != 0; }
    // Marks point first + i for every bit i of bits, 0 <= first; no bit
    // names a point past kLaneMaxPoints.
    void mark(std::int32_t first, std::uint64_t bits) {
        const std::int32_t word = first / 64;
        const std::int32_t offset = first % 64;
        words[word] |= bits << offset;
        if (offset != 0 && word + 1 < kWords) words[word + 1] |= bits >> (64 - offset);
    }
};

// Stores in pointMedians[0, n) the median of every point's n - 1 slopes,
// for a window of 2 <= n <= kLaneMaxPoints samples that are finite below
// 2^1021 in magnitude or infinite, at most one of each infinity (so no slope
// is NaN). Returns the points whose median is a zero (both middle values
// zero, for an even count) of a window of more than 8 points:
// pointMedians[j] is then not the sort's and must be recomputed.
using LaneMediansKernel = PointMask (*)(const double* window, std::int32_t n,
                                        double* pointMedians);

}  // namespace kelvara

#endif
