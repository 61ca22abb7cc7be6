#ifndef KELVARA_ESTIMATION_ORDERED_REPLACE_H
#define KELVARA_ESTIMATION_ORDERED_REPLACE_H

// Replacing one value of an ascending array by another, keeping the order,
// without a branch on the data: one pass over the whole array moves the
// values between the two places by one and puts the new value in the gap.
// One kernel per instruction set (kernels/); kernel_choice.h calls the
// chosen one.

#include <cstdint>

namespace kelvara {

// The kernel reads and writes whole steps of this many values.
constexpr std::int32_t kOrderedReplaceStep = 8;

// count rounded up to whole steps.
constexpr std::int32_t orderedReplacePadded(std::int32_t count) {
    return (count + kOrderedReplaceStep - 1) / kOrderedReplaceStep * kOrderedReplaceStep;
}

// Layout: values[0, count) ascending and without NaN, values[-1] is
// -infinity and values[count, orderedReplacePadded(count)] are +infinity.
// gone compares equal to one of values[0, count) (zeros of either sign are
// equal), added is no NaN. Afterwards values[0, count) hold the others and
// added, ascending; the infinities around them are as they were.
using OrderedReplaceKernel = void (*)(double* values, std::int32_t count, double gone,
                                      double added);

}  // namespace kelvara

#endif
