#ifndef KELVARA_SERIES_ROLLING_SLOPES_H
#define KELVARA_SERIES_ROLLING_SLOPES_H

// Every window of a series, in chunks of consecutive windows that each carry
// their own RollingWindow, on up to a given number of threads.

#include <cstdint>

namespace kelvara {

enum class RollingOutcome { done, outOfMemory };

// slopes[k] = slope of series[k, k + n) for k in [0, windows); series holds
// windows + n - 1 samples. threads >= 1. Nothing is written on outOfMemory.
RollingOutcome rollingSlopes(const double* series, std::int32_t windows,
                             std::int32_t n, std::int32_t threads, double* slopes);

}  // namespace kelvara

#endif
