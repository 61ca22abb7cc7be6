#include "boundary/x87_result.h"

#include <cstring>

namespace kelvara {
namespace {

constexpr int kDoubleFractionBits = 52;
constexpr std::uint64_t kDoubleFractionMask =
    (std::uint64_t{1} << kDoubleFractionBits) - 1;
constexpr std::uint32_t kDoubleExponentMask = 0x7FF;
constexpr std::uint64_t kDoubleQuietBit = std::uint64_t{1} << 51;

// Extended exponent bias less double exponent bias.
constexpr std::uint16_t kExponentRebias = 16383 - 1023;
constexpr std::uint16_t kExtendedExponentAllOnes = 0x7FFF;
constexpr std::uint64_t kIntegerBit = std::uint64_t{1} << 63;
// From a double's fraction to the bits below the integer bit.
constexpr int kFractionShift = 63 - kDoubleFractionBits;
// Exponent of a subnormal whose fraction was shifted left until its top bit
// is the integer bit, before subtracting that shift: fraction * 2^-1074 =
// (fraction << shift) * 2^(-1074 - shift), and the significand counts
// 2^-63 per unit.
constexpr std::uint16_t kSubnormalExponentBase = 16383 + 63 - 1074;

}  // namespace

X87Extended toX87Extended(double value) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    const auto sign = static_cast<std::uint16_t>((bits >> 48) & 0x8000u);
    const auto exponent =
        static_cast<std::uint32_t>(bits >> kDoubleFractionBits) & kDoubleExponentMask;
    std::uint64_t fraction = bits & kDoubleFractionMask;

    if (exponent == kDoubleExponentMask) {  // infinity or NaN
        if (fraction != 0) fraction |= kDoubleQuietBit;
        return {kIntegerBit | (fraction << kFractionShift),
                static_cast<std::uint16_t>(sign | kExtendedExponentAllOnes)};
    }
    if (exponent == 0) {
        if (fraction == 0) return {0, sign};
        const auto shift = static_cast<std::uint16_t>(__builtin_clzll(fraction));
        return {fraction << shift,
                static_cast<std::uint16_t>(sign | (kSubnormalExponentBase - shift))};
    }
    return {kIntegerBit | (fraction << kFractionShift),
            static_cast<std::uint16_t>(sign | (exponent + kExponentRebias))};
}

}  // namespace kelvara
