#ifndef KELVARA_ESTIMATION_KERNEL_CHOICE_H
#define KELVARA_ESTIMATION_KERNEL_CHOICE_H

// The vector kernels per instruction set, and the run-time choice among
// them. No build assumes more than SSE2; wider sets are used only where the
// processor and the operating system run them.

#include "estimation/lane_medians.h"
#include "estimation/slope_kernels.h"

namespace kelvara {

struct KernelSet {
    const char* name;
    bool (*supported)();
    SlopesCountingKernel slopesCounting;
    LaneMediansKernel laneMedians;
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

// Point j's n - 1 slopes in order of l into slopes[0, n - 1), counted below
// and above the bracket, by the chosen slope-counting kernel (for windows
// that kernel takes).
OutsideCounts pointSlopesCounting(const double* window, std::int32_t n, std::int32_t j,
                                  const Bracket& bracket, double* slopes);

}  // namespace kelvara

#endif
