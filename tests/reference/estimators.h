#ifndef KELVARA_TESTS_REFERENCE_ESTIMATORS_H
#define KELVARA_TESTS_REFERENCE_ESTIMATORS_H

// The estimator implementations that tests and benchmarks run side by side.

#include <cstdint>
#include <vector>

#include "boundary/platform_heap.h"
#include "estimation/repeated_median.h"
#include "reference_repeated_median.h"

namespace kelvara_test {

struct LibraryEstimator {
    static constexpr const char* kName = "library";
    static double run(const double* window, std::int32_t n, double* slopes,
                      double* pointMedians) {
        return kelvara::repeatedMedianSlope(window, n, slopes, pointMedians,
                                            kelvara::platformHeap());
    }
};

struct ReferenceEstimator {
    static constexpr const char* kName = "reference";
    static double run(const double* window, std::int32_t n, double* slopes,
                      double* pointMedians) {
        return kelvara_reference::repeatedMedianSlope(window, n, slopes,
                                                      pointMedians);
    }
};

// Runs an estimator on a window with scratch arrays of the window's size.
template <typename Estimator>
double estimate(const std::vector<double>& window) {
    std::vector<double> slopes(window.size());
    std::vector<double> pointMedians(window.size());
    return Estimator::run(window.data(), static_cast<std::int32_t>(window.size()),
                          slopes.data(), pointMedians.data());
}

}  // namespace kelvara_test

#endif
