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

}  // namespace kernels
}  // namespace kelvara

#endif
