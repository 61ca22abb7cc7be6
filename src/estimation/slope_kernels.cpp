// Slope-and-count kernels on SSE2 (two lanes) and AVX (four lanes); see
// slope_kernels.h. The AVX kernel is compiled for AVX alone and only called
// where kernel_choice.cpp found the processor and the system to run it.
#include "estimation/slope_kernels.h"

#include <emmintrin.h>
#include <immintrin.h>

#include "estimation/slope_arithmetic.h"

namespace kelvara {
namespace {

// Scalar steps for the lanes left over at the end of a range.
void slopesCountingTail(const double* window, std::int32_t l, std::int32_t end,
                        std::int32_t begin, std::int32_t j,
                        const Bracket& bracket, double* out,
                        OutsideCounts* counts) {
    for (; l < end; ++l) {
        const double slope = plainSlope(window[l], window[j], j, l);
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

}  // namespace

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

}  // namespace kelvara
