#include "estimation/slope_kernels.h"

#include <atomic>

#include <emmintrin.h>
#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace kelvara {
namespace {

// Scalar steps for the lanes left over at the end of a range.
void slopesCountingTail(const double* window, std::int32_t l, std::int32_t end,
                        std::int32_t begin, std::int32_t j,
                        const Bracket& bracket, double* out,
                        OutsideCounts* counts) {
    const double atJ = window[j];
    for (; l < end; ++l) {
        const double slope = (window[l] - atJ) / static_cast<double>(j - l);
        out[l - begin] = slope;
        counts->below += slope < bracket.low ? 1 : 0;
        counts->above += slope > bracket.high ? 1 : 0;
    }
}

// Adds both lanes of each count vector to *counts.
void addLaneCounts(__m128d below, __m128d above, OutsideCounts* counts) {
    double lanes[2];
    _mm_storeu_pd(lanes, below);
    counts->below += static_cast<std::int32_t>(lanes[0] + lanes[1]);
    _mm_storeu_pd(lanes, above);
    counts->above += static_cast<std::int32_t>(lanes[0] + lanes[1]);
}

// Two lanes at a time. The step count j - l is kept as a double, exact for
// every 32-bit value, and the counts as doubles, exact below 2^53.
void slopesCountingSse2(const double* window, std::int32_t begin,
                        std::int32_t end, std::int32_t j, const Bracket& bracket,
                        double* out, OutsideCounts* counts) {
    std::int32_t l = begin;
    if (end - begin >= 2) {
        const __m128d pivot = _mm_set1_pd(window[j]);
        const __m128d low = _mm_set1_pd(bracket.low);
        const __m128d high = _mm_set1_pd(bracket.high);
        const __m128d one = _mm_set1_pd(1.0);
        const __m128d two = _mm_set1_pd(2.0);
        __m128d steps = _mm_set_pd(static_cast<double>(j - begin - 1),
                                   static_cast<double>(j - begin));
        __m128d below = _mm_setzero_pd();
        __m128d above = _mm_setzero_pd();
        for (; l + 2 <= end; l += 2) {
            const __m128d slope = _mm_div_pd(
                _mm_sub_pd(_mm_loadu_pd(window + l), pivot), steps);
            _mm_storeu_pd(out + (l - begin), slope);
            below = _mm_add_pd(below, _mm_and_pd(_mm_cmplt_pd(slope, low), one));
            above = _mm_add_pd(above, _mm_and_pd(_mm_cmpgt_pd(slope, high), one));
            steps = _mm_sub_pd(steps, two);
        }
        addLaneCounts(below, above, counts);
    }
    slopesCountingTail(window, l, end, begin, j, bracket, out, counts);
}

#if defined(__x86_64__)
// Four lanes at a time, as the SSE2 kernel. Few enough live values that
// nothing spills (64-bit Windows cannot align the stack for 32-byte spills).
__attribute__((target("avx"))) void slopesCountingAvx(
    const double* window, std::int32_t begin, std::int32_t end, std::int32_t j,
    const Bracket& bracket, double* out, OutsideCounts* counts) {
    std::int32_t l = begin;
    if (end - begin >= 4) {
        const __m256d pivot = _mm256_set1_pd(window[j]);
        const __m256d low = _mm256_set1_pd(bracket.low);
        const __m256d high = _mm256_set1_pd(bracket.high);
        const __m256d one = _mm256_set1_pd(1.0);
        const __m256d four = _mm256_set1_pd(4.0);
        const auto first = static_cast<double>(j - begin);
        __m256d steps = _mm256_set_pd(first - 3, first - 2, first - 1, first);
        __m256d below = _mm256_setzero_pd();
        __m256d above = _mm256_setzero_pd();
        for (; l + 4 <= end; l += 4) {
            const __m256d slope = _mm256_div_pd(
                _mm256_sub_pd(_mm256_loadu_pd(window + l), pivot), steps);
            _mm256_storeu_pd(out + (l - begin), slope);
            below = _mm256_add_pd(
                below, _mm256_and_pd(_mm256_cmp_pd(slope, low, _CMP_LT_OQ), one));
            above = _mm256_add_pd(
                above, _mm256_and_pd(_mm256_cmp_pd(slope, high, _CMP_GT_OQ), one));
            steps = _mm256_sub_pd(steps, four);
        }
        addLaneCounts(_mm_add_pd(_mm256_castpd256_pd128(below),
                                 _mm256_extractf128_pd(below, 1)),
                      _mm_add_pd(_mm256_castpd256_pd128(above),
                                 _mm256_extractf128_pd(above, 1)),
                      counts);
    }
    slopesCountingTail(window, l, end, begin, j, bracket, out, counts);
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
    unsigned xcr0Low = 0;
    unsigned xcr0High = 0;
    __asm__("xgetbv" : "=a"(xcr0Low), "=d"(xcr0High) : "c"(0));
    return (xcr0Low & 6u) == 6u;
}
#endif

enum class KernelChoice : int { Unknown, Sse2, Avx };

// The processor's answer, found once. Threads racing on the first call
// store the same value.
std::atomic<KernelChoice> chosenKernel{KernelChoice::Unknown};

KernelChoice detectKernel() {
#if defined(__x86_64__)
    if (processorRunsAvx()) return KernelChoice::Avx;
#endif
    return KernelChoice::Sse2;
}

bool alwaysSupported() { return true; }

const NamedKernel kKernels[] = {
    {"sse2", slopesCountingSse2, alwaysSupported},
#if defined(__x86_64__)
    {"avx", slopesCountingAvx, processorRunsAvx},
#endif
};

}  // namespace

SlopesCountingKernel slopesCountingKernel() {
    KernelChoice choice = chosenKernel.load(std::memory_order_relaxed);
    if (choice == KernelChoice::Unknown) {
        choice = detectKernel();
        chosenKernel.store(choice, std::memory_order_relaxed);
    }
#if defined(__x86_64__)
    if (choice == KernelChoice::Avx) return slopesCountingAvx;
#endif
    return slopesCountingSse2;
}

const NamedKernel* slopesCountingKernels(int* count) {
    *count = static_cast<int>(sizeof(kKernels) / sizeof(kKernels[0]));
    return kKernels;
}

}  // namespace kelvara
