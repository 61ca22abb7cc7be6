#include "middle_of_medians.h"

#include <algorithm>

#include "network_sort.h"

namespace kelvara {

namespace {

// Ranks either side of the middle whose values bracket the next middle:
// a sixteenth of the medians, at least kFewestBracketRanks.
constexpr std::int32_t kFewestBracketRanks = 8;
constexpr std::int32_t kBracketShare = 16;
// Up to this many medians are sorted whole.
constexpr std::int32_t kSortedWholeUpTo = 16;

// Gathers the medians in [low, high] at the front of inside; returns their
// number and counts those below low into *under. No branch on the data.
std::int32_t gatherInside(const double* medians, std::int32_t n, double low, double high,
                          double* inside, std::int32_t* under) {
    std::int32_t below = 0;
    std::int32_t kept = 0;
    for (std::int32_t i = 0; i < n; ++i) {
        const double value = medians[i];
        const bool isBelow = value < low;
        const bool isAbove = high < value;
        below += isBelow ? 1 : 0;
        inside[kept] = value;
        kept += !isBelow && !isAbove ? 1 : 0;
    }
    *under = below;
    return kept;
}

}  // namespace

bool MiddleOfMedians::find(double* medians, std::int32_t count, std::int32_t under,
                           std::int32_t n, MiddleRanks middle, double* inside, double* lower,
                           double* upper) {
    if (n <= kSortedWholeUpTo) {
        networkSort(medians, n);
        *lower = medians[middle.lower];
        *upper = medians[middle.upper];
        return true;
    }
    double* values = medians;
    std::int32_t offset = 0;
    if (bracketed_) {
        std::int32_t below = 0;
        const std::int32_t kept = gatherInside(medians, count, low_, high_, inside, &below);
        below += under;
        if (below <= middle.lower && middle.upper < below + kept) {
            values = inside;
            count = kept;
            offset = below;
        } else if (count < n) {
            return false;
        }
    }
    // values[0, count) holds ranks [offset, offset + count) of the medians.
    const std::int32_t lowerAt = middle.lower - offset;
    const std::int32_t upperAt = middle.upper - offset;
    const std::int32_t reach = std::max(kFewestBracketRanks, n / kBracketShare);
    const std::int32_t lowAt = std::max(0, lowerAt - reach);
    const std::int32_t highAt = std::min(count - 1, upperAt + reach);
    if (count <= kNetworkSortMaxValues) {
        networkSort(values, count);
    } else {
        // Each selection keeps the ranks placed before it: it works on one
        // side of them.
        std::nth_element(values, values + lowerAt, values + count);
        if (upperAt > lowerAt) std::nth_element(values + upperAt, values + upperAt, values + count);
        if (highAt > upperAt) {
            std::nth_element(values + upperAt + 1, values + highAt, values + count);
        }
        if (lowAt < lowerAt) std::nth_element(values, values + lowAt, values + lowerAt);
    }
    *lower = values[lowerAt];
    *upper = values[upperAt];
    // The next bracket: the values reach ranks below and above the middle;
    // where what was ordered ends sooner, its end moved on by the missing
    // ranks at the mean spacing of the values.
    low_ = values[lowAt];
    high_ = values[highAt];
    const std::int32_t missingBelow = reach - (lowerAt - lowAt);
    const std::int32_t missingAbove = reach - (highAt - upperAt);
    if (missingBelow + missingAbove > 0 && highAt > lowAt) {
        const double spacing = (high_ - low_) / (highAt - lowAt);
        low_ -= missingBelow * spacing;
        high_ += missingAbove * spacing;
    }
    bracketed_ = true;
    return true;
}

}  // namespace kelvara
