#include "estimation/repeated_median.h"

#include <cmath>

#include "estimation/sort.h"

namespace kelvara {

double pairSlope(double atL, double atJ, std::int32_t j, std::int32_t l) {
    const double steps = static_cast<double>(j) - static_cast<double>(l);
    const double difference = atL - atJ;
    if (std::isinf(difference) && std::isfinite(atL) && std::isfinite(atJ)) {
        // Halving is exact at these magnitudes, and |steps| >= 1.
        return ((atL * 0.5 - atJ * 0.5) / steps) * 2.0;
    }
    return difference / steps;
}

double midpoint(double upper, double lower) {
    const double sum = upper + lower;
    if (std::isinf(sum) && std::isfinite(upper) && std::isfinite(lower)) {
        return upper * 0.5 + lower * 0.5;
    }
    return sum * 0.5;
}

namespace {

// Median of sorted[0, count): the middle element for odd count, else the
// midpoint of the two middle elements.
double medianOfSorted(const double* sorted, std::int32_t count) {
    const std::int32_t lowerMiddle = (count - 1) / 2;
    if (count % 2 == 1) return sorted[lowerMiddle];
    return midpoint(sorted[lowerMiddle + 1], sorted[lowerMiddle]);
}

}  // namespace

double repeatedMedianSlope(const double* window, std::int32_t n,
                           double* slopes, double* pointMedians) {
    for (std::int32_t j = 0; j < n; ++j) {
        std::int32_t k = 0;
        for (std::int32_t l = 0; l < n; ++l) {
            if (l != j) slopes[k++] = pairSlope(window[l], window[j], j, l);
        }
        sortAscending(slopes, n - 1);
        pointMedians[j] = medianOfSorted(slopes, n - 1);
    }
    sortAscending(pointMedians, n);
    return medianOfSorted(pointMedians, n);
}

}  // namespace kelvara
