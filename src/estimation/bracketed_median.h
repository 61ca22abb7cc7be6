#ifndef KELVARA_ESTIMATION_BRACKETED_MEDIAN_H
#define KELVARA_ESTIMATION_BRACKETED_MEDIAN_H

// The repeated median of larger windows without every point's median.
//
// A bracket [low, high] that most likely holds the final median comes from
// the medians an evenly spaced subsample's points have among themselves
// (cheap, for windows up to a few hundred points), or from the medians of
// a few evenly spread points (where the first missed, and for larger
// windows). Every point's slopes are then
// computed and counted below and above the bracket in one vectorised pass,
// and the counts alone place most points below or above it. Only a point
// whose median may lie inside gets a selection, among its slopes inside
// the bracket. The final median is selected among the medians inside, as
// long as the counts show it is one of them and it is not a zero (whose
// sign depends on every point median's place).

#include <cstdint>

#include "estimation/window_class.h"

namespace kelvara {

// Windows of fewer points are better served by every point's median.
constexpr std::int32_t kBracketMinPoints = 65;

// For a window whose class has plainArithmetic and noNaNSlope, n >=
// kBracketMinPoints. Returns true and sets *result to the repeated median
// (bit for bit as sorting gives), or returns false when the bracket missed
// the final median or that median is a zero. slopes and pointMedians are
// scratch of n doubles each.
bool bracketedRepeatedMedian(const double* window, std::int32_t n,
                             const WindowClass& windowClass, double* slopes,
                             double* pointMedians, double* result);

}  // namespace kelvara

#endif
