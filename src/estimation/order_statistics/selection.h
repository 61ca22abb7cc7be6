#ifndef KELVARA_ESTIMATION_SELECTION_H
#define KELVARA_ESTIMATION_SELECTION_H

#include <cstdint>

#include "estimation/order_statistics/sort_by_network.h"

namespace kelvara {

// Most values middleOfFew takes.
constexpr std::int32_t kFewValuesMax = 32;

// The values an ascending sort would put at the middle indices (n - 1) / 2
// and n / 2 of values[0, n), 1 <= n <= kFewValuesMax, which hold no NaN and
// are only read. Which of +0.0 and -0.0 ends there is unspecified.
MiddleValues middleOfFew(const double* values, std::int32_t n);

// Rearranges values[0, n), which hold no NaN, so that values[k] is the
// value an ascending sort would put at index k, no element before it is
// greater and none after it is smaller. 0 <= k < n. Which of +0.0 and -0.0
// ends at k is unspecified: callers that need the sort's zero run the sort.
// Expected linear time, n log n at worst: after a lopsided round the pivots
// are drawn pseudo-randomly, and after log2(n) + 1 such rounds the rest is
// selected through a heap.
void selectNth(double* values, std::int32_t n, std::int32_t k);

// selectNth, and the value an ascending sort would put at index k + 1
// (k + 1 < n): read where the selection left that place sorted, the least
// of values[k + 1, n) elsewhere. Which zero it is, is unspecified too.
double selectNthAndNext(double* values, std::int32_t n, std::int32_t k);

// Smallest and largest of values[0, n), n >= 1, no NaN.
double minimumOf(const double* values, std::int32_t n);
double maximumOf(const double* values, std::int32_t n);

}  // namespace kelvara

#endif
