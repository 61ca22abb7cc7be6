#ifndef KELVARA_ESTIMATION_REPEATED_MEDIAN_H
#define KELVARA_ESTIMATION_REPEATED_MEDIAN_H

#include <cstdint>

namespace kelvara {

// Repeated-median (Siegel) slope of window[0, n), n >= 2, in position order:
// window[p] lies at x = -p, so a positive slope means values rise towards
// window[0]. For every point j the median of its n - 1 slopes to the other
// points goes to pointMedians[j]; the result is the median of those.
// slopes needs room for n - 1 doubles and pointMedians for n; both are
// overwritten. Reads window only, allocates nothing.
double repeatedMedianSlope(const double* window, std::int32_t n,
                           double* slopes, double* pointMedians);

// Slope between the samples at positions j and l (j != l):
// (window[l] - window[j]) / (j - l), correctly rounded. A difference that
// overflows between two finite samples is taken at half scale, so the slope
// is finite whenever the exact quotient is.
double pairSlope(double atL, double atJ, std::int32_t j, std::int32_t l);

// (upper + lower) * 0.5; when the sum of two finite values overflows it is
// taken at half scale, so the mean of finite values is never infinite.
double midpoint(double upper, double lower);

}  // namespace kelvara

#endif
