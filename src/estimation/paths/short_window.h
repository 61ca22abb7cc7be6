#ifndef KELVARA_ESTIMATION_SHORT_WINDOW_H
#define KELVARA_ESTIMATION_SHORT_WINDOW_H

// Windows of at most 8 points, NaN and infinities included, one SIMD lane
// per point, and the median of their medians.
//
// A point of such a window has at most 7 slopes, which the library's sort
// orders by insertion alone (sort_steps::kInsertionSortMaxElements). The
// kernel (kernels/short_window_groups.h) runs that insertion sort itself,
// step for step, in every lane at once and branch-free, so each point's
// median has the sort's bits whatever the slopes: the signs of zeros, and
// where NaN slopes move the others. No pass over the window classifies it
// first; the point medians are sorted the same way, in copies across the
// lanes (for 8 points, whose medians the library's sort partitions first,
// that gives the same values at every index: only where the middle is a
// zero or a NaN is present does the sort itself run). Only samples of magnitude 2^1021 and above, whose differences may
// overflow, are sent to the other paths. Two kernels per instruction set,
// shortWindowMedians and shortSortMiddle (kernels/kernel_list.h gives their
// contracts); kernel_choice.h calls the chosen set's.

#include <cstdint>

#include "estimation/kernels/kernel_types.h"

namespace kelvara {

// Largest window the short-window path takes.
constexpr std::int32_t kShortWindowMaxPoints = 8;

// The repeated median of window[0, n) with the bits of the literal
// algorithm, for 2 <= n <= kShortWindowMaxPoints; false, with nothing
// computed, when n > 3 and a sample is finite at 2^1021 or more in
// magnitude (up to three points take any samples, computed as written).
// slopes and pointMedians are scratch arrays of n doubles, overwritten.
bool shortWindowRepeatedMedian(const double* window, std::int32_t n, double* slopes,
                               double* pointMedians, double* result);

}  // namespace kelvara

#endif
