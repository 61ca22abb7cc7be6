#ifndef KELVARA_BOUNDARY_WINDOW_CALL_H
#define KELVARA_BOUNDARY_WINDOW_CALL_H

#include <cstddef>
#include <cstdint>

#include "estimation/working_heap.h"

namespace kelvara {

// The export's arguments, as the host passed them.
struct WindowRequest {
    const double* samples;
    std::int32_t fromEnd;
    std::int32_t windowSize;
    std::int32_t sampleCount;
    std::int32_t startPosition;
};

// True when the request names a window the library evaluates: samples not
// null, windowSize >= 2, sampleCount >= 6, 0 <= startPosition <
// sampleCount - windowSize, and windowSize doubles representable in size_t.
bool isAcceptedRequest(const WindowRequest& request);

// Copies the request's window into window[0, windowSize) in position order,
// reading the host's array forwards (fromEnd zero) or backwards.
// Precondition: isAcceptedRequest(request).
void copyWindow(const WindowRequest& request, double* window);

// Computes a slope from a window in position order with scratch arrays of
// n doubles each, and heap for any further block, as repeatedMedianSlope
// does.
using WindowEstimator = double (*)(double* window, std::int32_t n,
                                   double* slopes, double* pointMedians,
                                   const Heap& heap);

// The whole call: checks, three blocks of windowSize doubles from heap, the
// window copy, the estimate with the same heap, release of every block on
// every path. Returns +0.0 for a rejected request or a failed allocation.
double evaluateRequest(const WindowRequest& request, const Heap& heap,
                       WindowEstimator estimate);

}  // namespace kelvara

#endif
