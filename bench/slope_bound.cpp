#include "slope_bound.h"

#include <immintrin.h>

namespace kelvara_bench {

bool slopeBoundRuns() { return __builtin_cpu_supports("avx") != 0; }

// For each j, the slopes to l = j + 1 ... n - 1 four at a time, steps l - j
// counted as doubles; the last group of fewer than four is loaded under a
// mask and its unused lanes dropped from the sum. Few live values, so
// nothing spills.
__attribute__((target("avx"))) double slopeSum(const double* window, std::int32_t n) {
    const __m256d four = _mm256_set1_pd(4.0);
    const __m256d firstSteps = _mm256_set_pd(4.0, 3.0, 2.0, 1.0);
    const __m256d laneIndices = _mm256_set_pd(3.0, 2.0, 1.0, 0.0);
    __m256d sums = _mm256_setzero_pd();
    for (std::int32_t j = 0; j + 1 < n; ++j) {
        const __m256d atJ = _mm256_broadcast_sd(window + j);
        __m256d steps = firstSteps;
        std::int32_t l = j + 1;
        for (; l + 4 <= n; l += 4) {
            const __m256d difference = _mm256_sub_pd(_mm256_loadu_pd(window + l), atJ);
            sums = _mm256_add_pd(sums, _mm256_div_pd(difference, steps));
            steps = _mm256_add_pd(steps, four);
        }
        if (l < n) {
            const __m256d used = _mm256_cmp_pd(
                laneIndices, _mm256_set1_pd(static_cast<double>(n - l)), _CMP_LT_OQ);
            const __m256d values = _mm256_maskload_pd(window + l, _mm256_castpd_si256(used));
            const __m256d slopes = _mm256_div_pd(_mm256_sub_pd(values, atJ), steps);
            sums = _mm256_add_pd(sums, _mm256_and_pd(slopes, used));
        }
    }
    const __m128d pair =
        _mm_add_pd(_mm256_castpd256_pd128(sums), _mm256_extractf128_pd(sums, 1));
    return _mm_cvtsd_f64(_mm_add_sd(pair, _mm_unpackhi_pd(pair, pair)));
}

#if defined(_WIN32)
bool wideSlopeBoundRuns() { return false; }

double wideSlopeSum(const double* /*window*/, std::int32_t /*n*/) { return 0.0; }
#else
bool wideSlopeBoundRuns() { return __builtin_cpu_supports("avx512f") != 0; }

// As slopeSum, eight lanes; the last group under a mask of its lanes.
__attribute__((target("avx512f"))) double wideSlopeSum(const double* window, std::int32_t n) {
    const __m512d eight = _mm512_set1_pd(8.0);
    const __m512d firstSteps = _mm512_set_pd(8.0, 7.0, 6.0, 5.0, 4.0, 3.0, 2.0, 1.0);
    __m512d sums = _mm512_setzero_pd();
    for (std::int32_t j = 0; j + 1 < n; ++j) {
        const __m512d atJ = _mm512_set1_pd(window[j]);
        __m512d steps = firstSteps;
        std::int32_t l = j + 1;
        for (; l + 8 <= n; l += 8) {
            const __m512d difference = _mm512_sub_pd(_mm512_loadu_pd(window + l), atJ);
            sums = _mm512_add_pd(sums, _mm512_div_pd(difference, steps));
            steps = _mm512_add_pd(steps, eight);
        }
        if (l < n) {
            const auto used = static_cast<__mmask8>((1u << (n - l)) - 1u);
            const __m512d values = _mm512_maskz_loadu_pd(used, window + l);
            const __m512d slopes = _mm512_div_pd(_mm512_sub_pd(values, atJ), steps);
            sums = _mm512_mask_add_pd(sums, used, sums, slopes);
        }
    }
    // Through memory: GCC 12 warns inside the reducing intrinsic.
    double lanes[8];
    _mm512_storeu_pd(lanes, sums);
    double total = 0.0;
    for (const double lane : lanes) total += lane;
    return total;
}
#endif

}  // namespace kelvara_bench
