#include "exact_window.h"

#include <cstdlib>

#include "core/series_core.h"

namespace kelvara {

namespace {

const Heap kCHeap{std::malloc, std::free};

}  // namespace

double exactWindowSlope(const double* first, std::int32_t n,
                        const ExactWindowScratch& scratch) {
    for (std::int32_t p = 0; p < n; ++p) scratch.window[p] = first[n - 1 - p];
    return repeatedMedianSlope(scratch.window, n, scratch.slopes,
                               scratch.pointMedians, kCHeap);
}

}  // namespace kelvara
