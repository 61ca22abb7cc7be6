#include "estimation/window_class.h"

#include <cstring>

namespace kelvara {
namespace {

constexpr std::uint64_t kSignBit = 0x8000000000000000u;
constexpr std::uint64_t kInfinityBits = 0x7FF0000000000000u;
constexpr std::uint64_t kModestLimitBits = 0x7FC0000000000000u;  // 2^1021

std::uint64_t bitsOf(double value) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

}  // namespace

WindowClass classifyWindow(const double* window, std::int32_t n) {
    const std::uint64_t first = bitsOf(window[0]);
    bool anyNaN = false;
    bool anyHuge = false;
    bool allAsFirst = (first & ~kSignBit) < kInfinityBits;
    std::int32_t positiveInfinities = 0;
    std::int32_t negativeInfinities = 0;
    for (std::int32_t i = 0; i < n; ++i) {
        const std::uint64_t bits = bitsOf(window[i]);
        const std::uint64_t magnitude = bits & ~kSignBit;
        anyNaN |= magnitude > kInfinityBits;
        anyHuge |= magnitude >= kModestLimitBits && magnitude < kInfinityBits;
        // Whole-pattern tests: no branch on the sample's sign.
        positiveInfinities += bits == kInfinityBits ? 1 : 0;
        negativeInfinities += bits == (kInfinityBits | kSignBit) ? 1 : 0;
        allAsFirst &= bits == first;
    }
    return WindowClass{
        !anyHuge,
        !anyNaN && positiveInfinities <= 1 && negativeInfinities <= 1,
        anyNaN,
        allAsFirst,
    };
}

ShortWindowClass classifyShortWindow(const double* window, std::int32_t n) {
    const std::uint64_t first = bitsOf(window[0]);
    bool anyHuge = false;
    bool allAsFirst = (first & ~kSignBit) < kInfinityBits;
    for (std::int32_t i = 0; i < n; ++i) {
        const std::uint64_t bits = bitsOf(window[i]);
        anyHuge |= (bits & ~kSignBit) - kModestLimitBits < kInfinityBits - kModestLimitBits;
        allAsFirst &= bits == first;
    }
    return ShortWindowClass{!anyHuge, allAsFirst};
}

}  // namespace kelvara
