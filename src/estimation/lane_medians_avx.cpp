// The lane kernel on AVX: four points per register (lane_medians.h). Only
// called where the processor and the operating system run AVX.
#include "estimation/lane_medians.h"

#if defined(KELVARA_HAS_AVX_LANE_MEDIANS)

#include <array>
#include <cstdint>
#include <limits>
#include <utility>

// Everything below, the shared kernel body included, is compiled for AVX.
// The standard headers are included above, so none of their inline
// functions is compiled for AVX here.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx")
#endif
#include <immintrin.h>

#include "estimation/lane_median_groups.h"

namespace kelvara {
namespace {

struct AvxLanes {
    using Vector = __m256d;
    static constexpr std::int32_t kWidth = 4;
    static Vector load(const double* p) { return _mm256_loadu_pd(p); }
    static void store(double* p, Vector v) { _mm256_storeu_pd(p, v); }
    static Vector broadcast(double v) { return _mm256_set1_pd(v); }
    static Vector laneIndices() { return _mm256_set_pd(3.0, 2.0, 1.0, 0.0); }
    static Vector sub(Vector a, Vector b) { return _mm256_sub_pd(a, b); }
    static Vector add(Vector a, Vector b) { return _mm256_add_pd(a, b); }
    static Vector mul(Vector a, Vector b) { return _mm256_mul_pd(a, b); }
    static Vector div(Vector a, Vector b) { return _mm256_div_pd(a, b); }
    // Operand order as in the SSE2 kernel: min(b, a) and max(a, b) keep
    // both values of a compare-exchange.
    static Vector min(Vector a, Vector b) { return _mm256_min_pd(a, b); }
    static Vector max(Vector a, Vector b) { return _mm256_max_pd(a, b); }
    static Vector equal(Vector a, Vector b) { return _mm256_cmp_pd(a, b, _CMP_EQ_OQ); }
    static Vector less(Vector a, Vector b) { return _mm256_cmp_pd(a, b, _CMP_LT_OQ); }
    static Vector bitAnd(Vector a, Vector b) { return _mm256_and_pd(a, b); }
    static Vector bitOr(Vector a, Vector b) { return _mm256_or_pd(a, b); }
    static Vector select(Vector mask, Vector ifSet, Vector ifClear) {
        return _mm256_blendv_pd(ifClear, ifSet, mask);
    }
    static int maskBits(Vector mask) { return _mm256_movemask_pd(mask); }
};

}  // namespace

std::uint64_t laneMediansAvx(const double* window, std::int32_t n,
                             double* pointMedians) {
    // Fewer points than lanes: two at a time.
    if (n < AvxLanes::kWidth) return laneMediansSse2(window, n, pointMedians);
    return lane_groups::laneMedians<AvxLanes>(window, n, pointMedians);
}

}  // namespace kelvara

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#endif
