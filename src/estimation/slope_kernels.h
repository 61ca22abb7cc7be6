#ifndef KELVARA_ESTIMATION_SLOPE_KERNELS_H
#define KELVARA_ESTIMATION_SLOPE_KERNELS_H

// Vectorised slopes of one point, counted against a bracket as they are
// stored. A slope is plainSlope (slope_arithmetic.h): the rounded
// difference, then the rounded quotient, lane by lane. One kernel per
// instruction set (kernels/); kernel_choice.h calls the chosen one.

#include <cmath>
#include <cstdint>
#include <limits>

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
// near a bound may be left uncounted, never counted wrongly: the counts
// are bounds from below. Near means within a relative 2^-48 (or 2^-1060)
// in double precision, and where the single-precision pass applies
// (singleSlopeCountBounds) within its wider margins. reciprocals is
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

// The single-precision counting pass: for windows up to this many points
// (its two arrays of floats live on the stack), and with counts packed
// as below + kSingleSlopesAboveUnit * above, exact in a float's 24 bits.
constexpr std::int32_t kSingleSlopeCountsMaxPoints = 512;
constexpr float kSingleSlopesAboveUnit = 1024.0F;  // 2^10
static_assert((kSingleSlopeCountsMaxPoints - 1) * (kSingleSlopesAboveUnit + 1) < 0x1p24F,
              "single-precision counts are exact");

// The two counts of one point that the single-precision pass packed: an
// integer below 2^24, exact in 32 bits.
inline OutsideCounts unpackedSingleSlopeCounts(float packed) {
    const auto bits = static_cast<std::int32_t>(packed);
    constexpr auto kUnit = static_cast<std::int32_t>(kSingleSlopesAboveUnit);
    return {bits % kUnit, bits / kUnit};
}

// The single-precision pass compares samples shifted by centre, the middle
// of the window's range, and rounded to floats; spread is the largest
// |fl(w[l] - centre)|, +infinity where a sample is not finite.
struct SingleShift {
    double centre;
    double spread;
};

inline SingleShift singleShiftOf(const double* window, std::int32_t n) {
    double smallest = window[0];
    double largest = window[0];
    for (std::int32_t l = 1; l < n; ++l) {
        smallest = window[l] < smallest ? window[l] : smallest;
        largest = window[l] > largest ? window[l] : largest;
    }
    const double centre = smallest * 0.5 + largest * 0.5;
    // The largest |fl(w[l] - centre)| is at the smallest or the largest
    // sample, rounding being monotonic.
    const double spread = std::fabs(largest - centre) > std::fabs(smallest - centre)
                              ? std::fabs(largest - centre)
                              : std::fabs(smallest - centre);
    return {centre, std::isfinite(centre) ? spread : std::numeric_limits<double>::infinity()};
}

// The bounds the single-precision pass counts against. With u = 2^-24 and
// M the spread, each shifted sample is off by at most E = 1.0001 u M +
// 2^-150, and the quotient Q = fl(fl(f[j] - f[l]) * fl(1 / d)) of floats
// differs from the exact slope t of the pair by at most 3.02 u |Q| + 2.02 E
// + 2^-149; the slope the library computes differs from t by at most
// 2.01 * 2^-53 |t| + 2^-1073. The margin 2^-21 |b| + 2^-22 M + 2^-140 of a
// bound b covers the three errors, the rounding of the widened bound to a
// float, and leaves 3.9 u |b| + 2^-141 between t and b, so Q < surelyBelow
// implies slope < low and Q > surelyAbove implies slope > high. False,
// leaving the pass to double precision, where a sample or a bound is not
// finite or is beyond kSingleMaxMagnitude (no float overflows below it),
// or where the spread passes kSingleSpreadPerScale times the bracket's
// scale, the larger of its width and its bounds' magnitudes: there the
// absolute margin would leave too many slopes near the bounds uncounted.
constexpr double kSingleSpreadPerScale = 0x1p14;
constexpr double kSingleMaxMagnitude = 0x1p100;

struct SingleSlopeCountBounds {
    float surelyBelow;
    float surelyAbove;
};

inline bool singleSlopeCountBounds(const Bracket& bracket, const SingleShift& shift,
                                   SingleSlopeCountBounds* bounds) {
    const double lowSize = std::fabs(bracket.low);
    const double highSize = std::fabs(bracket.high);
    const double largestBound = lowSize > highSize ? lowSize : highSize;
    const double width = bracket.high - bracket.low;
    const double scale = width > largestBound ? width : largestBound;
    if (!(shift.spread <= kSingleMaxMagnitude) || !(largestBound <= kSingleMaxMagnitude) ||
        !(shift.spread <= kSingleSpreadPerScale * scale)) {
        return false;
    }
    const auto margin = [&](double bound) {
        return 0x1p-21 * std::fabs(bound) + 0x1p-22 * shift.spread + 0x1p-140;
    };
    bounds->surelyBelow = static_cast<float>(bracket.low - margin(bracket.low));
    bounds->surelyAbove = static_cast<float>(bracket.high + margin(bracket.high));
    return true;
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

// pointSlopesInside's contract for a bracket [low, high] whose
// single-precision bounds apply (singleSlopeCountBounds gives them, so
// both ends are finite), with aboveHigh the least double above high:
// slopes in [low, aboveHigh) kept, the others counted. values holds the
// window's samples as the single-precision pass compares them, shifted by
// singleShiftOf's centre and rounded, for n <= kSingleSlopeCountsMaxPoints.
// Each slope is placed by its float quotient where that is sure, and only
// the others are divided exactly.
using PointSlopesInsideSingleKernel = InsideSlopes (*)(const double* window,
                                                       const float* values, std::int32_t n,
                                                       std::int32_t j, const Bracket& bracket,
                                                       double aboveHigh,
                                                       const SingleSlopeCountBounds& bounds,
                                                       double* slopes);

}  // namespace kelvara

#endif
