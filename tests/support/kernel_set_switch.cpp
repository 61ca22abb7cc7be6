// The main of the test programs that run the kernels in process, and their
// switch of kernel sets. By default a program runs its
// whole suite once per kernel set of kelvara::kernelSets that this machine
// supports, fastest first, in one process: gtest's repetitions, each of
// which forces its set before its first test, so every set runs end to end
// whatever the machine would choose, and what the tests compute once (the
// reference's results) serves every set.
//
// KELVARA_TEST_KERNEL_SET narrows that: "chosen" runs the suite once with
// the library's own choice; a set's name runs it with that set alone, and a
// program asked for a set this machine does not run exits at once with
// kSkippedExitCode (ctest's SKIP_RETURN_CODE). An unknown name fails.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "estimation/kernels/kernel_choice.h"
#include "kernel_sets.h"

namespace {

constexpr int kSkippedExitCode = 77;

int repetition = 0;

const kelvara::KernelSet* kernelSetNamed(const char* name) {
    int count = 0;
    const kelvara::KernelSet* sets = kelvara::kernelSets(&count);
    for (int s = 0; s < count; ++s) {
        if (std::strcmp(sets[s].name, name) == 0) return &sets[s];
    }
    return nullptr;
}

std::vector<const kelvara::KernelSet*> supportedKernelSets() {
    int count = 0;
    const kelvara::KernelSet* sets = kelvara::kernelSets(&count);
    std::vector<const kelvara::KernelSet*> supported;
    for (int s = 0; s < count; ++s) {
        if (sets[s].supported()) supported.push_back(&sets[s]);
    }
    return supported;
}

// The sets of the run, one per repetition; empty for the library's choice.
std::vector<const kelvara::KernelSet*> kernelSetsOfTheRun() {
    const char* name = std::getenv("KELVARA_TEST_KERNEL_SET");
    if (name == nullptr) return supportedKernelSets();
    if (std::strcmp(name, "chosen") == 0) return {};
    const kelvara::KernelSet* set = kernelSetNamed(name);
    if (set == nullptr) {
        std::fprintf(stderr, "no kernel set named %s\n", name);
        std::exit(EXIT_FAILURE);
    }
    if (!set->supported()) {
        std::printf("this machine does not run the kernel set %s\n", name);
        std::exit(kSkippedExitCode);
    }
    return {set};
}

// Forces repetition i's set as it starts and names it in the output.
class KernelSetPerRepetition : public ::testing::EmptyTestEventListener {
public:
    explicit KernelSetPerRepetition(std::vector<const kelvara::KernelSet*> sets)
        : sets_(std::move(sets)) {}

    void OnTestIterationStart(const ::testing::UnitTest& /*unitTest*/, int iteration) override {
        repetition = iteration;
        const kelvara::KernelSet& set = *sets_[static_cast<std::size_t>(iteration) % sets_.size()];
        kelvara::forceKernelSetForTesting(set);
        std::printf("[ kernels  ] %s\n", set.name);
    }

private:
    std::vector<const kelvara::KernelSet*> sets_;
};

}  // namespace

bool kelvara_test::firstKernelSetRepetition() { return repetition == 0; }

// The program's main: gtest's own, with the switch installed once gtest has
// read its flags; a --gtest_repeat on the command line has the last word.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    std::vector<const kelvara::KernelSet*> sets = kernelSetsOfTheRun();
    if (!sets.empty()) {
        if (GTEST_FLAG_GET(repeat) == 1) {
            GTEST_FLAG_SET(repeat, static_cast<std::int32_t>(sets.size()));
        }
        ::testing::UnitTest::GetInstance()->listeners().Append(
            new KernelSetPerRepetition(std::move(sets)));
    }
    return RUN_ALL_TESTS();
}
