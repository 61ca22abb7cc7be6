#ifndef KELVARA_ESTIMATION_BLOCK_SORTS_H
#define KELVARA_ESTIMATION_BLOCK_SORTS_H

// Sorting 64 or 32 doubles at once, the blocks the series library sorts
// whole. Two kernels per instruction set, sortSixtyFour and sortThirtyTwo
// (kernels/kernel_list.h gives their contracts); kernel_choice.h calls the
// chosen set's.

// kSortKernelValues and kShortSortKernelValues, the blocks' sizes.
#include "estimation/kernels/kernel_types.h"

#endif
