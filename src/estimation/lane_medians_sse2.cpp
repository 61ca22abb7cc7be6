// The lane kernel on SSE2: two points per register (lane_medians.h).
#include <emmintrin.h>

#include "estimation/lane_median_groups.h"

namespace kelvara {
namespace {

struct Sse2Lanes {
    using Vector = __m128d;
    static constexpr std::int32_t kWidth = 2;
    static Vector load(const double* p) { return _mm_loadu_pd(p); }
    static void store(double* p, Vector v) { _mm_storeu_pd(p, v); }
    static Vector broadcast(double v) { return _mm_set1_pd(v); }
    static Vector laneIndices() { return _mm_set_pd(1.0, 0.0); }
    static Vector sub(Vector a, Vector b) { return _mm_sub_pd(a, b); }
    static Vector add(Vector a, Vector b) { return _mm_add_pd(a, b); }
    static Vector mul(Vector a, Vector b) { return _mm_mul_pd(a, b); }
    static Vector div(Vector a, Vector b) { return _mm_div_pd(a, b); }
    // MINPD and MAXPD return their second operand unless the first is
    // strictly smaller or larger: min(b, a) and max(a, b) are the two
    // halves of a compare-exchange that keeps both values.
    static Vector min(Vector a, Vector b) { return _mm_min_pd(a, b); }
    static Vector max(Vector a, Vector b) { return _mm_max_pd(a, b); }
    static Vector equal(Vector a, Vector b) { return _mm_cmpeq_pd(a, b); }
    static Vector less(Vector a, Vector b) { return _mm_cmplt_pd(a, b); }
    static Vector bitAnd(Vector a, Vector b) { return _mm_and_pd(a, b); }
    static Vector bitOr(Vector a, Vector b) { return _mm_or_pd(a, b); }
    static Vector select(Vector mask, Vector ifSet, Vector ifClear) {
        return _mm_or_pd(_mm_and_pd(mask, ifSet), _mm_andnot_pd(mask, ifClear));
    }
    static int maskBits(Vector mask) { return _mm_movemask_pd(mask); }
};

}  // namespace

std::uint64_t laneMediansSse2(const double* window, std::int32_t n,
                              double* pointMedians) {
    return lane_groups::laneMedians<Sse2Lanes>(window, n, pointMedians);
}

}  // namespace kelvara
