#ifndef KELVARA_ESTIMATION_EXACT_SLOPE_COMPARE_H
#define KELVARA_ESTIMATION_EXACT_SLOPE_COMPARE_H

#include <cstdint>

// Exact comparison of a rounded slope with a threshold.
//
// A slope is fl(difference / steps): a double difference divided by an
// integer 1 <= steps < 2^31, rounded to nearest, ties to even. Rounding is
// monotone, so fl(q) < t holds exactly when the real quotient q lies below
// beta, the midpoint between t and the next double below it, or on beta
// when that tie rounds down (t's last significand bit is 1). For t = 0,
// beta is 0: a nonzero quotient in the ranges below never rounds to zero.
//
// quotientBelow decides q < beta as the sign of
// difference - t * steps + (t - beta) * steps, exactly: t is split into two
// halves of at most 26 significant bits and steps into two parts of at most
// 16, so every partial product is a double; the six terms are summed into a
// nonoverlapping expansion by error-free sums, whose largest component has
// the sign of the sum. That needs round to nearest (SSE2 or any IEEE
// double unit without extended precision) and the ranges below, where
// nothing overflows and no partial product or sum error falls below the
// normal range.

namespace kelvara {

// Thresholds are 0 or have a magnitude in [kMinSlopeThreshold,
// kMaxSlopeThreshold]; differences are 0 or have a magnitude in
// [kMinSlopeThreshold, kMaxSlopeDifference].
constexpr double kMinSlopeThreshold = 0x1p-900;
constexpr double kMaxSlopeThreshold = 0x1p900;
constexpr double kMaxSlopeDifference = 0x1p910;

// Limits on the samples of a window whose slopes are compared exactly.
constexpr int kLowestSampleBit = -900;
constexpr int kMaxSampleExponent = 900;

struct SlopeThreshold {
    double value;        // t (+0.0 for either zero)
    double halfGap;      // t - beta, a power of two; 0 for t = 0
    double high;         // t = high + low, each with at most 26
    double low;          // significant bits
    bool tieRoundsDown;  // a quotient equal to beta rounds below t
};

// Precondition: t is 0 or kMinSlopeThreshold <= |t| <= kMaxSlopeThreshold.
SlopeThreshold makeSlopeThreshold(double t);

// Exactly whether fl(difference / steps) < threshold.value, for
// 1 <= steps < 2^31 and difference in the ranges above.
bool quotientBelow(const SlopeThreshold& threshold, double difference,
                   std::int32_t steps);

// True when every rounded difference fl(window[l] - window[j]) of
// window[0, n) lies in the ranges above, so that quotientBelow compares its
// slopes exactly: every sample is finite, 0 or a multiple of 2^g with
// g >= kLowestSampleBit (g the lowest set bit over all samples; a rounded
// difference is a multiple of 2^g too) and below 2^(kMaxSampleExponent + 1)
// in magnitude, and not all are zero. *magnitude receives the largest
// |sample|; *differencesExact whether moreover max - min < 2^(53 + g), so
// that every difference is a multiple of 2^g below 2^(53 + g), a double
// computed exactly (samples of one sign within a factor of two of each
// other qualify, so do integers below 2^52 of either sign, and prices
// whose range is smaller than the binade of the smallest).
struct ComparableWindow {
    double magnitude;
    bool differencesExact;
    int lowestBit;  // g
};
bool windowSlopesAreComparable(const double* window, std::int32_t n,
                               ComparableWindow* comparable);

// The next double above v (above +0.0 for either zero).
double nextAbove(double v);

// Sign (-1, 0 or 1) of the exact sum of terms[0, count), count <= 8, for
// terms whose sums neither overflow nor lose bits below the normal range.
int exactSumSign(const double* terms, int count);

}  // namespace kelvara

#endif
