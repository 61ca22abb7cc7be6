// The kernels on AVX2, four lanes of doubles (instruction_sets.h). Only
// called where the processor and the operating system run AVX2. AVX2 adds
// permutes across the register's halves, which give the lane kernel's
// rotations in one instruction and the inside-slopes kernel's compaction
// in one permute and one store. The other kernels are the AVX set's (avx2
// namespace below): they only compute, compare and blend lanes, which AVX2
// does with the same instructions. No fused multiply-add: AVX2 does not
// enable it, and it would change the bits.
#include "estimation/kernels/instruction_sets.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>

#include "estimation/arithmetic/slope_arithmetic.h"
#include "estimation/kernels/slope_kernels.h"
#include "estimation/order_statistics/rank_networks.h"
#include "estimation/order_statistics/sort_steps.h"
#include "estimation/paths/lane_medians.h"

// Everything below, the kernel templates included, is compiled for AVX2.
// The standard and shared headers are included above, so none of their
// inline functions is compiled for AVX2 here.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
#include <immintrin.h>

#include "estimation/kernels/bracket_slope_counting.h"
#include "estimation/kernels/lane_median_groups.h"

namespace kelvara {
namespace {

// For each 4-bit lane mask, the VPERMD indices that move the kept lanes
// (two 32-bit halves each) to the front in order, a byte each (widened as
// loaded), and how many are kept.
struct KeptLanes {
    std::array<std::array<std::uint8_t, 8>, 16> indices;
    std::array<std::uint8_t, 16> counts;
};

constexpr KeptLanes keptLanes() {
    KeptLanes table{};
    for (int bits = 0; bits < 16; ++bits) {
        auto& indices = table.indices[static_cast<std::size_t>(bits)];
        int kept = 0;
        for (int lane = 0; lane < 4; ++lane) {
            if (((bits >> lane) & 1) == 0) continue;
            indices[static_cast<std::size_t>(2 * kept)] = static_cast<std::uint8_t>(2 * lane);
            indices[static_cast<std::size_t>(2 * kept + 1)] =
                static_cast<std::uint8_t>(2 * lane + 1);
            ++kept;
        }
        table.counts[static_cast<std::size_t>(bits)] = static_cast<std::uint8_t>(kept);
    }
    return table;
}

constexpr KeptLanes kKeptLanes = keptLanes();

struct Avx2Lanes {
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
    // Pairs within each half, then the halves exchanged by inserts, as the
    // AVX set does: cheaper than cross-half permutes on some processors.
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
    // One VPERMPD: lane i takes lane (i + e) mod 4.
    static Vector rotate(Vector v, int e) {
        switch (e) {
            case 1: return _mm256_permute4x64_pd(v, 0x39);
            case 2: return _mm256_permute4x64_pd(v, 0x4E);
            case 3: return _mm256_permute4x64_pd(v, 0x93);
            default: return v;
        }
    }
    static Vector select(Vector mask, Vector ifSet, Vector ifClear) {
        return _mm256_blendv_pd(ifClear, ifSet, mask);
    }
    static int maskBits(Vector mask) { return _mm256_movemask_pd(mask); }
    // The kept lanes moved to the front by one VPERMD from kKeptLanes, and
    // stored whole. The indices load as bytes (VPMOVZXBD): no wide load of
    // a table that might be taken as aligned.
    static std::int32_t storeKept(double* p, Vector v, Vector /*mask*/, int bits) {
        const auto index = static_cast<std::size_t>(bits);
        const __m256i order = _mm256_cvtepu8_epi32(
            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kKeptLanes.indices[index].data())));
        store(p, _mm256_castsi256_pd(_mm256_permutevar8x32_epi32(_mm256_castpd_si256(v), order)));
        return kKeptLanes.counts[index];
    }
    static double laneSum(Vector v) {
        const __m128d pair =
            _mm_add_pd(_mm256_castpd256_pd128(v), _mm256_extractf128_pd(v, 1));
        return _mm_cvtsd_f64(pair) + _mm_cvtsd_f64(_mm_unpackhi_pd(pair, pair));
    }
};

// Windows of fewer points than lanes: the lane kernel leaves them to the
// AVX set's, which leaves them to the SSE2 set's.
constexpr std::int32_t kAvxBelowPoints = Avx2Lanes::kWidth;

}  // namespace

// The AVX set's kernels but the two below, the one place where this set
// takes another's (the head of this file tells why).
namespace avx2 {
using namespace avx;

PointMask laneMedians(const double* window, std::int32_t n, double* pointMedians) {
    if (n < kAvxBelowPoints) return avx::laneMedians(window, n, pointMedians);
    return kernels::laneMedians<Avx2Lanes>(window, n, pointMedians);
}

InsideSlopes pointSlopesInside(const double* window, std::int32_t n, std::int32_t j, double low,
                               double high, double* slopes) {
    return kernels::pointSlopesInside<Avx2Lanes>(window, n, j, low, high, slopes);
}

}  // namespace avx2

const KernelTable kAvx2Kernels = {
#define KELVARA_KERNEL(Result, kernel, parameters, arguments) avx2::kernel,
#include "estimation/kernels/kernel_list.h"
#undef KELVARA_KERNEL
};

}  // namespace kelvara

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
