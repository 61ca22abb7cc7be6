#ifndef KELVARA_ESTIMATION_ORDERED_REPLACE_H
#define KELVARA_ESTIMATION_ORDERED_REPLACE_H

// Replacing one value of an ascending array by another, keeping the order,
// without a branch on the data: one pass over the whole array moves the
// values between the two places by one and puts the new value in the gap.
// One kernel per instruction set (kernels/); kernel_choice.h calls the
// chosen one.

#include <cstddef>
#include <cstdint>

namespace kelvara {

// The kernel reads and writes whole steps of this many values.
constexpr std::int32_t kOrderedReplaceStep = 8;

// count rounded up to whole steps.
constexpr std::int32_t orderedReplacePadded(std::int32_t count) {
    return (count + kOrderedReplaceStep - 1) / kOrderedReplaceStep * kOrderedReplaceStep;
}

// Rows of values in a ring: row r's values start at values + r * stride.
// Each row holds count values, laid out as replaceOrdered needs.
struct OrderedRows {
    double* values;
    std::ptrdiff_t stride;
    std::int32_t rows;
    std::int32_t count;
};

// In rows (firstRow + k) mod rows.rows, k in [0, changes), gone[k] replaced
// by added[k]. Each row's values[0, count) are ascending and without NaN,
// values[-1] is -infinity and values[count, orderedReplacePadded(count)]
// are +infinity; gone[k] compares equal to one of its values (zeros of
// either sign are equal), added[k] is no NaN. Afterwards values[0, count)
// hold the others and added[k], ascending; the infinities around them are
// as they were.
using OrderedReplaceKernel = void (*)(const OrderedRows& rows, std::int32_t firstRow,
                                      const double* gone, const double* added,
                                      std::int32_t changes);

}  // namespace kelvara

#endif
