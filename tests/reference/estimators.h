#ifndef KELVARA_TESTS_REFERENCE_ESTIMATORS_H
#define KELVARA_TESTS_REFERENCE_ESTIMATORS_H

// The estimator implementations that tests and benchmarks run side by side.

#include <cstdint>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "boundary/platform_heap.h"
#include "estimation/repeated_median.h"
#include "reference_repeated_median.h"

namespace kelvara_test {

struct LibraryEstimator {
    static constexpr const char* kName = "library";
    static double run(double* window, std::int32_t n, double* slopes,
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

// Runs an estimator on a copy of a window (the library's estimator may
// replace samples of its copy while it runs) with scratch arrays of the
// window's size.
template <typename Estimator>
double estimate(const std::vector<double>& window) {
    std::vector<double> samples = window;
    std::vector<double> slopes(window.size());
    std::vector<double> pointMedians(window.size());
    return Estimator::run(samples.data(), static_cast<std::int32_t>(window.size()),
                          slopes.data(), pointMedians.data());
}

// Two independent 64-bit hashes of a window's bits (FNV-1a and a
// multiply-xorshift mix), a key no two windows of a test run share.
inline std::pair<std::uint64_t, std::uint64_t> windowKey(const std::vector<double>& window) {
    std::uint64_t fnv = 0xcbf29ce484222325u;
    std::uint64_t mix = window.size();
    for (double v : window) {
        std::uint64_t bits = 0;
        std::memcpy(&bits, &v, sizeof bits);
        for (int b = 0; b < 8; ++b) fnv = (fnv ^ ((bits >> (8 * b)) & 0xFF)) * 0x100000001b3u;
        mix = (mix ^ bits) * 0x9E3779B97F4A7C15u;
        mix ^= mix >> 29;
    }
    return {fnv, mix};
}

// The reference's result on a window, computed once per process: a test
// program runs its suite once per kernel set (kernel_set_switch.cpp), and
// the reference, the literal algorithm, would otherwise take most of every
// run.
template <>
inline double estimate<ReferenceEstimator>(const std::vector<double>& window) {
    static std::map<std::pair<std::uint64_t, std::uint64_t>, double> results;
    const auto key = windowKey(window);
    const auto found = results.find(key);
    if (found != results.end()) return found->second;
    std::vector<double> slopes(window.size());
    std::vector<double> pointMedians(window.size());
    const double result =
        ReferenceEstimator::run(window.data(), static_cast<std::int32_t>(window.size()),
                                slopes.data(), pointMedians.data());
    results.emplace(key, result);
    return result;
}

}  // namespace kelvara_test

#endif
