// The kernels on SSE2, two lanes (instruction_sets.h).
#include "estimation/kernels/instruction_sets.h"

#include <emmintrin.h>

#include "estimation/kernels/bracket_slope_counting.h"
#include "estimation/kernels/lane_median_groups.h"
#include "estimation/kernels/ordered_replace_pass.h"
#include "estimation/kernels/short_window_groups.h"
#include "estimation/kernels/single_lane_middles.h"
#include "estimation/kernels/slopes_inside_single.h"
#include "estimation/order_statistics/sort_by_network.h"

namespace kelvara {
namespace {

struct Sse2Lanes {
    using Vector = __m128d;
    using Scalar = double;
    static constexpr std::int32_t kWidth = 2;
    static Vector load(const double* p) { return _mm_loadu_pd(p); }
    static void store(double* p, Vector v) { _mm_storeu_pd(p, v); }
    static Vector broadcast(double v) { return _mm_set1_pd(v); }
    static Vector laneIndices() { return _mm_set_pd(1.0, 0.0); }
    static Vector sub(Vector a, Vector b) { return _mm_sub_pd(a, b); }
    static Vector add(Vector a, Vector b) { return _mm_add_pd(a, b); }
    static Vector mul(Vector a, Vector b) { return _mm_mul_pd(a, b); }
    static Vector div(Vector a, Vector b) { return _mm_div_pd(a, b); }
    static Vector min(Vector a, Vector b) { return _mm_min_pd(a, b); }
    static Vector max(Vector a, Vector b) { return _mm_max_pd(a, b); }
    static Vector equal(Vector a, Vector b) { return _mm_cmpeq_pd(a, b); }
    static Vector less(Vector a, Vector b) { return _mm_cmplt_pd(a, b); }
    static Vector notLessEqual(Vector a, Vector b) { return _mm_cmpnle_pd(a, b); }
    static Vector bitAnd(Vector a, Vector b) { return _mm_and_pd(a, b); }
    static Vector bitOr(Vector a, Vector b) { return _mm_or_pd(a, b); }
    static Vector bitXor(Vector a, Vector b) { return _mm_xor_pd(a, b); }
    static Vector bitAndNot(Vector a, Vector b) { return _mm_andnot_pd(b, a); }
    static void transpose(Vector* rows) {
        const Vector first = _mm_unpacklo_pd(rows[0], rows[1]);
        rows[1] = _mm_unpackhi_pd(rows[0], rows[1]);
        rows[0] = first;
    }
    static Vector rotate(Vector v, int e) { return e == 1 ? _mm_shuffle_pd(v, v, 0x1) : v; }
    static Vector select(Vector mask, Vector ifSet, Vector ifClear) {
        return _mm_or_pd(_mm_and_pd(mask, ifSet), _mm_andnot_pd(mask, ifClear));
    }
    static int maskBits(Vector mask) { return _mm_movemask_pd(mask); }
    // Lane 1 moves to the front where lane 0 is not kept.
    static std::int32_t storeKept(double* p, Vector v, Vector mask, int bits) {
        store(p, select(_mm_unpacklo_pd(mask, mask), v, _mm_unpackhi_pd(v, v)));
        return (bits & 1) + (bits >> 1);
    }
    static double laneSum(Vector v) {
        return _mm_cvtsd_f64(v) + _mm_cvtsd_f64(_mm_unpackhi_pd(v, v));
    }
};

// Four floats, for the single-precision kernels.
struct Sse2SingleLanes {
    using Vector = __m128;
    using Scalar = float;
    static constexpr std::int32_t kWidth = 4;
    static Vector load(const float* p) { return _mm_loadu_ps(p); }
    static void store(float* p, Vector v) { _mm_storeu_ps(p, v); }
    static Vector broadcast(float v) { return _mm_set1_ps(v); }
    static Vector sub(Vector a, Vector b) { return _mm_sub_ps(a, b); }
    static Vector add(Vector a, Vector b) { return _mm_add_ps(a, b); }
    static Vector mul(Vector a, Vector b) { return _mm_mul_ps(a, b); }
    static Vector min(Vector a, Vector b) { return _mm_min_ps(a, b); }
    static Vector max(Vector a, Vector b) { return _mm_max_ps(a, b); }
    static Vector less(Vector a, Vector b) { return _mm_cmplt_ps(a, b); }
    static Vector bitAnd(Vector a, Vector b) { return _mm_and_ps(a, b); }
    static Vector bitOr(Vector a, Vector b) { return _mm_or_ps(a, b); }
    static int maskBits(Vector m) { return _mm_movemask_ps(m); }
    static float laneSum(Vector v) {
        const Vector two = _mm_add_ps(v, _mm_movehl_ps(v, v));
        return _mm_cvtss_f32(_mm_add_ss(two, _mm_shuffle_ps(two, two, 1)));
    }
};

}  // namespace

namespace sse2 {

PointMask laneMedians(const double* window, std::int32_t n, double* pointMedians) {
    return kernels::laneMedians<Sse2Lanes>(window, n, pointMedians);
}

void singleLaneMiddles(const float* values, std::int32_t n, std::int32_t begin,
                       std::int32_t end, float* lower, float* upper) {
    kernels::singleLaneMiddles<Sse2SingleLanes, kSingleLaneNarrowSetMaxPoints>(values, n, begin,
                                                                               end, lower, upper);
}

void shortWindowMedians(const double* window, std::int32_t n, double* pointMedians) {
    kernels::shortWindowMedians<Sse2Lanes>(window, n, pointMedians);
}

MiddlePair shortSortMiddle(const double* values, std::int32_t count) {
    return kernels::shortSortMiddle<Sse2Lanes>(values, count);
}

OutsideCounts pointSlopesCounting(const double* window, std::int32_t n, std::int32_t j,
                                  const Bracket& bracket, double* slopes) {
    return kernels::pointSlopesCounting<Sse2Lanes>(window, n, j, bracket, slopes);
}

InsideSlopes pointSlopesInside(const double* window, std::int32_t n, std::int32_t j, double low,
                               double high, double* slopes) {
    return kernels::pointSlopesInside<Sse2Lanes>(window, n, j, low, high, slopes);
}

InsideSlopes pointSlopesInsideSingle(const double* window, const float* values, std::int32_t n,
                                     std::int32_t j, const Bracket& bracket, double aboveHigh,
                                     const SingleSlopeCountBounds& bounds, double* slopes) {
    return kernels::pointSlopesInsideSingle<Sse2SingleLanes>(window, values, n, j, bracket,
                                                             aboveHigh, bounds, slopes);
}

void windowSlopesOutside(const double* window, std::int32_t n, const Bracket& bracket,
                         double* counts, double* reciprocals) {
    kernels::windowSlopesOutside<Sse2Lanes, Sse2SingleLanes>(window, n, bracket, counts,
                                                             reciprocals);
}

void replaceOrdered(const OrderedRows& rows, std::int32_t firstRow, const double* gone,
                    const double* added, std::int32_t changes) {
    kernels::replaceOrdered<Sse2Lanes>(rows, firstRow, gone, added, changes);
}

void sortSixtyFour(double* values) { sortByNetwork<kSortKernelValues>(values); }

void sortThirtyTwo(double* values) { sortByNetwork<kShortSortKernelValues>(values); }

}  // namespace sse2

const KernelTable kSse2Kernels = {
#define KELVARA_KERNEL(Result, kernel, parameters, arguments) sse2::kernel,
#include "estimation/kernels/kernel_list.h"
#undef KELVARA_KERNEL
};

}  // namespace kelvara
