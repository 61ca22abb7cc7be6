#ifndef KELVARA_SERIES_EXACT_WINDOW_H
#define KELVARA_SERIES_EXACT_WINDOW_H

// A window's slope from scratch, as the one-call export computes it.

#include <cstdint>

namespace kelvara {

// Working memory of one window computed from scratch: 3 * n doubles.
struct ExactWindowScratch {
    double* window;
    double* slopes;
    double* pointMedians;
};

// The repeated-median slope of first[0, n), stored oldest first, with the
// newest sample at the front (positive when the samples rise): the
// estimator's result on the window in position order, its large-window
// block taken from the C heap.
double exactWindowSlope(const double* first, std::int32_t n,
                        const ExactWindowScratch& scratch);

}  // namespace kelvara

#endif
