// The kernels on AVX, four lanes (instruction_sets.h). Only called where
// the processor and the operating system run AVX.
#include "estimation/kernels/instruction_sets.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>

#include "estimation/order_statistics/block_sorts.h"
#include "estimation/paths/lane_medians.h"
#include "estimation/order_statistics/ordered_replace.h"
#include "estimation/order_statistics/rank_networks.h"
#include "estimation/paths/short_window.h"
#include "estimation/paths/single_lane_limits.h"
#include "estimation/arithmetic/slope_arithmetic.h"
#include "estimation/kernels/slope_kernels.h"
#include "estimation/order_statistics/sort_steps.h"

// Everything below, the kernel templates included, is compiled for AVX.
// The standard and shared headers are included above, so none of their
// inline functions is compiled for AVX here.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx")
#endif
#include <immintrin.h>

#include "estimation/kernels/avx_bitonic_sort.h"
#include "estimation/kernels/bracket_slope_counting.h"
#include "estimation/kernels/lane_median_groups.h"
#include "estimation/kernels/ordered_replace_pass.h"
#include "estimation/kernels/short_window_groups.h"
#include "estimation/kernels/single_lane_middles.h"
#include "estimation/kernels/slopes_inside_single.h"

namespace kelvara {
namespace {

// For each 4-bit lane mask: the lanes kept among lanes 0 and 1, plus 8
// times the lanes kept among all four.
constexpr std::array<std::uint8_t, 16> keptCounts() {
    std::array<std::uint8_t, 16> counts{};
    for (int bits = 0; bits < 16; ++bits) {
        const int low = (bits & 1) + ((bits >> 1) & 1);
        const int high = ((bits >> 2) & 1) + (bits >> 3);
        counts[static_cast<std::size_t>(bits)] = static_cast<std::uint8_t>(low + 8 * (low + high));
    }
    return counts;
}

constexpr std::array<std::uint8_t, 16> kKeptCounts = keptCounts();

struct AvxLanes {
    using Vector = __m256d;
    using Scalar = double;
    static constexpr std::int32_t kWidth = 4;
    static Vector load(const double* p) { return _mm256_loadu_pd(p); }
    static void store(double* p, Vector v) { _mm256_storeu_pd(p, v); }
    static Vector broadcast(double v) { return _mm256_set1_pd(v); }
    static Vector laneIndices() { return _mm256_set_pd(3.0, 2.0, 1.0, 0.0); }
    static Vector sub(Vector a, Vector b) { return _mm256_sub_pd(a, b); }
    static Vector add(Vector a, Vector b) { return _mm256_add_pd(a, b); }
    static Vector mul(Vector a, Vector b) { return _mm256_mul_pd(a, b); }
    static Vector div(Vector a, Vector b) { return _mm256_div_pd(a, b); }
    static Vector min(Vector a, Vector b) { return _mm256_min_pd(a, b); }
    static Vector max(Vector a, Vector b) { return _mm256_max_pd(a, b); }
    static Vector equal(Vector a, Vector b) { return _mm256_cmp_pd(a, b, _CMP_EQ_OQ); }
    static Vector less(Vector a, Vector b) { return _mm256_cmp_pd(a, b, _CMP_LT_OQ); }
    static Vector notLessEqual(Vector a, Vector b) { return _mm256_cmp_pd(a, b, _CMP_NLE_UQ); }
    static Vector bitAnd(Vector a, Vector b) { return _mm256_and_pd(a, b); }
    static Vector bitOr(Vector a, Vector b) { return _mm256_or_pd(a, b); }
    static Vector bitXor(Vector a, Vector b) { return _mm256_xor_pd(a, b); }
    static Vector bitAndNot(Vector a, Vector b) { return _mm256_andnot_pd(b, a); }
    // Pairs within each half, then the halves exchanged by inserts, which
    // cost less than a full cross-half permutation on some processors.
    static void transpose(Vector* rows) {
        const Vector low01 = _mm256_unpacklo_pd(rows[0], rows[1]);
        const Vector high01 = _mm256_unpackhi_pd(rows[0], rows[1]);
        const Vector low23 = _mm256_unpacklo_pd(rows[2], rows[3]);
        const Vector high23 = _mm256_unpackhi_pd(rows[2], rows[3]);
        rows[0] = _mm256_insertf128_pd(low01, _mm256_castpd256_pd128(low23), 1);
        rows[1] = _mm256_insertf128_pd(high01, _mm256_castpd256_pd128(high23), 1);
        rows[2] = _mm256_insertf128_pd(low23, _mm256_extractf128_pd(low01, 1), 0);
        rows[3] = _mm256_insertf128_pd(high23, _mm256_extractf128_pd(high01, 1), 0);
    }
    // The halves exchanged, then pairs taken across them.
    static Vector rotate(Vector v, int e) {
        const Vector swapped = _mm256_permute2f128_pd(v, v, 0x01);
        switch (e) {
            case 1: return _mm256_shuffle_pd(v, swapped, 0x5);
            case 2: return swapped;
            case 3: return _mm256_shuffle_pd(swapped, v, 0x5);
            default: return v;
        }
    }
    // VBLENDVPD written out: GCC folds the intrinsic into a vector
    // condition that, without AVX2, it lowers to a branch per lane.
    static Vector select(Vector mask, Vector ifSet, Vector ifClear) {
        Vector blended;
        __asm__("vblendvpd %3, %2, %1, %0"
                : "=x"(blended)
                : "x"(ifClear), "x"(ifSet), "x"(mask));
        return blended;
    }
    static int maskBits(Vector mask) { return _mm256_movemask_pd(mask); }
    // Each half kept as the SSE2 lanes keep theirs (lane 1 moves to the
    // front where lane 0 is not kept), both halves in one blend; the upper
    // one stored after what the lower one kept. The counts come from
    // kKeptCounts, which costs fewer instructions than adding bits.
    static std::int32_t storeKept(double* p, Vector v, Vector mask, int bits) {
        const Vector fronts = select(_mm256_unpacklo_pd(mask, mask), v, _mm256_unpackhi_pd(v, v));
        const std::int32_t counts = kKeptCounts[static_cast<std::size_t>(bits)];
        _mm_storeu_pd(p, _mm256_castpd256_pd128(fronts));
        _mm_storeu_pd(p + (counts & 7), _mm256_extractf128_pd(fronts, 1));
        return counts >> 3;
    }
    static double laneSum(Vector v) {
        const __m128d pair =
            _mm_add_pd(_mm256_castpd256_pd128(v), _mm256_extractf128_pd(v, 1));
        return _mm_cvtsd_f64(pair) + _mm_cvtsd_f64(_mm_unpackhi_pd(pair, pair));
    }
};

// Eight floats, for the single-precision kernels.
struct AvxSingleLanes {
    using Vector = __m256;
    using Scalar = float;
    static constexpr std::int32_t kWidth = 8;
    static Vector load(const float* p) { return _mm256_loadu_ps(p); }
    static void store(float* p, Vector v) { _mm256_storeu_ps(p, v); }
    static Vector broadcast(float v) { return _mm256_set1_ps(v); }
    static Vector sub(Vector a, Vector b) { return _mm256_sub_ps(a, b); }
    static Vector add(Vector a, Vector b) { return _mm256_add_ps(a, b); }
    static Vector mul(Vector a, Vector b) { return _mm256_mul_ps(a, b); }
    static Vector min(Vector a, Vector b) { return _mm256_min_ps(a, b); }
    static Vector max(Vector a, Vector b) { return _mm256_max_ps(a, b); }
    static Vector less(Vector a, Vector b) { return _mm256_cmp_ps(a, b, _CMP_LT_OQ); }
    static Vector bitAnd(Vector a, Vector b) { return _mm256_and_ps(a, b); }
    static Vector bitOr(Vector a, Vector b) { return _mm256_or_ps(a, b); }
    static int maskBits(Vector m) { return _mm256_movemask_ps(m); }
    static float laneSum(Vector v) {
        const __m128 four = _mm_add_ps(_mm256_castps256_ps128(v), _mm256_extractf128_ps(v, 1));
        const __m128 two = _mm_add_ps(four, _mm_movehl_ps(four, four));
        return _mm_cvtss_f32(_mm_add_ss(two, _mm_shuffle_ps(two, two, 1)));
    }
};

// Windows of fewer points than lanes: the lane and short-window kernels
// leave them to the SSE2 set's, the one place where this set takes
// another's kernels.
constexpr std::int32_t kSse2BelowPoints = AvxLanes::kWidth;

}  // namespace

namespace avx {

PointMask laneMedians(const double* window, std::int32_t n, double* pointMedians) {
    if (n < kSse2BelowPoints) return sse2::laneMedians(window, n, pointMedians);
    return kernels::laneMedians<AvxLanes>(window, n, pointMedians);
}

void singleLaneMiddles(const float* values, std::int32_t n, std::int32_t begin,
                       std::int32_t end, float* lower, float* upper) {
    kernels::singleLaneMiddles<AvxSingleLanes, kSingleLaneNarrowSetMaxPoints>(values, n, begin,
                                                                              end, lower, upper);
}

void shortWindowMedians(const double* window, std::int32_t n, double* pointMedians) {
    if (n < kSse2BelowPoints) {
        sse2::shortWindowMedians(window, n, pointMedians);
        return;
    }
    kernels::shortWindowMedians<AvxLanes>(window, n, pointMedians);
}

MiddlePair shortSortMiddle(const double* values, std::int32_t count) {
    return kernels::shortSortMiddle<AvxLanes>(values, count);
}

OutsideCounts pointSlopesCounting(const double* window, std::int32_t n, std::int32_t j,
                                  const Bracket& bracket, double* slopes) {
    return kernels::pointSlopesCounting<AvxLanes>(window, n, j, bracket, slopes);
}

InsideSlopes pointSlopesInside(const double* window, std::int32_t n, std::int32_t j, double low,
                               double high, double* slopes) {
    return kernels::pointSlopesInside<AvxLanes>(window, n, j, low, high, slopes);
}

InsideSlopes pointSlopesInsideSingle(const double* window, const float* values, std::int32_t n,
                                     std::int32_t j, const Bracket& bracket, double aboveHigh,
                                     const SingleSlopeCountBounds& bounds, double* slopes) {
    return kernels::pointSlopesInsideSingle<AvxSingleLanes>(window, values, n, j, bracket,
                                                            aboveHigh, bounds, slopes);
}

void windowSlopesOutside(const double* window, std::int32_t n, const Bracket& bracket,
                         double* counts, double* reciprocals) {
    kernels::windowSlopesOutside<AvxLanes, AvxSingleLanes>(window, n, bracket, counts,
                                                           reciprocals);
}

void replaceOrdered(const OrderedRows& rows, std::int32_t firstRow, const double* gone,
                    const double* added, std::int32_t changes) {
    kernels::replaceOrdered<AvxLanes>(rows, firstRow, gone, added, changes);
}

void sortSixtyFour(double* values) {
    kernels::sortRegisters<AvxLanes, kSortKernelValues / 4>(values);
}

void sortThirtyTwo(double* values) {
    kernels::sortRegisters<AvxLanes, kShortSortKernelValues / 4>(values);
}

}  // namespace avx

const KernelTable kAvxKernels = {
#define KELVARA_KERNEL(Result, kernel, parameters, arguments) avx::kernel,
#include "estimation/kernels/kernel_list.h"
#undef KELVARA_KERNEL
};

}  // namespace kelvara

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
