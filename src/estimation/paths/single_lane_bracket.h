#ifndef KELVARA_ESTIMATION_SINGLE_LANE_BRACKET_H
#define KELVARA_ESTIMATION_SINGLE_LANE_BRACKET_H

// The repeated median of a small window from every point's middle float
// quotients.
//
// The single-lane kernel (single_lane_limits.h) gives every point the
// middle ones of its float quotients, eight points per AVX register and
// without a division. Their middle ranks, widened by the quotients' error
// bound, make a narrow bracket that most likely holds the final median.
// A point whose estimate lies, with its whole error bound, at or below the
// bracket has its median there, and alike above; only the few points left
// open get their median exactly, from their slopes in the range of their
// own middle quotients (middle_slope_range.h), and the final median is
// selected among them (bracket_candidates.h). Windows of prices put a
// handful of points there, their medians tied with the final one up to
// rounding. A bracket about zero most likely holds a zero final median,
// whose sign only the sort of every point median decides: there every
// point's median is found the same way, and the sort followed.
//
// The path stays out of the way where it would not pay: windows whose
// spread dwarfs their slopes (spikes; the floats then tell no point
// apart), seen from the first few points' estimates.

#include <cstdint>

#include "estimation/window_class.h"

namespace kelvara {

// Whether at least one step in four leaves the sample unchanged: there
// most point medians are zeros, and so, most likely, is the final median,
// which the lanes find at less cost than this path (flat prices, price
// levels); beyond the lanes this path finds it at less cost than every
// point's exact median.
bool oftenFlat(const double* window, std::int32_t n);

// For a window whose class has plainArithmetic and noNaNSlope,
// kSingleLaneMinPoints <= n <= singleLaneMaxPoints() (kernel_choice.h).
// Returns true and sets *result to the repeated median (bit for bit as
// sorting gives), or returns false where the samples are too large for
// single precision, the window is spiked, or the bracket missed the final
// median. slopes and pointMedians are scratch of n doubles each.
bool singleLaneRepeatedMedian(const double* window, std::int32_t n,
                              const WindowClass& windowClass, double* slopes,
                              double* pointMedians, double* result);

}  // namespace kelvara

#endif
