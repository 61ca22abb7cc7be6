// The kernels on AVX-512, eight lanes of doubles and sixteen of floats
// (instruction_sets.h). Only called where the processor and the operating
// system run AVX-512F. The comparator networks gain from the wider
// registers and from their 32 registers, which keep most of a network's
// values out of memory. The other kernels are the AVX set's (avx512
// namespace below): the counting ones compare every quotient and would
// widen each mask register to a vector (below), which on 16 float lanes
// cost more than the width gained (5 to 12 percent slower at 129 to 400
// points).
#include "estimation/kernels/instruction_sets.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>

#include "estimation/paths/lane_medians.h"
#include "estimation/order_statistics/rank_networks.h"
#include "estimation/paths/single_lane_limits.h"
#include "estimation/order_statistics/sort_steps.h"

// Everything below, the kernel templates included, is compiled for
// AVX-512F. The standard and shared headers are included above, so none of
// their inline functions is compiled for it here.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx512f"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx512f")
#endif
#include <immintrin.h>

#include "estimation/kernels/lane_median_groups.h"
#include "estimation/kernels/single_lane_middles.h"

namespace kelvara {
namespace {

// Masks travel as vectors, all ones or all zeros per lane, as the Lanes
// types of the narrower sets give them; the compares' mask registers are
// widened to such vectors and narrowed back where a blend needs them.
struct Avx512Lanes {
    using Vector = __m512d;
    using Scalar = double;
    static constexpr std::int32_t kWidth = 8;
    static Vector load(const double* p) { return _mm512_loadu_pd(p); }
    static void store(double* p, Vector v) { _mm512_storeu_pd(p, v); }
    static Vector broadcast(double v) { return _mm512_set1_pd(v); }
    static Vector laneIndices() { return _mm512_set_pd(7.0, 6.0, 5.0, 4.0, 3.0, 2.0, 1.0, 0.0); }
    static Vector sub(Vector a, Vector b) { return _mm512_sub_pd(a, b); }
    static Vector add(Vector a, Vector b) { return _mm512_add_pd(a, b); }
    static Vector mul(Vector a, Vector b) { return _mm512_mul_pd(a, b); }
    static Vector div(Vector a, Vector b) { return _mm512_div_pd(a, b); }
    // The zero-masked forms with every lane kept are MINPD and MAXPD; GCC 12
    // warns of an uninitialised operand inside the plain intrinsics.
    static constexpr __mmask8 kAll = 0xFF;
    static Vector min(Vector a, Vector b) { return _mm512_maskz_min_pd(kAll, a, b); }
    static Vector max(Vector a, Vector b) { return _mm512_maskz_max_pd(kAll, a, b); }
    static Vector widened(__mmask8 mask) {
        return _mm512_castsi512_pd(_mm512_maskz_set1_epi64(mask, -1));
    }
    static __mmask8 narrowed(Vector mask) {
        const __m512i bits = _mm512_castpd_si512(mask);
        return _mm512_test_epi64_mask(bits, bits);
    }
    static Vector equal(Vector a, Vector b) {
        return widened(_mm512_cmp_pd_mask(a, b, _CMP_EQ_OQ));
    }
    static Vector less(Vector a, Vector b) {
        return widened(_mm512_cmp_pd_mask(a, b, _CMP_LT_OQ));
    }
    static Vector bitAnd(Vector a, Vector b) {
        return _mm512_castsi512_pd(
            _mm512_and_si512(_mm512_castpd_si512(a), _mm512_castpd_si512(b)));
    }
    static Vector bitOr(Vector a, Vector b) {
        return _mm512_castsi512_pd(
            _mm512_or_si512(_mm512_castpd_si512(a), _mm512_castpd_si512(b)));
    }
    static Vector bitXor(Vector a, Vector b) {
        return _mm512_castsi512_pd(
            _mm512_xor_si512(_mm512_castpd_si512(a), _mm512_castpd_si512(b)));
    }
    // Pairs, then pairs of pairs, then halves exchanged: three rounds of
    // eight shuffles.
    static void transpose(Vector* rows) {
        Vector pairs[8];
        for (int i = 0; i < 8; i += 2) {
            pairs[i] = _mm512_maskz_unpacklo_pd(kAll, rows[i], rows[i + 1]);
            pairs[i + 1] = _mm512_maskz_unpackhi_pd(kAll, rows[i], rows[i + 1]);
        }
        Vector quads[8];
        for (int i = 0; i < 8; i += 4) {
            for (int k = 0; k < 2; ++k) {
                const Vector a = pairs[i + k];
                const Vector b = pairs[i + 2 + k];
                quads[i + k] = _mm512_maskz_shuffle_f64x2(kAll, a, b, 0x88);
                quads[i + 2 + k] = _mm512_maskz_shuffle_f64x2(kAll, a, b, 0xDD);
            }
        }
        for (int k = 0; k < 4; ++k) {
            rows[k] = _mm512_maskz_shuffle_f64x2(kAll, quads[k], quads[4 + k], 0x88);
            rows[4 + k] = _mm512_maskz_shuffle_f64x2(kAll, quads[k], quads[4 + k], 0xDD);
        }
    }
    static Vector rotate(Vector v, int e) {
        if (e == 0) return v;
        const __m512i lanes = _mm512_set_epi64(7, 6, 5, 4, 3, 2, 1, 0);
        const __m512i from = _mm512_and_si512(_mm512_add_epi64(lanes, _mm512_set1_epi64(e)),
                                              _mm512_set1_epi64(7));
        return _mm512_maskz_permutexvar_pd(kAll, from, v);
    }
    static Vector select(Vector mask, Vector ifSet, Vector ifClear) {
        return _mm512_mask_blend_pd(narrowed(mask), ifClear, ifSet);
    }
    static int maskBits(Vector mask) { return narrowed(mask); }
};

// Sixteen floats, for the single-lane middles kernel: only the operations
// it takes.
struct Avx512SingleLanes {
    using Vector = __m512;
    using Scalar = float;
    static constexpr std::int32_t kWidth = 16;
    static Vector load(const float* p) { return _mm512_loadu_ps(p); }
    static void store(float* p, Vector v) { _mm512_storeu_ps(p, v); }
    static Vector broadcast(float v) { return _mm512_set1_ps(v); }
    static Vector sub(Vector a, Vector b) { return _mm512_sub_ps(a, b); }
    static Vector mul(Vector a, Vector b) { return _mm512_mul_ps(a, b); }
    // As in Avx512Lanes.
    static constexpr __mmask16 kAll = 0xFFFF;
    static Vector min(Vector a, Vector b) { return _mm512_maskz_min_ps(kAll, a, b); }
    static Vector max(Vector a, Vector b) { return _mm512_maskz_max_ps(kAll, a, b); }
};

// Smallest window for the eight-lane kernel: below, groups of eight leave
// so many lanes idle (two groups for 9 to 15 points) that the AVX kernel's
// groups of four are faster, by about a tenth at 9 to 12 points.
constexpr std::int32_t kEightLaneMinPoints = 13;

}  // namespace

// The AVX set's kernels but the two below, the one place where this set
// takes another's (the head of this file tells why).
namespace avx512 {
using namespace avx;

// Small windows take the AVX set's lane kernel.
PointMask laneMedians(const double* window, std::int32_t n, double* pointMedians) {
    if (n < kEightLaneMinPoints) return avx::laneMedians(window, n, pointMedians);
    return kernels::laneMedians<Avx512Lanes>(window, n, pointMedians);
}

void singleLaneMiddles(const float* values, std::int32_t n, std::int32_t begin,
                       std::int32_t end, float* lower, float* upper) {
    kernels::singleLaneMiddles<Avx512SingleLanes, kSingleLaneMaxPoints>(values, n, begin, end,
                                                                        lower, upper);
}

}  // namespace avx512

const KernelTable kAvx512Kernels = {
#define KELVARA_KERNEL(Result, kernel, parameters, arguments) avx512::kernel,
#include "estimation/kernels/kernel_list.h"
#undef KELVARA_KERNEL
};

}  // namespace kelvara

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
