// The test programs' switch of kernel sets: with KELVARA_TEST_KERNEL_SET
// naming an entry of kelvara::kernelSets, every estimator call of the
// program uses that set's kernels, so each set runs end to end whatever the
// machine would choose. For a set this machine does not run the program
// exits at once with kSkippedExitCode (ctest's SKIP_RETURN_CODE); an
// unknown name fails. Without the variable the library chooses.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "estimation/kernel_choice.h"

namespace {

constexpr int kSkippedExitCode = 77;

const kelvara::KernelSet* kernelSetNamed(const char* name) {
    int count = 0;
    const kelvara::KernelSet* sets = kelvara::kernelSets(&count);
    for (int s = 0; s < count; ++s) {
        if (std::strcmp(sets[s].name, name) == 0) return &sets[s];
    }
    return nullptr;
}

class ForcedKernelSet : public ::testing::Environment {
public:
    void SetUp() override {
        const char* name = std::getenv("KELVARA_TEST_KERNEL_SET");
        if (name == nullptr) return;
        const kelvara::KernelSet* set = kernelSetNamed(name);
        ASSERT_NE(set, nullptr) << "no kernel set named " << name;
        if (!set->supported()) {
            std::printf("this machine does not run the kernel set %s\n", name);
            std::exit(kSkippedExitCode);
        }
        kelvara::forceKernelSetForTesting(*set);
        ASSERT_STREQ(kelvara::chosenKernels().name, name);
    }
};

[[maybe_unused]] ::testing::Environment* const kForcedKernelSet =
    ::testing::AddGlobalTestEnvironment(new ForcedKernelSet);

}  // namespace
