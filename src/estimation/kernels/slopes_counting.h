#ifndef KELVARA_ESTIMATION_KERNELS_SLOPES_COUNTING_H
#define KELVARA_ESTIMATION_KERNELS_SLOPES_COUNTING_H

// The slope-counting kernel (slope_kernels.h), written once over a Lanes
// type (instruction_sets.h).

#include <cstdint>

#include "estimation/slope_arithmetic.h"
#include "estimation/slope_kernels.h"

namespace kelvara {
namespace kernels {

// The slopes of point j to the points l in [begin, end) (j outside that
// range), plainSlope(window[l], window[j], j, l), stored at out[l - begin]
// and counted below and above the bracket into *counts. kWidth lanes at a
// time, the step count j - l kept as a double (exact for every 32-bit
// value) and the counts as doubles (exact below 2^53); the lanes left over
// at the end one at a time.
template <typename Lanes>
void slopesCounting(const double* window, std::int32_t begin, std::int32_t end,
                    std::int32_t j, const Bracket& bracket, double* out,
                    OutsideCounts* counts) {
    using Vector = typename Lanes::Vector;
    std::int32_t l = begin;
    if (end - begin >= Lanes::kWidth) {
        const Vector pivot = Lanes::broadcast(window[j]);
        const Vector low = Lanes::broadcast(bracket.low);
        const Vector high = Lanes::broadcast(bracket.high);
        const Vector one = Lanes::broadcast(1.0);
        const Vector width = Lanes::broadcast(static_cast<double>(Lanes::kWidth));
        Vector steps =
            Lanes::sub(Lanes::broadcast(static_cast<double>(j - begin)), Lanes::laneIndices());
        Vector below = Lanes::broadcast(0.0);
        Vector above = below;
        for (; l + Lanes::kWidth <= end; l += Lanes::kWidth) {
            const Vector slope = Lanes::div(Lanes::sub(Lanes::load(window + l), pivot), steps);
            Lanes::store(out + (l - begin), slope);
            below = Lanes::add(below, Lanes::bitAnd(Lanes::less(slope, low), one));
            above = Lanes::add(above, Lanes::bitAnd(Lanes::less(high, slope), one));
            steps = Lanes::sub(steps, width);
        }
        counts->below += static_cast<std::int32_t>(Lanes::laneSum(below));
        counts->above += static_cast<std::int32_t>(Lanes::laneSum(above));
    }
    for (; l < end; ++l) {
        const double slope = plainSlope(window[l], window[j], j, l);
        out[l - begin] = slope;
        counts->below += slope < bracket.low ? 1 : 0;
        counts->above += slope > bracket.high ? 1 : 0;
    }
}

// The point slope-counting kernel's contract (slope_kernels.h): the slopes
// before j, then those after it.
template <typename Lanes>
OutsideCounts pointSlopesCounting(const double* window, std::int32_t n, std::int32_t j,
                                  const Bracket& bracket, double* slopes) {
    OutsideCounts counts{0, 0};
    slopesCounting<Lanes>(window, 0, j, j, bracket, slopes, &counts);
    slopesCounting<Lanes>(window, j + 1, n, j, bracket, slopes + j, &counts);
    return counts;
}

// The slopes of point j to the points l in [begin, end) (j outside that
// range) that lie in [low, high), appended to out at inside->kept in order
// of l, the others counted. A vector with a slope inside (rare where the
// range is narrow, so the branch is predictable) goes through a buffer of
// kWidth doubles, its inside lanes appended in lane order.
template <typename Lanes>
void slopesInside(const double* window, std::int32_t begin, std::int32_t end, std::int32_t j,
                  double low, double high, double* out, InsideSlopes* inside) {
    using Vector = typename Lanes::Vector;
    std::int32_t l = begin;
    std::int32_t kept = inside->kept;
    if (end - begin >= Lanes::kWidth) {
        const Vector pivot = Lanes::broadcast(window[j]);
        const Vector lowBound = Lanes::broadcast(low);
        const Vector highBound = Lanes::broadcast(high);
        const Vector one = Lanes::broadcast(1.0);
        const Vector width = Lanes::broadcast(static_cast<double>(Lanes::kWidth));
        Vector steps =
            Lanes::sub(Lanes::broadcast(static_cast<double>(j - begin)), Lanes::laneIndices());
        Vector below = Lanes::broadcast(0.0);
        Vector belowHigh = below;
        double lanes[Lanes::kWidth];
        for (; l + Lanes::kWidth <= end; l += Lanes::kWidth) {
            const Vector slope = Lanes::div(Lanes::sub(Lanes::load(window + l), pivot), steps);
            const Vector belowLow = Lanes::less(slope, lowBound);
            const Vector underHigh = Lanes::less(slope, highBound);
            below = Lanes::add(below, Lanes::bitAnd(belowLow, one));
            belowHigh = Lanes::add(belowHigh, Lanes::bitAnd(underHigh, one));
            const int insideLanes = Lanes::maskBits(underHigh) & ~Lanes::maskBits(belowLow);
            if (insideLanes != 0) {
                Lanes::store(lanes, slope);
                for (int k = 0; k < Lanes::kWidth; ++k) {
                    out[kept] = lanes[k];
                    kept += (insideLanes >> k) & 1;
                }
            }
            steps = Lanes::sub(steps, width);
        }
        const auto counted = static_cast<std::int32_t>(l - begin);
        inside->below += static_cast<std::int32_t>(Lanes::laneSum(below));
        inside->atOrAbove += counted - static_cast<std::int32_t>(Lanes::laneSum(belowHigh));
    }
    for (; l < end; ++l) {
        const double slope = plainSlope(window[l], window[j], j, l);
        out[kept] = slope;
        kept += static_cast<std::int32_t>(slope >= low) & static_cast<std::int32_t>(slope < high);
        inside->below += slope < low ? 1 : 0;
        inside->atOrAbove += slope >= high ? 1 : 0;
    }
    inside->kept = kept;
}

// The inside-slopes kernel's contract (slope_kernels.h).
template <typename Lanes>
InsideSlopes pointSlopesInside(const double* window, std::int32_t n, std::int32_t j,
                               double low, double high, double* slopes) {
    InsideSlopes inside{0, 0, 0};
    slopesInside<Lanes>(window, 0, j, j, low, high, slopes, &inside);
    slopesInside<Lanes>(window, j + 1, n, j, low, high, slopes, &inside);
    return inside;
}

}  // namespace kernels
}  // namespace kelvara

#endif
