#ifndef KELVARA_TESTS_REFERENCE_REPEATED_MEDIAN_H
#define KELVARA_TESTS_REFERENCE_REPEATED_MEDIAN_H

#include <cstdint>

namespace kelvara_reference {

// The repeated-median slope exactly as defined, by sorting: for each point
// j in order, its n - 1 slopes in order of l, sorted with the defined
// quicksort, median into pointMedians[j]; then the sorted point medians'
// median. Shares no code with the library.
// The library's estimator must return the same bits (any NaN for NaN).
double repeatedMedianSlope(const double* window, std::int32_t n,
                           double* slopes, double* pointMedians);

}  // namespace kelvara_reference

#endif
