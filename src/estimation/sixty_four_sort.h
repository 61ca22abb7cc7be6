#ifndef KELVARA_ESTIMATION_SIXTY_FOUR_SORT_H
#define KELVARA_ESTIMATION_SIXTY_FOUR_SORT_H

// Sorting 64 or 32 doubles at once, the blocks the series library sorts
// whole. One kernel per instruction set (kernels/); kernel_choice.h calls
// the chosen one.

#include <cstdint>

namespace kelvara {

constexpr std::int32_t kSortKernelValues = 64;
constexpr std::int32_t kShortSortKernelValues = 32;

// Sorts values[0, kSortKernelValues), which hold no NaN, ascending. Zeros
// of opposite signs compare equal and may end in either order.
using SixtyFourSortKernel = void (*)(double* values);

// The same for values[0, kShortSortKernelValues).
using ThirtyTwoSortKernel = void (*)(double* values);

}  // namespace kelvara

#endif
