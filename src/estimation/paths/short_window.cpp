#include "estimation/paths/short_window.h"

#include "estimation/paths/constant_window.h"
#include "estimation/order_statistics/exact_median.h"
#include "estimation/kernels/kernel_choice.h"
#include "estimation/arithmetic/slope_arithmetic.h"
#include "estimation/order_statistics/sort_steps.h"
#include "estimation/window_class.h"

namespace kelvara {
namespace {

// The median of the point medians as the library's sort places them. No
// point median exceeds 2^1022 in magnitude, so the sum of two cannot
// overflow.
double medianOfPointMedians(double* pointMedians, std::int32_t n, double* scratch) {
    if (n <= sort_steps::kInsertionSortMaxElements) {
        const MiddlePair middle = shortSortMiddle(pointMedians, n);
        return n % 2 == 1 ? middle.lower : (middle.upper + middle.lower) * 0.5;
    }
    return medianAsSorted(pointMedians, n, scratch);
}

// Windows of up to kFewPoints points, any samples, computed as written:
// a point's one or two slopes need no sort, as the midpoint of two values
// does not depend on their order, and the point medians take the
// library's insertion sort itself.
constexpr std::int32_t kFewPoints = 3;

double fewPointRepeatedMedian(const double* window, std::int32_t n, double* pointMedians) {
    for (std::int32_t j = 0; j < n; ++j) {
        double slopes[kFewPoints - 1] = {};
        std::int32_t count = 0;
        for (std::int32_t l = 0; l < n; ++l) {
            if (l != j) slopes[count++] = pairSlope(window[l], window[j], j, l);
        }
        pointMedians[j] = count == 1 ? slopes[0] : midpoint(slopes[1], slopes[0]);
    }
    sort_steps::insertionSort(pointMedians, 0, n - 1);
    return medianOfSorted(pointMedians, n);
}

}  // namespace

bool shortWindowRepeatedMedian(const double* window, std::int32_t n, double* slopes,
                               double* pointMedians, double* result) {
    if (n <= kFewPoints) {
        *result = fewPointRepeatedMedian(window, n, pointMedians);
        return true;
    }
    const ShortWindowClass windowClass = classifyShortWindow(window, n);
    if (!windowClass.plainArithmetic) return false;
    // Equal samples cost the literal sorts nothing to order, so they take
    // the constant window's permutation rather than the lanes.
    if (windowClass.constant) {
        *result = constantWindowRepeatedMedian(n, pointMedians, slopes);
        return true;
    }
    shortWindowMedians(window, n, pointMedians);
    *result = medianOfPointMedians(pointMedians, n, slopes);
    return true;
}

}  // namespace kelvara
