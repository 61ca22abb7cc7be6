#ifndef KELVARA_ESTIMATION_KERNEL_CHOICE_H
#define KELVARA_ESTIMATION_KERNEL_CHOICE_H

// The one place that chooses among the instruction sets' kernels
// (kernels/kernel_list.h), at run time: no build assumes more than SSE2,
// and wider sets are used only where the processor and the operating system
// run them. The rest of the library calls the plain functions at the end.
// Below the algorithm headers: it includes none of them.

#include <cstdint>
#include <type_traits>

#include "estimation/kernels/kernel_types.h"

namespace kelvara {

// One instruction set's kernels, a pointer per entry of kernel_list.h; each
// set's file (kernels/) defines its table.
struct KernelTable {
#define KELVARA_KERNEL(Result, kernel, parameters, arguments) \
    std::add_pointer_t<Result parameters> kernel;
#include "estimation/kernels/kernel_list.h"
#undef KELVARA_KERNEL
};

struct KernelSet {
    const char* name;
    bool (*supported)();
    const KernelTable* kernels;
    // Smallest count of values that the block sorts (sortSixtyFour and
    // sortThirtyTwo), sorting them whole, select among faster than
    // partitioning does: at least kShortSortKernelValues, and above
    // kSortKernelValues where they never do.
    std::int32_t blockSortMinValues;
    // The windows the single-lane bracket (single_lane_bracket.h) takes:
    // from kSingleLaneMinPoints, later where the set's lane kernel stays
    // faster, up to the largest its single-lane middles kernel takes.
    std::int32_t singleLaneMinPoints;
    std::int32_t singleLaneMaxPoints;

    // Each kernel of the set, under its name in kernel_list.h.
#define KELVARA_KERNEL(Result, kernel, parameters, arguments) \
    Result kernel parameters const { return kernels->kernel arguments; }
#include "estimation/kernels/kernel_list.h"
#undef KELVARA_KERNEL
};

// Every kernel set of this build, fastest first; *count receives their
// number. All sets give the same bits. For tests and benchmarks.
const KernelSet* kernelSets(int* count);

// The first set of kernelSets this machine supports, found once.
const KernelSet& chosenKernels();

// For tests only: from now on chosenKernels() returns set, an entry of
// kernelSets that this machine supports. The library itself never calls
// it.
void forceKernelSetForTesting(const KernelSet& set);

// Each kernel of the chosen set, under its name in kernel_list.h: the plain
// functions the rest of the library calls.
#define KELVARA_KERNEL(Result, kernel, parameters, arguments) \
    inline Result kernel parameters { return chosenKernels().kernel arguments; }
#include "estimation/kernels/kernel_list.h"
#undef KELVARA_KERNEL

// The smallest and the largest window the single-lane bracket takes with
// the chosen set.
inline std::int32_t singleLaneMinPoints() { return chosenKernels().singleLaneMinPoints; }
inline std::int32_t singleLaneMaxPoints() { return chosenKernels().singleLaneMaxPoints; }

// Whether selecting among count values is faster by sorting them whole with
// the chosen set's block sorts.
inline bool blockSortBeatsSelection(std::int32_t count) {
    return count >= kShortSortKernelValues && count <= kSortKernelValues &&
           count >= chosenKernels().blockSortMinValues;
}

}  // namespace kelvara

#endif
