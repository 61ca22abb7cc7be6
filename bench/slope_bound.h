#ifndef KELVARA_BENCH_SLOPE_BOUND_H
#define KELVARA_BENCH_SLOPE_BOUND_H

// What any method that looks at every slope must do at least: compute a
// window's n (n - 1) / 2 slopes fl(fl(w[l] - w[j]) / (l - j)), j < l, and
// sum them (the sum keeps the work from being dropped). Four slopes at a
// time on AVX, the benchmark's own code.

#include <cstdint>

namespace kelvara_bench {

// True where the processor and the operating system run AVX.
bool slopeBoundRuns();

// Sum of the slopes of window[0, n); only where slopeBoundRuns().
double slopeSum(const double* window, std::int32_t n);

}  // namespace kelvara_bench

#endif
