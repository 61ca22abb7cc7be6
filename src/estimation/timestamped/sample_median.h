#ifndef KELVARA_ESTIMATION_TIMESTAMPED_SAMPLE_MEDIAN_H
#define KELVARA_ESTIMATION_TIMESTAMPED_SAMPLE_MEDIAN_H

// The median of a set of doubles as NumPy's median defines it: NaN for an
// empty set or for a set holding a NaN; the middle value of an odd count;
// (lower + upper) / 2 of the two middle values of an even count. Found by
// selection: the zero that ends in the middle may have either sign.

#include <cstdint>

namespace kelvara {

// Median of values[0, count), count >= 0; values is rearranged.
double sampleMedian(double* values, std::int32_t count);

}  // namespace kelvara

#endif
