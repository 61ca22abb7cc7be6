/*
 * Fits a line through medians of per-point medians or of residuals. The slope comes first, from
 * the bracketed search on large inputs or else point by point, and the intercept follows by the
 * chosen rule. Both steps overwrite the same scratch block, so only the slope value passes between
 * them.
 */
#include "estimation/timestamped/siegel_line.h"

#include "estimation/timestamped/bracketed_slope.h"
#include "estimation/timestamped/point_medians.h"
#include "estimation/timestamped/sample_median.h"

namespace kelvara {

double siegelSlope(const double* x, const double* y, std::int32_t n, double* scratch,
                   const Heap& heap) {
    double slope = 0.0;
    // A false return is no error: the loop below then computes the slope in full.
    if (n >= kBracketedFromPoints && bracketedSiegelSlope(x, y, n, heap, &slope)) return slope;
    // Each pass refills the lower n doubles, so finished medians are kept in the upper n.
    double* const pointMedians = scratch + n;
    for (std::int32_t j = 0; j < n; ++j) {
        pointMedians[j] = pointSlopeMedian(x, y, n, j, scratch);
    }
    return sampleMedian(pointMedians, n);
}

double hierarchicalIntercept(const double* x, const double* y, std::int32_t n,
                             double slope, double* scratch) {
    for (std::int32_t i = 0; i < n; ++i) scratch[i] = y[i] - slope * x[i];
    return sampleMedian(scratch, n);
}

double separateIntercept(const double* x, const double* y, std::int32_t n, double* scratch) {
    double* const pointMedians = scratch + n;
    for (std::int32_t j = 0; j < n; ++j) {
        pointMedians[j] = pointInterceptMedian(x, y, n, j, scratch);
    }
    return sampleMedian(pointMedians, n);
}

double levelAt(const double* x, const double* y, std::int32_t n, double slope,
               double origin, double* scratch) {
    // With slope 2 and origin 10, the point (12, 7) contributes 7 - 2 * 2 = 3.
    for (std::int32_t i = 0; i < n; ++i) scratch[i] = y[i] - slope * (x[i] - origin);
    return sampleMedian(scratch, n);
}

SiegelLine siegelLine(const double* x, const double* y, std::int32_t n,
                      InterceptRule rule, double* scratch, const Heap& heap) {
    const double slope = siegelSlope(x, y, n, scratch, heap);
    const double intercept = rule == InterceptRule::hierarchical
                                 ? hierarchicalIntercept(x, y, n, slope, scratch)
                                 : separateIntercept(x, y, n, scratch);
    return {slope, intercept};
}

}  // namespace kelvara
