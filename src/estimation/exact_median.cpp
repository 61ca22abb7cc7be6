#include "estimation/exact_median.h"

#include <cmath>

#include "estimation/kernel_choice.h"
#include "estimation/selection.h"
#include "estimation/slope_arithmetic.h"
#include "estimation/sort_middle.h"

namespace kelvara {
namespace {

struct MiddleRanks {
    std::int32_t lower;
    std::int32_t upper;
};

MiddleRanks middleRanks(std::int32_t count) {
    const std::int32_t lower = (count - 1) / 2;
    return MiddleRanks{lower, count % 2 == 0 ? lower + 1 : lower};
}

bool containsNaN(const double* values, std::int32_t count) {
    bool found = false;
    for (std::int32_t i = 0; i < count; ++i) found |= std::isnan(values[i]);
    return found;
}

// The sign every zero among values[0, count) shares, if they share one.
struct SharedZero {
    bool shared;
    double zero;  // when shared
};

SharedZero sharedZeroOf(const double* values, std::int32_t count) {
    bool positive = false;
    bool negative = false;
    for (std::int32_t i = 0; i < count; ++i) {
        const bool zero = values[i] == 0.0;
        const bool signBit = std::signbit(values[i]);
        positive |= zero && !signBit;
        negative |= zero && signBit;
    }
    return SharedZero{!(positive && negative), negative ? -0.0 : 0.0};
}

double medianBySortingToMiddle(double* values, std::int32_t count) {
    const MiddleRanks middle = middleRanks(count);
    sortMiddle(values, count, middle.lower, middle.upper);
    return medianOfSorted(values, count);
}

// Counts point j's slopes below and above zero as they are stored.
OutsideCounts fillSlopesCountingZeros(const double* window, std::int32_t n,
                                      std::int32_t j,
                                      const WindowClass& windowClass,
                                      double* slopes) {
    constexpr Bracket kZero{0.0, 0.0};
    OutsideCounts counts{0, 0};
    if (windowClass.plainArithmetic) {
        const SlopesCountingKernel kernel = chosenKernels().slopesCounting;
        kernel(window, 0, j, j, kZero, slopes, &counts);
        kernel(window, j + 1, n, j, kZero, slopes + j, &counts);
        return counts;
    }
    std::int32_t k = 0;
    for (std::int32_t l = 0; l < n; ++l) {
        if (l == j) continue;
        const double slope = pairSlope(window[l], window[j], j, l);
        slopes[k++] = slope;
        counts.below += slope < 0.0 ? 1 : 0;
        counts.above += slope > 0.0 ? 1 : 0;
    }
    return counts;
}

}  // namespace

bool medianBySelection(double* values, std::int32_t count, std::int32_t rank,
                       bool evenTotal, double* median) {
    selectNth(values, count, rank);
    const double lower = values[rank];
    if (!evenTotal) {
        *median = lower;
        return lower != 0.0;
    }
    const double upper = minimumOf(values + rank + 1, count - rank - 1);
    *median = midpoint(upper, lower);
    return lower != 0.0 || upper != 0.0;
}

double medianAsSorted(double* values, std::int32_t count, double* scratch) {
    if (!containsNaN(values, count)) {
        for (std::int32_t i = 0; i < count; ++i) scratch[i] = values[i];
        double median = 0.0;
        if (medianBySelection(scratch, count, (count - 1) / 2, count % 2 == 0,
                              &median)) {
            return median;
        }
        const SharedZero zero = sharedZeroOf(values, count);
        if (zero.shared) return zero.zero;
    }
    return medianBySortingToMiddle(values, count);
}

double pointMedian(const double* window, std::int32_t n, std::int32_t j,
                   const WindowClass& windowClass, double* slopes) {
    const std::int32_t count = n - 1;
    const OutsideCounts signs =
        fillSlopesCountingZeros(window, n, j, windowClass, slopes);
    if (!windowClass.nanFree && containsNaN(slopes, count)) {
        return medianBySortingToMiddle(slopes, count);
    }
    // Zeros sit at sorted indices [signs.below, zerosEnd).
    const MiddleRanks middle = middleRanks(count);
    const std::int32_t zerosEnd = count - signs.above;
    const bool middleIsZero = signs.below <= middle.lower && middle.upper < zerosEnd;
    if (middleIsZero) {
        const SharedZero zero = sharedZeroOf(slopes, count);
        if (zero.shared) return zero.zero;
        return medianBySortingToMiddle(slopes, count);
    }
    double median = 0.0;
    medianBySelection(slopes, count, middle.lower, count % 2 == 0, &median);
    return median;
}

}  // namespace kelvara
