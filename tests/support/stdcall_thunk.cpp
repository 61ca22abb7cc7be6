/*
 * On 32-bit x86, an assembly thunk makes the call and stores st(0) as ten raw bytes, which two
 * helpers read: one rounds them to double, the other compares bits.
 */
#include "stdcall_thunk.h"

#if defined(__i386__)

#include <cmath>
#include <cstring>

namespace kelvara_test {

double asDouble(const X87Register& value) {
    long double extended = 0;
    std::memcpy(&extended, value.bytes, sizeof value.bytes);
    return static_cast<double>(extended);
}

bool holdsExactly(const X87Register& value, double expected) {
    if (std::isnan(expected)) {
        // All-ones exponent; integer bit and quiet bit set.
        return (value.bytes[9] & 0x7F) == 0x7F && value.bytes[8] == 0xFF &&
               (value.bytes[7] & 0xC0) == 0xC0;
    }
    long double widened = expected;
    // Comparing bytes tells -0.0 from +0.0 and catches extra precision that asDouble would round
    // away; ten bytes leave out long double's padding.
    return std::memcmp(&widened, value.bytes, sizeof value.bytes) == 0;
}

}  // namespace kelvara_test

// ESI marks the stack before the five pushes, so a callee that removes nothing gives a delta of
// -20. Reloading ESP from EBP drops that imbalance before the saved registers are popped.
__asm__(R"(
    .text
    .globl _kelvaraCallStdcall
_kelvaraCallStdcall:
    pushl %ebp
    movl  %esp, %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    andl  $-16, %esp
    subl  32(%ebp), %esp
    movl  %esp, %esi
    pushl 28(%ebp)
    pushl 24(%ebp)
    pushl 20(%ebp)
    pushl 16(%ebp)
    pushl 12(%ebp)
    movl  $0x5EB05EB0, %ebx
    movl  $0x5ED15ED1, %edi
    call  *8(%ebp)
    movl  44(%ebp), %ecx
    fstpt (%ecx)
    movl  %esp, %eax
    subl  %esi, %eax
    movl  36(%ebp), %ecx
    movl  %eax, (%ecx)
    xorl  %eax, %eax
    cmpl  $0x5EB05EB0, %ebx
    jne   1f
    cmpl  $0x5ED15ED1, %edi
    jne   1f
    movl  $1, %eax
1:
    movl  40(%ebp), %ecx
    movl  %eax, (%ecx)
    leal  -12(%ebp), %esp
    popl  %edi
    popl  %esi
    popl  %ebx
    popl  %ebp
    ret
)");

#endif
