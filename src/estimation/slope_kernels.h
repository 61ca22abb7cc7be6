#ifndef KELVARA_ESTIMATION_SLOPE_KERNELS_H
#define KELVARA_ESTIMATION_SLOPE_KERNELS_H

// Vectorised slopes of one point, counted against a bracket as they are
// stored. A slope is plainSlope (slope_arithmetic.h): the rounded
// difference, then the rounded quotient, lane by lane. One kernel per
// instruction set (kernels/); kernel_choice.h calls the chosen one.

#include <cmath>
#include <cstdint>

namespace kelvara {

// A closed range of slopes, [low, high].
struct Bracket {
    double low;
    double high;
};

struct OutsideCounts {
    std::int32_t below;  // slopes < low
    std::int32_t above;  // slopes > high
};

// Stores point j's n - 1 slopes plainSlope(window[l], window[j], j, l) in
// order of l (l != j) in slopes[0, n - 1) and returns how many fall below
// and above the bracket. Only for windows where no difference of two
// finite samples overflows (finite samples below 2^1021 in magnitude;
// infinities are fine).
using PointSlopesCountingKernel = OutsideCounts (*)(const double* window, std::int32_t n,
                                                    std::int32_t j, const Bracket& bracket,
                                                    double* slopes);

// For every point j of the window, counts[j] = below + kSlopesAboveUnit *
// above, below and above counting j's slopes (as PointSlopesCountingKernel
// computes them) that lie below the bracket and above it: exact as doubles
// while n <= kSlopeCountsMaxPoints. Each pair is looked at once. A slope
// within a relative 2^-48 (or 2^-1060) of a bound may be left uncounted,
// never counted wrongly: the counts are bounds from below. reciprocals is
// scratch of n doubles. For windows of 2 to kSlopeCountsMaxPoints points
// where no difference of two finite samples overflows and no slope is a
// NaN.
using WindowSlopesOutsideKernel = void (*)(const double* window, std::int32_t n,
                                           const Bracket& bracket, double* counts,
                                           double* reciprocals);

constexpr double kSlopesAboveUnit = 67108864.0;  // 2^26
constexpr std::int32_t kSlopeCountsMaxPoints = 1 << 26;

// The two counts of one point that windowSlopesOutside packed.
inline OutsideCounts unpackedSlopeCounts(double packed) {
    const double above = std::floor(packed / kSlopesAboveUnit);
    return {static_cast<std::int32_t>(packed - above * kSlopesAboveUnit),
            static_cast<std::int32_t>(above)};
}

// The bounds a count compares with. The quotient q' = fl(fl(w[j] - w[l]) *
// fl(1 / (l - j))) differs from the slope fl(fl(w[l] - w[j]) / (j - l)) by
// at most 3.1 * 2^-53 |q'| + 2^-1073 (three roundings, relative, plus two
// absolute subnormal ones), so q' < surelyBelow implies slope < low and
// q' > surelyAbove implies slope > high: each widened bound lies more
// than 2^-49 |bound| + 2^-1061 beyond its bound, also after its own
// rounding. An infinite bound widens to NaN or to itself, and then counts
// nothing more than it should.
struct SlopeCountBounds {
    double low;
    double high;
    double surelyBelow;
    double surelyAbove;
};

inline double countMargin(double bound) {
    return bound * (bound < 0.0 ? -0x1p-48 : 0x1p-48) + 0x1p-1060;
}

inline SlopeCountBounds slopeCountBounds(const Bracket& bracket) {
    return {bracket.low, bracket.high, bracket.low - countMargin(bracket.low),
            bracket.high + countMargin(bracket.high)};
}

// What pointSlopesInside leaves: slopes[0, kept) holds, in order of l, the
// slopes in [low, high); below and atOrAbove count the others.
struct InsideSlopes {
    std::int32_t kept;
    std::int32_t below;      // slopes < low
    std::int32_t atOrAbove;  // slopes >= high
};

// Point j's n - 1 slopes as PointSlopesCountingKernel computes them, but
// only those in [low, high) stored, moved to the front as they come: the
// rest never reach memory, which for a large window is most of the work.
// slopes has room for n - 1 doubles. The same windows only.
using PointSlopesInsideKernel = InsideSlopes (*)(const double* window, std::int32_t n,
                                                 std::int32_t j, double low, double high,
                                                 double* slopes);

}  // namespace kelvara

#endif
