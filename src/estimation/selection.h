#ifndef KELVARA_ESTIMATION_SELECTION_H
#define KELVARA_ESTIMATION_SELECTION_H

#include <cstdint>

namespace kelvara {

// Rearranges values[0, n), which hold no NaN, so that values[k] is the
// value an ascending sort would put at index k, no element before it is
// greater and none after it is smaller. 0 <= k < n. Which of +0.0 and -0.0
// ends at k is unspecified: callers that need the sort's zero run the sort.
// Expected linear time; falls back to sorting the remaining range when
// partitions keep coming out lopsided.
void selectNth(double* values, std::int32_t n, std::int32_t k);

// Smallest of values[0, n), n >= 1, no NaN.
double minimumOf(const double* values, std::int32_t n);

}  // namespace kelvara

#endif
