#include "estimation/order_statistics/exact_median.h"

#include <cmath>

#include "estimation/kernels/kernel_choice.h"
#include "estimation/order_statistics/selection.h"
#include "estimation/arithmetic/slope_arithmetic.h"
#include "estimation/order_statistics/sort_middle.h"
#include "estimation/order_statistics/sort_steps.h"

namespace kelvara {
namespace {

// Up to this many points a point's slopes are filled and counted by plain
// loops rather than the vector kernels.
constexpr std::int32_t kSmallWindowPoints = 16;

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

// Point j's n - 1 slopes in order of l. Plain quotients in two loops
// without branches, which the compiler vectorises.
void fillSlopes(const double* window, std::int32_t n, std::int32_t j,
                const WindowClass& windowClass, double* slopes) {
    const double atJ = window[j];
    if (windowClass.plainArithmetic) {
        for (std::int32_t l = 0; l < j; ++l) slopes[l] = plainSlope(window[l], atJ, j, l);
        for (std::int32_t l = j + 1; l < n; ++l) {
            slopes[l - 1] = plainSlope(window[l], atJ, j, l);
        }
        return;
    }
    for (std::int32_t l = 0; l < j; ++l) slopes[l] = pairSlope(window[l], atJ, j, l);
    for (std::int32_t l = j + 1; l < n; ++l) slopes[l - 1] = pairSlope(window[l], atJ, j, l);
}

OutsideCounts countAroundZero(const double* values, std::int32_t count) {
    OutsideCounts counts{0, 0};
    for (std::int32_t i = 0; i < count; ++i) {
        counts.below += values[i] < 0.0 ? 1 : 0;
        counts.above += values[i] > 0.0 ? 1 : 0;
    }
    return counts;
}

// Point j's slopes, counted below and above zero as they are stored.
OutsideCounts fillSlopesCountingZeros(const double* window, std::int32_t n,
                                      std::int32_t j,
                                      const WindowClass& windowClass,
                                      double* slopes) {
    // The kernels' setup does not pay off on the few slopes of a small
    // window.
    if (!windowClass.plainArithmetic || n <= kSmallWindowPoints) {
        fillSlopes(window, n, j, windowClass, slopes);
        return countAroundZero(slopes, n - 1);
    }
    return pointSlopesCounting(window, n, j, Bracket{0.0, 0.0}, slopes);
}

// The zero that the sort puts at sorted index at, where values[0, count)
// holds no NaN and its zeros start at sorted index firstZero. Up to
// sort_steps::kInsertionSortMaxElements values the sort is an insertion
// sort, which keeps equal values in their order: the zero at that index is
// the (at - firstZero)-th zero in index order.
double zeroOfShortSort(const double* values, std::int32_t count,
                       std::int32_t firstZero, std::int32_t at) {
    std::int32_t zerosLeft = at - firstZero;
    for (std::int32_t i = 0; i < count; ++i) {
        if (values[i] != 0.0) continue;
        if (zerosLeft-- == 0) return values[i];
    }
    return 0.0;  // not reached: the zeros hold index at
}

}  // namespace

bool medianBySelection(double* values, std::int32_t count, std::int32_t rank,
                       bool evenTotal, double* median) {
    if (!evenTotal) {
        selectNth(values, count, rank);
        *median = values[rank];
        return *median != 0.0;
    }
    const double upper = selectNthAndNext(values, count, rank);
    const double lower = values[rank];
    *median = midpoint(upper, lower);
    return lower != 0.0 || upper != 0.0;
}

namespace {

// The median of values[0, count), which holds no NaN and stays as it is:
// up to kFewValuesMax values through the middle-rank network, beyond by
// selection in a copy in scratch; false when it is a zero, whose sign the
// sort decides.
bool nonzeroMedianKeepingValues(const double* values, std::int32_t count, double* scratch,
                                double* median) {
    if (count <= kFewValuesMax) {
        const MiddleValues middle = middleOfFew(values, count);
        *median = count % 2 == 0 ? midpoint(middle.upper, middle.lower) : middle.lower;
        return middle.lower != 0.0 || middle.upper != 0.0;
    }
    for (std::int32_t i = 0; i < count; ++i) scratch[i] = values[i];
    return medianBySelection(scratch, count, (count - 1) / 2, count % 2 == 0, median);
}

}  // namespace

double medianOfNaNFreeAsSorted(double* values, std::int32_t count, double* scratch) {
    double median = 0.0;
    if (nonzeroMedianKeepingValues(values, count, scratch, &median)) return median;
    const SharedZero zero = sharedZeroOf(values, count);
    if (zero.shared) return zero.zero;
    return medianBySortingToMiddle(values, count);
}

double medianAsSorted(double* values, std::int32_t count, double* scratch) {
    if (containsNaN(values, count)) return medianBySortingToMiddle(values, count);
    return medianOfNaNFreeAsSorted(values, count, scratch);
}

namespace {

enum class ZeroSign { AsSorted, Any };

double pointMedianWith(const double* window, std::int32_t n, std::int32_t j,
                       const WindowClass& windowClass, ZeroSign zeroSign,
                       double* slopes) {
    const std::int32_t count = n - 1;
    OutsideCounts signs{0, 0};
    if (windowClass.noNaNSlope) {
        signs = fillSlopesCountingZeros(window, n, j, windowClass, slopes);
    } else {
        // A NaN sample gives every point a NaN slope.
        fillSlopes(window, n, j, windowClass, slopes);
        if (windowClass.nanSample || containsNaN(slopes, count)) {
            return medianBySortingToMiddle(slopes, count);
        }
        signs = countAroundZero(slopes, count);
    }
    // Zeros sit at sorted indices [signs.below, zerosEnd).
    const MiddleRanks middle = middleRanks(count);
    const std::int32_t zerosEnd = count - signs.above;
    const bool middleIsZero = signs.below <= middle.lower && middle.upper < zerosEnd;
    if (middleIsZero) {
        if (zeroSign == ZeroSign::Any) return 0.0;
        if (count <= sort_steps::kInsertionSortMaxElements) {
            // For an odd count both are the one middle zero, and the
            // midpoint of a zero with itself is that zero.
            return midpoint(zeroOfShortSort(slopes, count, signs.below, middle.upper),
                            zeroOfShortSort(slopes, count, signs.below, middle.lower));
        }
        const SharedZero zero = sharedZeroOf(slopes, count);
        if (zero.shared) return zero.zero;
        return medianBySortingToMiddle(slopes, count);
    }
    double median = 0.0;
    medianBySelection(slopes, count, middle.lower, count % 2 == 0, &median);
    return median;
}

}  // namespace

double pointMedian(const double* window, std::int32_t n, std::int32_t j,
                   const WindowClass& windowClass, double* slopes) {
    return pointMedianWith(window, n, j, windowClass, ZeroSign::AsSorted, slopes);
}

double pointMedianValue(const double* window, std::int32_t n, std::int32_t j,
                        const WindowClass& windowClass, double* slopes) {
    return pointMedianWith(window, n, j, windowClass, ZeroSign::Any, slopes);
}

namespace {

// The median that ends at a middle index, a zero with its point's sign.
double signedEntry(const double* window, std::int32_t n, const WindowClass& windowClass,
                   MiddleEntry entry, double* slopes) {
    if (entry.zeroOrigin < 0) return entry.value;
    return pointMedian(window, n, entry.zeroOrigin, windowClass, slopes);
}

}  // namespace

double repeatedMedianOfPointMedians(const double* window, std::int32_t n,
                                    const WindowClass& windowClass,
                                    double* pointMedians, double* slopes) {
    double median = 0.0;
    if (!containsNaN(pointMedians, n) &&
        nonzeroMedianKeepingValues(pointMedians, n, slopes, &median)) {
        return median;
    }
    const MiddleRanks middle = middleRanks(n);
    const MiddleEntries entries =
        middleEntriesOfValues(pointMedians, n, middle.lower, middle.upper);
    const double lower = signedEntry(window, n, windowClass, entries.lower, slopes);
    if (middle.upper == middle.lower) return lower;
    return midpoint(signedEntry(window, n, windowClass, entries.upper, slopes), lower);
}

}  // namespace kelvara
