#ifndef KELVARA_TESTS_KERNEL_SETS_H
#define KELVARA_TESTS_KERNEL_SETS_H

// The kernel set a kernel test calls directly: the one this repetition of
// the suite runs (kernel_set_switch.cpp), so that over the repetitions
// every set this machine supports is tested, each once.

#include <vector>

#include "estimation/kernels/kernel_choice.h"

namespace kelvara_test {

inline std::vector<const kelvara::KernelSet*> kernelSetsUnderTest() {
    return {&kelvara::chosenKernels()};
}

// Whether this is the suite's first repetition, or its only one: a test
// that calls no kernel need run there alone.
bool firstKernelSetRepetition();

}  // namespace kelvara_test

#endif
