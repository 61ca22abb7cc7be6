#include "kelvara.h"

#include "boundary/platform_heap.h"
#include "boundary/window_call.h"
#include "estimation/repeated_median.h"

// A 32-bit Windows host may call with its stack aligned to 4 bytes only;
// realign on entry so SSE2 spills of the code below stay aligned.
#if defined(_WIN32) && defined(__i386__)
#define KELVARA_REALIGN_STACK __attribute__((force_align_arg_pointer))
#else
#define KELVARA_REALIGN_STACK
#endif

namespace {

// The estimator with the call's heap for the large-window path's block.
double estimateWithPlatformHeap(const double* window, std::int32_t n,
                                double* slopes, double* pointMedians) {
    return kelvara::repeatedMedianSlope(window, n, slopes, pointMedians,
                                        kelvara::platformHeap());
}

}  // namespace

extern "C" KELVARA_API KELVARA_REALIGN_STACK double KELVARA_CALL
repeatedMedian(const double* samples, int32_t fromEnd, int32_t windowSize,
               int32_t sampleCount, int32_t startPosition) {
    const kelvara::WindowRequest request{samples, fromEnd, windowSize,
                                         sampleCount, startPosition};
    return kelvara::evaluateRequest(request, kelvara::platformHeap(),
                                    estimateWithPlatformHeap);
}
