#include "estimation/kernels/kernel_choice.h"

#include <algorithm>
#include <atomic>
#include <iterator>

#include <cpuid.h>

#include "estimation/kernels/instruction_sets.h"
#include "estimation/paths/single_lane_limits.h"

namespace kelvara {
namespace {

// The low word of XCR0: the register states the operating system saves.
// Only where CPUID reports OSXSAVE, which makes XGETBV available.
unsigned savedStates() {
    unsigned xcr0Low = 0;
    unsigned xcr0High = 0;
    __asm__("xgetbv" : "=a"(xcr0Low), "=d"(xcr0High) : "c"(0));
    return xcr0Low;
}

// AVX needs the processor's support and the operating system's saving of
// the YMM registers (OSXSAVE set and XCR0 enabling SSE and AVX state).
bool processorRunsAvx() {
    unsigned eax = 0;
    unsigned ebx = 0;
    unsigned ecx = 0;
    unsigned edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return false;
    const unsigned osxsave = 1u << 27;
    const unsigned avx = 1u << 28;
    if ((ecx & osxsave) == 0 || (ecx & avx) == 0) return false;
    return (savedStates() & 6u) == 6u;
}

// CPUID leaf 7's EBX, the structured extended features; 0 where the
// processor has no leaf 7.
unsigned extendedFeatures() {
    unsigned eax = 0;
    unsigned ebx = 0;
    unsigned ecx = 0;
    unsigned edx = 0;
    if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) == 0) return 0;
    return ebx;
}

// AVX2 needs AVX, the YMM state included, and the processor's AVX2.
bool processorRunsAvx2() {
    const unsigned avx2 = 1u << 5;
    return processorRunsAvx() && (extendedFeatures() & avx2) != 0;
}

// AVX-512F needs AVX and the operating system's saving of the opmask and
// the upper ZMM registers too (XCR0 bits 5 to 7).
bool processorRunsAvx512() {
    if (!processorRunsAvx()) return false;
    const unsigned avx512f = 1u << 16;
    if ((extendedFeatures() & avx512f) == 0) return false;
    return (savedStates() & 0xE6u) == 0xE6u;
}

bool alwaysSupported() { return true; }

// KernelSet::blockSortMinValues. The SSE2 block sorts spill and never beat
// selection; the AVX ones, which the AVX2 set takes too, do from 32 values,
// on 32-bit x86 with its 8 vector registers too.
constexpr std::int32_t kBlockSortsNever = kSortKernelValues + 1;
constexpr std::int32_t kAvxBlockSortMinValues = 32;

// KernelSet::singleLaneMinPoints and singleLaneMaxPoints of the AVX-512
// set: its lane kernel is faster on walks of prices up to 48 points, by 3
// to 12 percent from 37.
constexpr std::int32_t kAvx512SingleLaneMinPoints = 49;
constexpr std::int32_t kAvx512SingleLaneMaxPoints = kSingleLaneMaxPoints;

const KernelSet kKernelSets[] = {
    {"avx512", processorRunsAvx512, &kAvx512Kernels, kAvxBlockSortMinValues,
     kAvx512SingleLaneMinPoints, kAvx512SingleLaneMaxPoints},
    {"avx2", processorRunsAvx2, &kAvx2Kernels, kAvxBlockSortMinValues, kSingleLaneMinPoints,
     kSingleLaneNarrowSetMaxPoints},
    {"avx", processorRunsAvx, &kAvxKernels, kAvxBlockSortMinValues, kSingleLaneMinPoints,
     kSingleLaneNarrowSetMaxPoints},
    {"sse2", alwaysSupported, &kSse2Kernels, kBlockSortsNever, kSingleLaneMinPoints,
     kSingleLaneNarrowSetMaxPoints},
};
constexpr int kKernelSetCount = sizeof(kKernelSets) / sizeof(kKernelSets[0]);

// The last set, SSE2, is always supported.
const KernelSet* firstSupported() {
    return std::find_if(std::begin(kKernelSets), std::end(kKernelSets) - 1,
                        [](const KernelSet& set) { return set.supported(); });
}

// Null until the first call; threads racing on it store the same entry.
std::atomic<const KernelSet*> chosen{nullptr};

}  // namespace

const KernelSet* kernelSets(int* count) {
    *count = kKernelSetCount;
    return kKernelSets;
}

const KernelSet& chosenKernels() {
    const KernelSet* set = chosen.load(std::memory_order_relaxed);
    if (set == nullptr) {
        set = firstSupported();
        chosen.store(set, std::memory_order_relaxed);
    }
    return *set;
}

void forceKernelSetForTesting(const KernelSet& set) {
    chosen.store(&set, std::memory_order_relaxed);
}

}  // namespace kelvara
