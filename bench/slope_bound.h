#ifndef KELVARA_BENCH_SLOPE_BOUND_H
#define KELVARA_BENCH_SLOPE_BOUND_H

// What any method that looks at every slope must do at least: compute a
// window's n (n - 1) / 2 slopes fl(fl(w[l] - w[j]) / (l - j)), j < l, and
// sum them (the sum keeps the work from being dropped). Four slopes at a
// time on AVX, the benchmark's own code; and eight at a time on AVX-512,
// the bound for machines where the library runs its AVX-512 kernels.

#include <cstdint>

namespace kelvara_bench {

// True where the processor and the operating system run AVX.
bool slopeBoundRuns();

// Sum of the slopes of window[0, n); only where slopeBoundRuns().
double slopeSum(const double* window, std::int32_t n);

// True where the processor and the operating system run AVX-512F, outside
// Windows (where the library's AVX-512 set runs its AVX kernels).
bool wideSlopeBoundRuns();

// The same sum, eight slopes at a time; only where wideSlopeBoundRuns().
double wideSlopeSum(const double* window, std::int32_t n);

}  // namespace kelvara_bench

#endif
