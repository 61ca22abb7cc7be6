#ifndef KELVARA_BOUNDARY_X87_RESULT_H
#define KELVARA_BOUNDARY_X87_RESULT_H

// The result of a 32-bit call as it goes onto the x87 stack.
//
// The 32-bit calling convention returns a double in st(0). Loading it from a
// double (FLD m64) would raise invalid for a signalling NaN and
// denormal-operand for a subnormal, and trap when the host unmasked those.
// Loading the same value from the 80-bit extended format (FLD m80) raises
// neither: there every double is a normal number or a quiet NaN.

#include <cstdint>

namespace kelvara {

// The x87 80-bit extended format as it lies in memory: a 64-bit significand
// with an explicit integer bit, then the sign (bit 15) and a 15-bit
// exponent biased by 16383.
struct X87Extended {
    std::uint64_t significand;
    std::uint16_t signAndExponent;
};

// value exactly in the extended format; a NaN comes out quiet, keeping its
// sign and payload. Integer operations only: no floating-point exception.
X87Extended toX87Extended(double value);

}  // namespace kelvara

#endif
