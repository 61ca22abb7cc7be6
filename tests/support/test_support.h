#ifndef KELVARA_TESTS_TEST_SUPPORT_H
#define KELVARA_TESTS_TEST_SUPPORT_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace kelvara_test {

inline std::uint64_t bitsOf(double value) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Same value to the bit (so +0.0 differs from -0.0); any NaN matches any NaN.
inline bool sameResult(double actual, double expected) {
    if (std::isnan(expected)) return std::isnan(actual);
    return bitsOf(actual) == bitsOf(expected);
}

// The one NaN every result of the library has: the default quiet NaN.
constexpr std::uint64_t kResultNaNBits = 0x7FF8000000000000u;

// A result of the library against the expected value, to the bit; where
// the expected value is a NaN (of any bits), the library's one NaN.
inline bool sameSlope(double actual, double expected) {
    if (std::isnan(expected)) return bitsOf(actual) == kResultNaNBits;
    return bitsOf(actual) == bitsOf(expected);
}

// The bit patterns of values, sorted: equal for two arrays holding the same
// doubles in any order (zeros with their signs, NaN with their payloads).
inline std::vector<std::uint64_t> sortedBits(const std::vector<double>& values) {
    std::vector<std::uint64_t> bits;
    for (double v : values) bits.push_back(bitsOf(v));
    std::sort(bits.begin(), bits.end());
    return bits;
}

// Same doubles to the bit, NaN included: the host's array is unchanged.
inline bool sameBits(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() &&
           (a.empty() ||
            std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

// Shows the sign of zeros and NaN, for failure messages.
inline std::string describe(double value) {
    if (std::isnan(value)) return "NaN";
    if (value == 0.0) return std::signbit(value) ? "-0.0" : "+0.0";
    return std::to_string(value);
}

inline std::string describe(const std::vector<double>& values) {
    std::string text = "[";
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i != 0) text += ", ";
        text += describe(values[i]);
    }
    return text + "]";
}

// The calling thread's MXCSR, read and set as a host would.
inline std::uint32_t readMxcsr() {
    std::uint32_t mxcsr = 0;
    __asm__ volatile("stmxcsr %0" : "=m"(mxcsr));
    return mxcsr;
}

inline void writeMxcsr(std::uint32_t mxcsr) {
    __asm__ volatile("ldmxcsr %0" : : "m"(mxcsr) : "memory");
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kMax = std::numeric_limits<double>::max();

}  // namespace kelvara_test

#endif
