#ifndef KELVARA_ESTIMATION_KERNELS_INSTRUCTION_SETS_H
#define KELVARA_ESTIMATION_KERNELS_INSTRUCTION_SETS_H

// The kernels of each instruction set, one file per set in this folder:
// the lane kernel (lane_medians.h), the single-lane middles kernel
// (single_lane_middles.h), the short-window kernel (short_window.h), the slope-counting kernels (slope_kernels.h), the
// ordered-replace kernel (ordered_replace.h) and the 64- and 32-value
// sorts (sixty_four_sort.h). Only
// kernel_choice.cpp calls them; the rest of the library reaches the chosen
// set's through its plain functions.
//
// Every kernel is a template over a Lanes type (lane_median_groups.h,
// single_lane_middles.h, slopes_counting.h, slopes_inside_single.h), one per instruction set,
// defined and instantiated in that set's file and compiled for it; the 64-
// and 32-value sorts take the AVX one alone, as they also move values
// within a register. A Lanes type has
//   Scalar                 double; a set's single-precision Lanes type, for
//                          the kernels on float quotients, has float and only
//                          load, store, broadcast, sub, add, mul, min, max,
//                          less, bitAnd, bitOr, maskBits and laneSum
//   Vector                 the register type; kWidth Scalars per register
//   load, store            kWidth Scalars from or to memory, unaligned
//   broadcast(v)           v in every lane
//   laneIndices()          0, 1, ..., kWidth - 1
//   sub, add, mul, div     the rounded lane-wise operation
//   min(a, b), max(a, b)   MINPD and MAXPD: b unless a is strictly smaller
//                          (larger), so min(b, a) and max(a, b) keep both
//                          values of a compare-exchange
//   equal, less            ordered quiet comparisons: all ones or all zeros
//   notLessEqual(a, b)     !(a <= b), all ones where a or b is NaN
//   bitAnd, bitOr, bitXor  bitwise
//   bitAndNot(a, b)        a & ~b
//   transpose(rows)        rows[0, kWidth) transposed in place: lane k of
//                          rows[i] becomes lane i of rows[k]
//   select(m, a, b)        a where the mask m is set, b elsewhere
//   maskBits(m)            bit i set where lane i of m is set
//   rotate(v, e)           lane i gets lane (i + e) mod kWidth of v, for
//                          0 <= e < kWidth (the rotated lane kernel)
//   storeKept(p, v, m, b)  the lanes of v where the mask m is set (b its
//                          maskBits), in order, to p[0, count); returns
//                          count; p[count, kWidth) may be written
//   laneSum(v)             the lanes' sum (exact for the kernels' counts)
// A set's file includes the shared headers, whose inline functions every
// set uses, before its instruction-set region, so that only its own
// templates are compiled for the set.

#include <cstdint>

#include "estimation/lane_medians.h"
#include "estimation/ordered_replace.h"
#include "estimation/short_window.h"
#include "estimation/single_lane_middles.h"
#include "estimation/sixty_four_sort.h"
#include "estimation/slope_kernels.h"

namespace kelvara {

// SSE2, two lanes (kernels/sse2.cpp): every processor the library runs on.
PointMask laneMediansSse2(const double* window, std::int32_t n, double* pointMedians);
void singleLaneMiddlesSse2(const float* values, std::int32_t n, std::int32_t begin,
                           std::int32_t end, float* lower, float* upper);
void shortWindowMediansSse2(const double* window, std::int32_t n, double* pointMedians);
MiddlePair shortSortMiddleSse2(const double* values, std::int32_t count);
OutsideCounts pointSlopesCountingSse2(const double* window, std::int32_t n, std::int32_t j,
                                      const Bracket& bracket, double* slopes);
InsideSlopes pointSlopesInsideSse2(const double* window, std::int32_t n, std::int32_t j,
                                   double low, double high, double* slopes);
InsideSlopes pointSlopesInsideSingleSse2(const double* window, const float* values,
                                         std::int32_t n, std::int32_t j, const Bracket& bracket,
                                         double aboveHigh, const SingleSlopeCountBounds& bounds,
                                         double* slopes);
void windowSlopesOutsideSse2(const double* window, std::int32_t n, const Bracket& bracket,
                             double* counts, double* reciprocals);
void sortSixtyFourSse2(double* values);
void sortThirtyTwoSse2(double* values);
void replaceOrderedSse2(const OrderedRows& rows, std::int32_t firstRow, const double* gone,
                         const double* added, std::int32_t changes);

// AVX, four lanes (kernels/avx.cpp): only where the processor and the
// operating system run AVX.
PointMask laneMediansAvx(const double* window, std::int32_t n, double* pointMedians);
void singleLaneMiddlesAvx(const float* values, std::int32_t n, std::int32_t begin,
                          std::int32_t end, float* lower, float* upper);
void shortWindowMediansAvx(const double* window, std::int32_t n, double* pointMedians);
MiddlePair shortSortMiddleAvx(const double* values, std::int32_t count);
OutsideCounts pointSlopesCountingAvx(const double* window, std::int32_t n, std::int32_t j,
                                     const Bracket& bracket, double* slopes);
InsideSlopes pointSlopesInsideAvx(const double* window, std::int32_t n, std::int32_t j,
                                  double low, double high, double* slopes);
InsideSlopes pointSlopesInsideSingleAvx(const double* window, const float* values,
                                        std::int32_t n, std::int32_t j, const Bracket& bracket,
                                        double aboveHigh, const SingleSlopeCountBounds& bounds,
                                        double* slopes);
void windowSlopesOutsideAvx(const double* window, std::int32_t n, const Bracket& bracket,
                            double* counts, double* reciprocals);
void sortSixtyFourAvx(double* values);
void sortThirtyTwoAvx(double* values);
void replaceOrderedAvx(const OrderedRows& rows, std::int32_t firstRow, const double* gone,
                        const double* added, std::int32_t changes);

// AVX-512F, eight lanes (kernels/avx512.cpp): only where the processor and
// the operating system run AVX-512F. Its set takes the AVX kernels but
// these two.
PointMask laneMediansAvx512(const double* window, std::int32_t n, double* pointMedians);
void singleLaneMiddlesAvx512(const float* values, std::int32_t n, std::int32_t begin,
                             std::int32_t end, float* lower, float* upper);

}  // namespace kelvara

#endif
