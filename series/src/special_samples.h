#ifndef KELVARA_SERIES_SPECIAL_SAMPLES_H
#define KELVARA_SERIES_SPECIAL_SAMPLES_H

// Samples the incremental states leave to the estimator: not finite, or of
// magnitude >= 2^1021, where a difference of two samples may overflow. A
// window without them has only finite slopes, none NaN.

#include <cstdint>

#include "core/series_core.h"

namespace kelvara {

inline bool isSpecialSample(double sample) { return isExtremeSample(sample); }

inline std::int32_t countSpecialSamples(const double* first, std::int32_t n) {
    std::int32_t count = 0;
    for (std::int32_t i = 0; i < n; ++i) count += isSpecialSample(first[i]) ? 1 : 0;
    return count;
}

}  // namespace kelvara

#endif
