#ifndef KELVARA_ESTIMATION_MIDDLE_SLOPE_RANGE_H
#define KELVARA_ESTIMATION_MIDDLE_SLOPE_RANGE_H

// A point's median from a range that most likely holds its middle slopes:
// its slopes there are computed from float quotients first (the
// single-precision counting kernels, slope_kernels.h) and exactly only
// where those leave them open, and selected among. The counts of its
// slopes below and in the range tell whether the middle ranks lie inside,
// so a range that misses gives no wrong median, only a false return.

#include <cstdint>

#include "estimation/kernels/slope_kernels.h"

namespace kelvara {

// The least double above high, or +infinity itself: [low, return value)
// holds the slopes of [low, high], except +infinity slopes when high is
// +infinity.
double endAbove(double high);

// The median of a point's count slopes from those of them inside a range,
// inside as the inside-slopes kernels leave it (slopes[0, inside.kept)
// rearranged): false where its middle ranks do not both fall inside. A
// zero median's sign is left open.
bool medianOfSlopesInside(const InsideSlopes& inside, std::int32_t count, double* slopes,
                          double* median);

// Point j's median among its slopes in range, for a window whose class has
// plainArithmetic and noNaNSlope; values and shift are the window as the
// single-precision kernels compare it (a SingleWindow's). Returns false
// where singleSlopeCountBounds does not take the range or the point's
// middle slopes do not both lie in it. A zero median's sign is left open.
// slopes is scratch of n doubles.
bool medianInMiddleRange(const double* window, const float* values, const SingleShift& shift,
                         std::int32_t n, std::int32_t j, const Bracket& range, double* slopes,
                         double* median);

}  // namespace kelvara

#endif
