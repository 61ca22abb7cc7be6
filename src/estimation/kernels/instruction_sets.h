#ifndef KELVARA_ESTIMATION_KERNELS_INSTRUCTION_SETS_H
#define KELVARA_ESTIMATION_KERNELS_INSTRUCTION_SETS_H

// The kernels of each instruction set, one file per set in this folder:
// the lane kernel (lane_medians.h) and the point slope-counting kernel
// (slope_kernels.h). Only kernel_choice.cpp calls them; the rest of the
// library reaches the chosen set's through its plain functions.
//
// Every kernel is a template over a Lanes type (lane_median_groups.h,
// slopes_counting.h), one per instruction set, defined and instantiated in
// that set's file and compiled for it. A Lanes type has
//   Vector                 the register type; kWidth doubles per register
//   load, store            kWidth doubles from or to memory, unaligned
//   broadcast(v)           v in every lane
//   laneIndices()          0, 1, ..., kWidth - 1
//   sub, add, mul, div     the rounded lane-wise operation
//   min(a, b), max(a, b)   MINPD and MAXPD: b unless a is strictly smaller
//                          (larger), so min(b, a) and max(a, b) keep both
//                          values of a compare-exchange
//   equal, less            ordered quiet comparisons: all ones or all zeros
//   bitAnd, bitOr          bitwise
//   select(m, a, b)        a where the mask m is set, b elsewhere
//   maskBits(m)            bit i set where lane i of m is set
//   laneSum(v)             the lanes' sum (exact for the kernels' counts)
// A set's file includes the shared headers, whose inline functions every
// set uses, before its instruction-set region, so that only its own
// templates are compiled for the set.

#include <cstdint>

#include "estimation/slope_kernels.h"

namespace kelvara {

// SSE2, two lanes (kernels/sse2.cpp): every processor the library runs on.
std::uint64_t laneMediansSse2(const double* window, std::int32_t n, double* pointMedians);
OutsideCounts pointSlopesCountingSse2(const double* window, std::int32_t n, std::int32_t j,
                                      const Bracket& bracket, double* slopes);
InsideSlopes pointSlopesInsideSse2(const double* window, std::int32_t n, std::int32_t j,
                                   double low, double high, double* slopes);

// AVX, four lanes (kernels/avx.cpp): only where the processor and the
// operating system run AVX.
std::uint64_t laneMediansAvx(const double* window, std::int32_t n, double* pointMedians);
OutsideCounts pointSlopesCountingAvx(const double* window, std::int32_t n, std::int32_t j,
                                     const Bracket& bracket, double* slopes);
InsideSlopes pointSlopesInsideAvx(const double* window, std::int32_t n, std::int32_t j,
                                  double low, double high, double* slopes);

}  // namespace kelvara

#endif
