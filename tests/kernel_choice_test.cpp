// The kernel sets the library detects on this machine, against the
// compiler runtime's own detection (libgcc's, which also asks the
// operating system which register states it saves): a wrong CPUID bit or
// a missed state check would run a set where it faults, or leave a set
// this machine runs untested.

#include <gtest/gtest.h>

#include <cstring>

#include "estimation/kernels/kernel_choice.h"
#include "kernel_sets.h"

namespace {

struct SetDetection {
    const char* name;
    bool runs;
};

TEST(KernelChoice, EachSetIsSupportedExactlyWhereTheMachineRunsIt) {
    if (!kelvara_test::firstKernelSetRepetition()) GTEST_SKIP() << "calls no kernel";
    __builtin_cpu_init();
    // Fastest first, as kernelSets lists them.
    const SetDetection expected[] = {
        {"avx512", __builtin_cpu_supports("avx512f") != 0},
        {"avx2", __builtin_cpu_supports("avx2") != 0},
        {"avx", __builtin_cpu_supports("avx") != 0},
        {"sse2", true},
    };
    int count = 0;
    const kelvara::KernelSet* sets = kelvara::kernelSets(&count);
    ASSERT_EQ(count, static_cast<int>(sizeof expected / sizeof expected[0]));
    for (int s = 0; s < count; ++s) {
        EXPECT_STREQ(sets[s].name, expected[s].name);
        EXPECT_EQ(sets[s].supported(), expected[s].runs) << sets[s].name;
    }
}

}  // namespace
