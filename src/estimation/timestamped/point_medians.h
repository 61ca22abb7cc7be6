#ifndef KELVARA_ESTIMATION_TIMESTAMPED_POINT_MEDIANS_H
#define KELVARA_ESTIMATION_TIMESTAMPED_POINT_MEDIANS_H

// One point's medians over points (x[i], y[i]) at any x, each found by
// selection among that point's own values in O(n) expected time and n - 1
// doubles of scratch.
//
// Point j pairs with every l whose difference fl(x[j] - x[l]) is nonzero
// (ties in x pair with nothing; a NaN x pairs with everything and gives
// NaN). Every product, difference and quotient is rounded to a double as
// it is formed. The medians are sampleMedian's: NaN when a value is NaN or
// when j pairs with no point.

#include <cstdint>

namespace kelvara {

// Median over l of fl(fl(y[j] - y[l]) / fl(x[j] - x[l])).
double pointSlopeMedian(const double* x, const double* y, std::int32_t n,
                        std::int32_t j, double* scratch);

// Median over l of fl(fl(fl(y[l] * x[j]) - fl(y[j] * x[l])) / fl(x[j] - x[l])):
// the intercept of the line through points j and l.
double pointInterceptMedian(const double* x, const double* y, std::int32_t n,
                            std::int32_t j, double* scratch);

}  // namespace kelvara

#endif
