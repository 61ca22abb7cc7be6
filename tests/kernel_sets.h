#ifndef KELVARA_TESTS_KERNEL_SETS_H
#define KELVARA_TESTS_KERNEL_SETS_H

// The kernel sets a kernel test runs through: every set of this build that
// this machine supports, fastest first.

#include <vector>

#include "estimation/kernel_choice.h"

namespace kelvara_test {

inline std::vector<const kelvara::KernelSet*> supportedKernelSets() {
    int count = 0;
    const kelvara::KernelSet* sets = kelvara::kernelSets(&count);
    std::vector<const kelvara::KernelSet*> supported;
    for (int s = 0; s < count; ++s) {
        if (sets[s].supported()) supported.push_back(&sets[s]);
    }
    return supported;
}

}  // namespace kelvara_test

#endif
