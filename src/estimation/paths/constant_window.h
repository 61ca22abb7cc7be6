#ifndef KELVARA_ESTIMATION_CONSTANT_WINDOW_H
#define KELVARA_ESTIMATION_CONSTANT_WINDOW_H

// The repeated median of a constant window in linear time.
//
// Point j's slopes are +0.0 for l < j and -0.0 for l > j: all compare
// equal, so the sort takes them through a permutation that depends on
// their count alone. Where it takes the middle indices from is found once
// (sort_middle.h), and then each point's median is the zero that started
// there. The point medians are zeros as well, and their median is found the
// same way.

#include <cstdint>

namespace kelvara {

// Repeated median of a window of n >= 2 samples with the same finite bits;
// pointMedians and scratch have room for n doubles and are overwritten.
double constantWindowRepeatedMedian(std::int32_t n, double* pointMedians,
                                    double* scratch);

}  // namespace kelvara

#endif
