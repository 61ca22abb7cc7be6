#ifndef KELVARA_ESTIMATION_KERNELS_ORDERED_REPLACING_H
#define KELVARA_ESTIMATION_KERNELS_ORDERED_REPLACING_H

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

#include "estimation/ordered_replace.h"

namespace kelvara {
namespace kernels {

template <typename Lanes>
void replaceOrdered(double* values, std::int32_t count, double gone, double added) {
    using Vector = typename Lanes::Vector;
    const Vector g = Lanes::broadcast(gone);
    const Vector a = Lanes::broadcast(added);
    const std::int32_t padded = orderedReplacePadded(count);
    static_assert(kOrderedReplaceStep % Lanes::kWidth == 0, "whole registers per step");
    if (!(added < gone)) {
        for (std::int32_t k = 0; k < padded; k += Lanes::kWidth) {
            const Vector own = Lanes::load(values + k);
            const Vector next = Lanes::load(values + k + 1);
            const Vector moved = Lanes::min(next, Lanes::max(own, a));
            Lanes::store(values + k, Lanes::select(Lanes::less(own, g), own, moved));
        }
        return;
    }
    for (std::int32_t k = padded - Lanes::kWidth; k >= 0; k -= Lanes::kWidth) {
        const Vector own = Lanes::load(values + k);
        const Vector previous = Lanes::load(values + k - 1);
        const Vector moved = Lanes::max(previous, Lanes::min(own, a));
        Lanes::store(values + k, Lanes::select(Lanes::less(previous, g), moved, own));
    }
}

}  // namespace kernels
}  // namespace kelvara

#endif
