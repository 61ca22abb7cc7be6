#include <cstddef>

#include "kelvara.h"

#include "boundary/float_environment.h"
#include "boundary/platform_heap.h"
#include "boundary/window_call.h"
#include "boundary/x87_result.h"
#include "estimation/repeated_median.h"

namespace {

// The whole call in the default floating-point environment; the host's
// MXCSR is back in place when it returns.
double slopeInDefaultEnvironment(const kelvara::WindowRequest& request) {
    const kelvara::WindowEstimator estimate = kelvara::repeatedMedianSlope;
    const kelvara::DefaultFloatEnvironment environment;
    return kelvara::DefaultFloatEnvironment::settled(
        kelvara::evaluateRequest(request, kelvara::platformHeap(), estimate));
}

}  // namespace

#if defined(_WIN32) && defined(__i386__)

// 32-bit Windows. This code is built without the x87 unit, so the export is
// the stub below, which calls kelvaraSlopeForX87 and leaves the result on
// the x87 stack itself.

// The five stdcall arguments lie on the host's stack as a WindowRequest.
static_assert(offsetof(kelvara::WindowRequest, samples) == 0 &&
                  offsetof(kelvara::WindowRequest, fromEnd) == 4 &&
                  offsetof(kelvara::WindowRequest, windowSize) == 8 &&
                  offsetof(kelvara::WindowRequest, sampleCount) == 12 &&
                  offsetof(kelvara::WindowRequest, startPosition) == 16 &&
                  sizeof(kelvara::WindowRequest) == 20,
              "WindowRequest must match the stdcall argument layout");
// The stub gives the result 16 bytes and loads its first 10.
static_assert(offsetof(kelvara::X87Extended, signAndExponent) == 8 &&
                  sizeof(kelvara::X87Extended) <= 16,
              "X87Extended must fit the stub's result slot");

extern "C" void kelvaraSlopeForX87(const kelvara::WindowRequest* arguments,
                                   kelvara::X87Extended* result) {
    *result = kelvara::toX87Extended(slopeInDefaultEnvironment(*arguments));
}

// repeatedMedian, __stdcall: realigns the stack to 16 bytes (a host may
// align it to 4 only), passes kelvaraSlopeForX87 the address of the host's
// arguments and of a 16-byte result slot, loads the result onto st(0) with
// the library's only x87 instruction (FLD m80 raises no exception for any
// value stored by toX87Extended) and removes the 20 bytes of arguments.
__asm__(R"(
    .text
    .globl _repeatedMedian@20
_repeatedMedian@20:
    pushl %ebp
    movl  %esp, %ebp
    andl  $-16, %esp
    subl  $32, %esp
    leal  8(%ebp), %eax
    movl  %eax, (%esp)
    leal  16(%esp), %eax
    movl  %eax, 4(%esp)
    call  _kelvaraSlopeForX87
    fldt  16(%esp)
    leave
    ret   $20
)");

#else

extern "C" KELVARA_API double KELVARA_CALL
repeatedMedian(const double* samples, int32_t fromEnd, int32_t windowSize,
               int32_t sampleCount, int32_t startPosition) {
    return slopeInDefaultEnvironment(
        {samples, fromEnd, windowSize, sampleCount, startPosition});
}

#endif
