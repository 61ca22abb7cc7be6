#ifndef KELVARA_ESTIMATION_KERNELS_KERNEL_TYPES_H
#define KELVARA_ESTIMATION_KERNELS_KERNEL_TYPES_H

// The types and sizes the kernels (kernel_list.h) take and return. Below
// every algorithm header: it includes none, and they include it.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>

namespace kelvara {

// Largest window handled one lane per point (lane_medians.h): up to here
// the lanes are faster than the bracketed path, which takes over at the
// next size at about the same speed.
constexpr std::int32_t kLaneMaxPoints = 96;

// Points of a window of up to kLaneMaxPoints: point j is bit j % 64 of
// words[j / 64].
struct PointMask {
    static constexpr std::int32_t kWords = (kLaneMaxPoints + 63) / 64;
    std::uint64_t words[kWords];

    bool any() const {
        return std::any_of(std::begin(words), std::end(words),
                           [](std::uint64_t word) { return word != 0; });
    }
    bool has(std::int32_t j) const { return ((words[j / 64] >> (j % 64)) & 1u) != 0; }
    // Marks point first + i for every bit i of bits, 0 <= first; no bit
    // names a point past kLaneMaxPoints.
    void mark(std::int32_t first, std::uint64_t bits) {
        const std::int32_t word = first / 64;
        const std::int32_t offset = first % 64;
        words[word] |= bits << offset;
        if (offset != 0 && word + 1 < kWords) words[word + 1] |= bits >> (64 - offset);
    }
};

// The values at the middle indices (count - 1) / 2 and count / 2 of
// values[0, count), 2 <= count <= 8, as sort_steps::insertionSort leaves
// them, NaN included: up to 7 values, what the library's sort leaves there.
struct MiddlePair {
    double lower;
    double upper;
};

// A closed range of slopes, [low, high].
struct Bracket {
    double low;
    double high;
};

struct OutsideCounts {
    std::int32_t below;  // slopes < low
    std::int32_t above;  // slopes > high
};

// What pointSlopesInside leaves: slopes[0, kept) holds, in order of l, the
// slopes in [low, high); below and atOrAbove count the others.
struct InsideSlopes {
    std::int32_t kept;
    std::int32_t below;      // slopes < low
    std::int32_t atOrAbove;  // slopes >= high
};

// The float bounds the single-precision counting pass compares quotients
// with (singleSlopeCountBounds, slope_kernels.h).
struct SingleSlopeCountBounds {
    float surelyBelow;
    float surelyAbove;
};

// Rows of values in a ring: row r's values start at values + r * stride.
// Each row holds count values, laid out as replaceOrdered needs
// (ordered_replace.h).
struct OrderedRows {
    double* values;
    std::ptrdiff_t stride;
    std::int32_t rows;
    std::int32_t count;
};

// The blocks the sorts sort whole (block_sorts.h).
constexpr std::int32_t kSortKernelValues = 64;
constexpr std::int32_t kShortSortKernelValues = 32;

}  // namespace kelvara

#endif
