#ifndef KELVARA_ESTIMATION_ORDERED_REPLACE_H
#define KELVARA_ESTIMATION_ORDERED_REPLACE_H

// Replacing one value of an ascending array by another, keeping the order,
// without a branch on the data: one pass over the whole array moves the
// values between the two places by one and puts the new value in the gap.
// One kernel per instruction set, replaceOrdered (kernels/kernel_list.h
// gives its contract); kernel_choice.h calls the chosen set's.

#include <cstdint>

#include "estimation/kernels/kernel_types.h"

namespace kelvara {

// The kernel reads and writes whole steps of this many values.
constexpr std::int32_t kOrderedReplaceStep = 8;

// count rounded up to whole steps.
constexpr std::int32_t orderedReplacePadded(std::int32_t count) {
    return (count + kOrderedReplaceStep - 1) / kOrderedReplaceStep * kOrderedReplaceStep;
}

}  // namespace kelvara

#endif
