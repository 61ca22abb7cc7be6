#include "estimation/window_class.h"

#include <emmintrin.h>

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

// Whether every sample of window[0, n), n >= 2, is finite below 2^1021 in
// magnitude: the high word of each, sign cleared, is below 2^1021's. Read two
// samples at a time as integers; an odd last sample is read with the one
// before it, which reads that one twice and changes no answer. *allAsFirst
// gets whether every sample has the first's bits (meaningful when true is
// returned, the first being finite then).
bool allModest(const double* window, std::int32_t n, bool* allAsFirst) {
    const __m128i highWords = _mm_set_epi32(0x7FFFFFFF, 0, 0x7FFFFFFF, 0);
    const __m128i belowModest = _mm_set1_epi32(static_cast<int>((kModestLimitBits >> 32) - 1));
    const __m128i firstPair = _mm_castpd_si128(_mm_set1_pd(window[0]));
    __m128i notModest = _mm_setzero_si128();
    __m128i same = _mm_cmpeq_epi32(firstPair, firstPair);
    const auto screenPair = [&](std::int32_t i) {
        const __m128i pair = _mm_castpd_si128(_mm_loadu_pd(window + i));
        notModest = _mm_or_si128(notModest,
                                 _mm_cmpgt_epi32(_mm_and_si128(pair, highWords), belowModest));
        same = _mm_and_si128(same, _mm_cmpeq_epi32(pair, firstPair));
    };
    for (std::int32_t i = 0; i + 2 <= n; i += 2) screenPair(i);
    if (n % 2 != 0) screenPair(n - 2);
    *allAsFirst = _mm_movemask_epi8(same) == 0xFFFF;
    return _mm_movemask_epi8(notModest) == 0;
}

}  // namespace

WindowClass classifyWindow(const double* window, std::int32_t n) {
    bool allModestAsFirst = false;
    if (allModest(window, n, &allModestAsFirst)) {
        return WindowClass{true, true, false, true, allModestAsFirst};
    }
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
        !anyNaN && positiveInfinities == 0 && negativeInfinities == 0,
        allAsFirst,
    };
}

ShortWindowClass classifyShortWindow(const double* window, std::int32_t n) {
    bool allModestAsFirst = false;
    if (allModest(window, n, &allModestAsFirst)) return ShortWindowClass{true, allModestAsFirst};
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
