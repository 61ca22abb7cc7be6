#ifndef KELVARA_ESTIMATION_KERNELS_INSTRUCTION_SETS_H
#define KELVARA_ESTIMATION_KERNELS_INSTRUCTION_SETS_H

// The kernels of each instruction set, one file per set in this folder,
// each providing every kernel of kernel_list.h in the set's namespace and
// its KernelTable (kernel_choice.h) from that namespace. Only
// kernel_choice.cpp takes the tables; the rest of the library reaches the
// chosen set's kernels through its plain functions.
//
// Every kernel is a template over a Lanes type (lane_median_groups.h,
// short_window_groups.h, single_lane_middles.h, bracket_slope_counting.h,
// slopes_inside_single.h, ordered_replace_pass.h), one per instruction set,
// defined and instantiated in that set's file and compiled for it; the 64-
// and 32-value sorts take the AVX one alone (avx_bitonic_sort.h), as they
// also move values within a register. A Lanes type has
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

#include "estimation/kernels/kernel_choice.h"
#include "estimation/kernels/kernel_types.h"

namespace kelvara {

// SSE2, two lanes (sse2.cpp): every processor the library runs on.
namespace sse2 {
#define KELVARA_KERNEL(Result, kernel, parameters, arguments) Result kernel parameters;
#include "estimation/kernels/kernel_list.h"
#undef KELVARA_KERNEL
}  // namespace sse2
extern const KernelTable kSse2Kernels;

// AVX, four lanes (avx.cpp): only where the processor and the operating
// system run AVX.
namespace avx {
#define KELVARA_KERNEL(Result, kernel, parameters, arguments) Result kernel parameters;
#include "estimation/kernels/kernel_list.h"
#undef KELVARA_KERNEL
}  // namespace avx
extern const KernelTable kAvxKernels;

// AVX2, four lanes (avx2.cpp): only where the processor and the operating
// system run AVX2.
extern const KernelTable kAvx2Kernels;

// AVX-512F, eight lanes (avx512.cpp): only where the processor and the
// operating system run AVX-512F.
extern const KernelTable kAvx512Kernels;

}  // namespace kelvara

#endif
