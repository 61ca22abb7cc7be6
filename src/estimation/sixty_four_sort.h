#ifndef KELVARA_ESTIMATION_SIXTY_FOUR_SORT_H
#define KELVARA_ESTIMATION_SIXTY_FOUR_SORT_H

// Sorting 64 doubles at once, the largest block the series library sorts
// whole. One kernel per instruction set (kernels/); kernel_choice.h calls
// the chosen one.

#include <cstdint>

namespace kelvara {

constexpr std::int32_t kSortKernelValues = 64;

// Sorts values[0, kSortKernelValues), which hold no NaN, ascending. Zeros
// of opposite signs compare equal and may end in either order.
using SixtyFourSortKernel = void (*)(double* values);

}  // namespace kelvara

#endif
