#ifndef KELVARA_ESTIMATION_KERNELS_ORDERED_REPLACE_PASS_H
#define KELVARA_ESTIMATION_KERNELS_ORDERED_REPLACE_PASS_H

// The ordered-replace kernel (ordered_replace.h), written once over a
// Lanes type (instruction_sets.h).
//
// With r(x) the number of values below x, gone sits at r(gone). Where added
// is not below gone, the values at r(gone) + 1 .. r(added) - 1 move down by
// one and added takes r(added) - 1: from r(gone) on, place k takes
// min(next, max(own, added)) of its own and its successor's old value.
// Otherwise the values at r(added) .. r(gone) - 1 move up by one and added
// takes r(added): up to r(gone), place k takes max(previous, min(own,
// added)). So each place's new value follows from old values alone, and
// the pass runs in the direction that reads every neighbour before
// overwriting it. The infinities around the values are below and above
// everything, so every place past count keeps its value. MINPD and MAXPD
// may swap zeros of opposite signs, which compare equal.

#include <cstdint>

#include "estimation/order_statistics/ordered_replace.h"

namespace kelvara {
namespace kernels {

// Place k's value for an added value not below gone.
template <typename Lanes>
typename Lanes::Vector movedDown(const double* values, std::int32_t k, typename Lanes::Vector g,
                                 typename Lanes::Vector a) {
    const typename Lanes::Vector own = Lanes::load(values + k);
    const typename Lanes::Vector next = Lanes::load(values + k + 1);
    return Lanes::select(Lanes::less(own, g), own, Lanes::min(next, Lanes::max(own, a)));
}

// Place k's value for an added value below gone.
template <typename Lanes>
typename Lanes::Vector movedUp(const double* values, std::int32_t k, typename Lanes::Vector g,
                               typename Lanes::Vector a) {
    const typename Lanes::Vector own = Lanes::load(values + k);
    const typename Lanes::Vector previous = Lanes::load(values + k - 1);
    return Lanes::select(Lanes::less(previous, g), Lanes::max(previous, Lanes::min(own, a)), own);
}

// One row's replace: values[0, count) laid out as OrderedRows says.
template <typename Lanes>
void replaceInRow(double* values, std::int32_t count, double gone, double added) {
    using Vector = typename Lanes::Vector;
    constexpr std::int32_t kWidth = Lanes::kWidth;
    static_assert(kOrderedReplaceStep % (2 * kWidth) == 0, "two registers per step at least");
    const Vector g = Lanes::broadcast(gone);
    const Vector a = Lanes::broadcast(added);
    const std::int32_t padded = orderedReplacePadded(count);
    // Two registers at a time, both read before either is written.
    if (!(added < gone)) {
        for (std::int32_t k = 0; k < padded; k += 2 * kWidth) {
            const Vector low = movedDown<Lanes>(values, k, g, a);
            const Vector high = movedDown<Lanes>(values, k + kWidth, g, a);
            Lanes::store(values + k, low);
            Lanes::store(values + k + kWidth, high);
        }
        return;
    }
    for (std::int32_t k = padded - 2 * kWidth; k >= 0; k -= 2 * kWidth) {
        const Vector low = movedUp<Lanes>(values, k, g, a);
        const Vector high = movedUp<Lanes>(values, k + kWidth, g, a);
        Lanes::store(values + k, low);
        Lanes::store(values + k + kWidth, high);
    }
}

// The ordered-replace kernel's contract, row after row.
template <typename Lanes>
void replaceOrdered(const OrderedRows& rows, std::int32_t firstRow, const double* gone,
                    const double* added, std::int32_t changes) {
    std::int32_t row = firstRow;
    for (std::int32_t k = 0; k < changes; ++k) {
        replaceInRow<Lanes>(rows.values + row * rows.stride, rows.count, gone[k], added[k]);
        row = row + 1 == rows.rows ? 0 : row + 1;
    }
}

}  // namespace kernels
}  // namespace kelvara

#endif
