#ifndef KELVARA_ESTIMATION_SLOPE_ARITHMETIC_H
#define KELVARA_ESTIMATION_SLOPE_ARITHMETIC_H

#include <cmath>
#include <cstdint>

namespace kelvara {

// How a slope is computed, and why the results depend on it: the
// difference of the two samples is rounded to a double, then the quotient
// by the step count j - l (exact as a double) is rounded again. That double
// rounding, not the correctly rounded real slope, is what every median
// compares.

// Whether values[0, count) hold a NaN: one pass, without a branch on the
// data.
inline bool containsNaN(const double* values, std::int32_t count) {
    bool found = false;
    for (std::int32_t i = 0; i < count; ++i) found |= std::isnan(values[i]);
    return found;
}

// Slope between the samples at positions j and l (j != l) where the
// difference cannot overflow between finite samples: fl(fl(atL - atJ) /
// (j - l)). Every fill and every kernel computes this, lane by lane.
inline double plainSlope(double atL, double atJ, std::int32_t j, std::int32_t l) {
    return (atL - atJ) / static_cast<double>(j - l);
}

// The same for any samples. A difference that overflows between two finite
// samples is taken at half scale (halving is exact at such magnitudes and
// |j - l| >= 1), as a wider exponent range would give, so the slope is
// finite whenever the quotient of the exact difference rounds to a finite
// double.
inline double pairSlope(double atL, double atJ, std::int32_t j, std::int32_t l) {
    const double difference = atL - atJ;
    if (std::isinf(difference) && std::isfinite(atL) && std::isfinite(atJ)) {
        const double steps = static_cast<double>(j) - static_cast<double>(l);
        return ((atL * 0.5 - atJ * 0.5) / steps) * 2.0;
    }
    return plainSlope(atL, atJ, j, l);
}

// (upper + lower) * 0.5; when the sum of two finite values overflows it is
// taken at half scale, so the mean of finite values is never infinite.
inline double midpoint(double upper, double lower) {
    const double sum = upper + lower;
    if (std::isinf(sum) && std::isfinite(upper) && std::isfinite(lower)) {
        return upper * 0.5 + lower * 0.5;
    }
    return sum * 0.5;
}

// The middle of count values: ranks lower and upper (equal for odd count).
struct MiddleRanks {
    std::int32_t lower;
    std::int32_t upper;
};

inline MiddleRanks middleRanks(std::int32_t count) {
    const std::int32_t lower = (count - 1) / 2;
    return {lower, count % 2 == 0 ? lower + 1 : lower};
}

// Median of sorted[0, count), count >= 1: the middle element for odd count,
// else the midpoint of the upper and the lower middle element.
inline double medianOfSorted(const double* sorted, std::int32_t count) {
    const MiddleRanks middle = middleRanks(count);
    if (middle.lower == middle.upper) return sorted[middle.lower];
    return midpoint(sorted[middle.upper], sorted[middle.lower]);
}

}  // namespace kelvara

#endif
