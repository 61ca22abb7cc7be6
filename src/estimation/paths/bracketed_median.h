#ifndef KELVARA_ESTIMATION_BRACKETED_MEDIAN_H
#define KELVARA_ESTIMATION_BRACKETED_MEDIAN_H

// The repeated median of larger windows without every point's median.
//
// A bracket [low, high] that most likely holds the final median comes from
// the medians an evenly spaced subsample's points have among themselves
// (cheap: one lane-kernel call), first around their middle, then, where the
// counts show the final median beside that, on that side, and then further
// out where the counts place it; where all three missed, from the medians of
// a few evenly spread points. One vectorised pass over every pair of points,
// each pair looked at once and without a division, counts every point's
// slopes below and above the bracket, and the counts alone place most points
// below or above it. Only a point whose median may lie inside has its slopes
// computed (in single precision first where the counting pass's margins
// apply, dividing exactly only the slopes those leave open), and gets a
// selection among those inside the bracket. The final median is selected
// among the medians inside, as long as the counts show it is one of them and
// it is not a zero (whose sign depends on every point median's place).

#include <cstdint>

#include "estimation/kernels/slope_kernels.h"
#include "estimation/window_class.h"

namespace kelvara {

// Windows of fewer points are better served by every point's median.
constexpr std::int32_t kBracketMinPoints = 97;
// Up to here every point's counts of slopes outside the bracket fit one
// double (slope_kernels.h).
constexpr std::int32_t kBracketMaxPoints = kSlopeCountsMaxPoints;

// For a window whose class has plainArithmetic and noNaNSlope,
// kBracketMinPoints <= n <= kBracketMaxPoints. Returns true and sets *result to the repeated median
// (bit for bit as sorting gives), or returns false when the bracket missed
// the final median or that median is a zero. slopes and pointMedians are
// scratch of n doubles each.
bool bracketedRepeatedMedian(const double* window, std::int32_t n,
                             const WindowClass& windowClass, double* slopes,
                             double* pointMedians, double* result);

}  // namespace kelvara

#endif
