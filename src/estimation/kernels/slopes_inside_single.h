#ifndef KELVARA_ESTIMATION_KERNELS_SLOPES_INSIDE_SINGLE_H
#define KELVARA_ESTIMATION_KERNELS_SLOPES_INSIDE_SINGLE_H

// The single-precision inside-slopes kernel (pointSlopesInsideSingle in
// kernel_list.h), written once over a set's single-precision Lanes
// type (instruction_sets.h): a vectorised pass of float quotients places
// the slopes it can, and marks the rest in a bit set, which a scalar pass
// then divides exactly, in order of l.

#include <cstddef>
#include <cstdint>

#include "estimation/arithmetic/slope_arithmetic.h"
#include "estimation/kernels/slope_kernels.h"

namespace kelvara {
namespace kernels {

// 1 / d rounded to a float at kSignedReciprocalsMiddle + d for every
// distance |d| < kSingleSlopeCountsMaxPoints, negative for d < 0 (the
// rounding is symmetric, so each is the negated 1 / |d| of the counting
// pass), and 0 at d = 0.
constexpr std::int32_t kSignedReciprocalsMiddle = kSingleSlopeCountsMaxPoints;

struct SignedSingleReciprocals {
    float values[static_cast<std::size_t>(2 * kSingleSlopeCountsMaxPoints)];
};

constexpr SignedSingleReciprocals signedSingleReciprocals() {
    SignedSingleReciprocals table{};
    for (std::int32_t d = 1; d < kSingleSlopeCountsMaxPoints; ++d) {
        const float reciprocal = 1.0F / static_cast<float>(d);
        table.values[static_cast<std::size_t>(kSignedReciprocalsMiddle + d)] = reciprocal;
        table.values[static_cast<std::size_t>(kSignedReciprocalsMiddle - d)] = -reciprocal;
    }
    return table;
}

inline constexpr SignedSingleReciprocals kSignedSingleReciprocals = signedSingleReciprocals();

// Point j's lanes l in [0, n) that the float quotients leave open, as bits
// of open[l / 64], and the counts of those they place.
struct FloatPlacement {
    std::uint64_t open[kSingleSlopeCountsMaxPoints / 64];
    std::int32_t below;
    std::int32_t above;
};

// The vectorised pass: the quotient (values[j] - values[l]) / (l - j), as
// the counting pass forms it, against the widened bounds, kWidth lanes at
// a time over whole vectors; the lanes past them, and point j itself, are
// left open (j's own quotient is 0 times 0, placed by no bound, so its
// count is taken back and its bit cleared by the caller).
template <typename SingleLanes>
void placeByFloats(const float* values, std::int32_t n, std::int32_t j,
                   const SingleSlopeCountBounds& bounds, FloatPlacement* placement) {
    using Vector = typename SingleLanes::Vector;
    constexpr std::int32_t kWidth = SingleLanes::kWidth;
    static_assert(64 % kWidth == 0, "a vector's bits stay within one word");
    for (std::int32_t w = 0; w < (n + 63) / 64; ++w) placement->open[w] = 0;
    const float* reciprocals = kSignedSingleReciprocals.values + (kSignedReciprocalsMiddle - j);
    const Vector pivot = SingleLanes::broadcast(values[j]);
    const Vector surelyBelow = SingleLanes::broadcast(bounds.surelyBelow);
    const Vector surelyAbove = SingleLanes::broadcast(bounds.surelyAbove);
    const Vector one = SingleLanes::broadcast(1.0F);
    Vector below = SingleLanes::broadcast(0.0F);
    Vector above = below;
    constexpr std::uint64_t kAllLanes = (std::uint64_t{1} << kWidth) - 1;
    const std::int32_t whole = n - n % kWidth;
    // A word of bits at a time, kept in a register.
    for (std::int32_t first = 0; first < whole; first += 64) {
        const std::int32_t end = whole - first < 64 ? whole : first + 64;
        std::uint64_t open = 0;
        for (std::int32_t l = first; l < end; l += kWidth) {
            const Vector quotient =
                SingleLanes::mul(SingleLanes::sub(pivot, SingleLanes::load(values + l)),
                                 SingleLanes::load(reciprocals + l));
            const Vector isBelow = SingleLanes::less(quotient, surelyBelow);
            const Vector isAbove = SingleLanes::less(surelyAbove, quotient);
            below = SingleLanes::add(below, SingleLanes::bitAnd(isBelow, one));
            above = SingleLanes::add(above, SingleLanes::bitAnd(isAbove, one));
            const auto placed = static_cast<std::uint64_t>(
                SingleLanes::maskBits(SingleLanes::bitOr(isBelow, isAbove)));
            open |= (~placed & kAllLanes) << (l - first);
        }
        placement->open[first / 64] = open;
    }
    for (std::int32_t l = whole; l < n; ++l) placement->open[l / 64] |= std::uint64_t{1} << (l % 64);
    placement->below = static_cast<std::int32_t>(SingleLanes::laneSum(below));
    placement->above = static_cast<std::int32_t>(SingleLanes::laneSum(above));
}

// The kernel's contract (slope_kernels.h).
template <typename SingleLanes>
InsideSlopes pointSlopesInsideSingle(const double* window, const float* values, std::int32_t n,
                                     std::int32_t j, const Bracket& bracket, double aboveHigh,
                                     const SingleSlopeCountBounds& bounds, double* slopes) {
    FloatPlacement placement;
    placeByFloats<SingleLanes>(values, n, j, bounds, &placement);
    // Point j: left open past the whole vectors, placed by its zero
    // quotient within them.
    if (j < n - n % SingleLanes::kWidth) {
        placement.below -= 0.0F < bounds.surelyBelow ? 1 : 0;
        placement.above -= bounds.surelyAbove < 0.0F ? 1 : 0;
    }
    placement.open[j / 64] &= ~(std::uint64_t{1} << (j % 64));
    const double low = bracket.low;
    std::int32_t kept = 0;
    std::int32_t below = placement.below;
    std::int32_t open = 0;
    for (std::int32_t w = 0; w < (n + 63) / 64; ++w) {
        for (std::uint64_t bits = placement.open[w]; bits != 0; bits &= bits - 1) {
            const std::int32_t l = 64 * w + __builtin_ctzll(bits);
            const double slope = plainSlope(window[l], window[j], j, l);
            // kept <= open, below n - 1: within slopes.
            slopes[kept] = slope;
            kept += static_cast<std::int32_t>(slope >= low) &
                    static_cast<std::int32_t>(slope < aboveHigh);
            below += slope < low ? 1 : 0;
            ++open;
        }
    }
    return {kept, below, placement.above + open - kept - (below - placement.below)};
}

}  // namespace kernels
}  // namespace kelvara

#endif
