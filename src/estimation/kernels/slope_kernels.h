#ifndef KELVARA_ESTIMATION_SLOPE_KERNELS_H
#define KELVARA_ESTIMATION_SLOPE_KERNELS_H

// Vectorised slopes of one point, counted against a bracket as they are
// stored. A slope is plainSlope (slope_arithmetic.h): the rounded
// difference, then the rounded quotient, lane by lane. Four kernels per
// instruction set, pointSlopesCounting, pointSlopesInside,
// pointSlopesInsideSingle and windowSlopesOutside (kernels/kernel_list.h
// gives their contracts); kernel_choice.h calls the chosen set's. Here are
// the bounds and packed counts they share.

#include <cmath>
#include <cstdint>
#include <limits>

#include "estimation/kernels/kernel_types.h"

namespace kelvara {

// windowSlopesOutside packs a point's counts as below + kSlopesAboveUnit *
// above, exact for windows of up to kSlopeCountsMaxPoints.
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

}  // namespace kelvara

#endif
