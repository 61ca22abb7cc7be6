#ifndef KELVARA_TESTS_STDCALL_THUNK_H
#define KELVARA_TESTS_STDCALL_THUNK_H

// A 32-bit Windows host's call of the export in the raw calling convention.

#include <cstdint>

#include "kelvara.h"

namespace kelvara_test {

// st(0) as the callee left it, stored in the x87 80-bit extended format
// (FSTP m80 raises no floating-point exception, whatever the host unmasked).
struct X87Register {
    unsigned char bytes[10];
};

// The double the register holds, converted in the current environment.
double asDouble(const X87Register& value);

// True when the register holds exactly `expected` widened; for a NaN,
// any quiet NaN.
bool holdsExactly(const X87Register& value, double expected);

}  // namespace kelvara_test

// Calls fn as a __stdcall function of five 4-byte arguments with the stack
// aligned to 16 bytes less `misalign`, and pops the result into *result.
// *stackDelta receives how far the stack pointer ended from where it was
// before the arguments were pushed (0 when the callee removed exactly 20
// bytes); *calleeSavedKept whether EBX and EDI came back unchanged. ESI and
// EBP are not compared: the thunk relies on them after the call, so a
// callee that changed them shows as a wrong *stackDelta or a crash.
extern "C" void kelvaraCallStdcall(KelvaraRepeatedMedianFn fn,
                                   const double* samples, std::int32_t fromEnd,
                                   std::int32_t windowSize,
                                   std::int32_t sampleCount,
                                   std::int32_t startPosition,
                                   std::uint32_t misalign,
                                   std::int32_t* stackDelta,
                                   std::int32_t* calleeSavedKept,
                                   kelvara_test::X87Register* result);

#endif
