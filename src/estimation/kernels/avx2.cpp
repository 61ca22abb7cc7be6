// The kernels on AVX2, four lanes of doubles (instruction_sets.h). Only
// called where the processor and the operating system run AVX2. Of what
// AVX2 adds, the permute across the register's halves pays: the
// inside-slopes kernel stores a vector's kept slopes with one permute and
// one store (2 percent faster at 1,024 and 2,048 points). The other
// kernels are the AVX set's (avx2 namespace below): they compute, compare,
// blend and count lanes, which AVX2 does with the same instructions, and
// are bound by their divisions or by their comparator networks' minima and
// maxima, which AVX2 does not widen. Not kept, as no faster: a lane kernel
// rotating with one VPERMPD (within 1.5 percent of the AVX one either
// way), and an exact pass over the single-precision kernel's open slopes
// four at a time (13 to 18 percent slower at 128 to 256 points with
// VGATHERDPD on Zen 4, no faster with the samples loaded one by one). No
// fused multiply-add: AVX2 does not enable it, and it would change the
// bits.
#include "estimation/kernels/instruction_sets.h"

#include <array>
#include <cstddef>
#include <cstdint>

#include "estimation/arithmetic/slope_arithmetic.h"
#include "estimation/kernels/slope_kernels.h"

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
        std::size_t kept = 0;
        for (std::size_t lane = 0; lane < 4; ++lane) {
            if (((bits >> lane) & 1) == 0) continue;
            indices[2 * kept] = static_cast<std::uint8_t>(2 * lane);
            indices[2 * kept + 1] = static_cast<std::uint8_t>(2 * lane + 1);
            ++kept;
        }
        table.counts[static_cast<std::size_t>(bits)] = static_cast<std::uint8_t>(kept);
    }
    return table;
}

constexpr KeptLanes kKeptLanes = keptLanes();

// Four doubles, for the inside-slopes kernel: only the operations it
// takes.
struct Avx2Lanes {
    using Vector = __m256d;
    using Scalar = double;
    static constexpr std::int32_t kWidth = 4;
    static Vector load(const double* p) { return _mm256_loadu_pd(p); }
    static Vector broadcast(double v) { return _mm256_set1_pd(v); }
    static Vector laneIndices() { return _mm256_set_pd(3.0, 2.0, 1.0, 0.0); }
    static Vector sub(Vector a, Vector b) { return _mm256_sub_pd(a, b); }
    static Vector add(Vector a, Vector b) { return _mm256_add_pd(a, b); }
    static Vector div(Vector a, Vector b) { return _mm256_div_pd(a, b); }
    static Vector less(Vector a, Vector b) { return _mm256_cmp_pd(a, b, _CMP_LT_OQ); }
    static Vector bitAnd(Vector a, Vector b) { return _mm256_and_pd(a, b); }
    static Vector bitAndNot(Vector a, Vector b) { return _mm256_andnot_pd(b, a); }
    static int maskBits(Vector mask) { return _mm256_movemask_pd(mask); }
    // The kept lanes moved to the front by one VPERMD from kKeptLanes, and
    // stored whole. The indices load as bytes (VPMOVZXBD): no wide load of
    // a table that might be taken as aligned.
    static std::int32_t storeKept(double* p, Vector v, Vector /*mask*/, int bits) {
        const auto index = static_cast<std::size_t>(bits);
        const __m256i order = _mm256_cvtepu8_epi32(
            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kKeptLanes.indices[index].data())));
        _mm256_storeu_pd(
            p, _mm256_castsi256_pd(_mm256_permutevar8x32_epi32(_mm256_castpd_si256(v), order)));
        return kKeptLanes.counts[index];
    }
    static double laneSum(Vector v) {
        const __m128d pair =
            _mm_add_pd(_mm256_castpd256_pd128(v), _mm256_extractf128_pd(v, 1));
        return _mm_cvtsd_f64(pair) + _mm_cvtsd_f64(_mm_unpackhi_pd(pair, pair));
    }
};

}  // namespace

// The AVX set's kernels but the one below, the one place where this set
// takes another's (the head of this file tells why).
namespace avx2 {
using namespace avx;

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
