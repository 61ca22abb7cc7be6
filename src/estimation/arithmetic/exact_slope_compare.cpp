#include "estimation/arithmetic/exact_slope_compare.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace kelvara {
namespace {

constexpr int kMaxSumTerms = 8;
constexpr int kQuotientTerms = 6;

// Veltkamp's splitter for 53-bit significands: halves of 26 bits.
constexpr double kSplitter = 0x1p27 + 1.0;

std::uint64_t bitsOf(double value) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

double fromBits(std::uint64_t bits) {
    double value = 0.0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

double powerOfTwo(int exponent) {
    return fromBits(static_cast<std::uint64_t>(exponent + 1023) << 52U);
}

int trailingZeros(std::uint64_t value) {
    int zeros = 0;
    while ((value & 1U) == 0) {  // value != 0: callers set a bit
        value >>= 1U;
        ++zeros;
    }
    return zeros;
}

// sum + error == a + b exactly (Knuth's two-sum; no ordering needed).
void twoSum(double a, double b, double* sum, double* error) {
    const double s = a + b;
    const double bPart = s - a;
    const double aPart = s - bPart;
    *error = (a - aPart) + (b - bPart);
    *sum = s;
}

}  // namespace

int exactSumSign(const double* terms, int count) {
    // Nonoverlapping components, smallest first, zeros dropped (Shewchuk's
    // grow-expansion with zero elimination).
    double expansion[kMaxSumTerms];
    int size = 0;
    for (int t = 0; t < count; ++t) {
        double carry = terms[t];
        int kept = 0;
        for (int i = 0; i < size; ++i) {
            double sum = 0.0;
            double error = 0.0;
            twoSum(carry, expansion[i], &sum, &error);
            if (error != 0.0) expansion[kept++] = error;
            carry = sum;
        }
        if (carry != 0.0) expansion[kept++] = carry;
        size = kept;
    }
    if (size == 0) return 0;
    return expansion[size - 1] > 0.0 ? 1 : -1;
}

SlopeThreshold makeSlopeThreshold(double t) {
    if (t == 0.0) return SlopeThreshold{0.0, 0.0, 0.0, 0.0, false};
    const std::uint64_t bits = bitsOf(t);
    // The next double below t: one step towards zero for positive t, away
    // from zero for negative t.
    const double below = fromBits(t > 0.0 ? bits - 1 : bits + 1);
    const double split = kSplitter * t;
    const double high = split - (split - t);
    // t - below is a power of two (Sterbenz: exact), so is its half.
    return SlopeThreshold{t, (t - below) * 0.5, high, t - high, (bits & 1U) != 0};
}

bool quotientBelow(const SlopeThreshold& threshold, double difference,
                   std::int32_t steps) {
    const auto wide = static_cast<std::uint32_t>(steps);
    const double stepsHigh = static_cast<double>(wide >> 16U) * 65536.0;
    const double stepsLow = static_cast<double>(wide & 0xFFFFU);
    const double terms[kQuotientTerms] = {
        difference,
        threshold.halfGap * static_cast<double>(steps),
        -(threshold.high * stepsHigh),
        -(threshold.high * stepsLow),
        -(threshold.low * stepsHigh),
        -(threshold.low * stepsLow),
    };
    const int sign = exactSumSign(terms, kQuotientTerms);
    return sign < 0 || (sign == 0 && threshold.tieRoundsDown);
}

double nextAbove(double v) {
    const double value = v == 0.0 ? 0.0 : v;
    const std::uint64_t bits = bitsOf(value);
    return fromBits(value < 0.0 ? bits - 1 : bits + 1);
}

bool windowSlopesAreComparable(const double* window, std::int32_t n,
                               ComparableWindow* comparable) {
    constexpr std::uint64_t kFractionMask = (std::uint64_t{1} << 52U) - 1;
    constexpr std::uint64_t kImplicitBit = std::uint64_t{1} << 52U;
    constexpr int kNoBit = std::numeric_limits<int>::max();
    int lowestBit = kNoBit;
    double largest = 0.0;
    double smallestValue = window[0];
    double largestValue = window[0];
    for (std::int32_t p = 0; p < n; ++p) {
        const double value = window[p];
        const std::uint64_t bits = bitsOf(value);
        const auto exponentField = static_cast<int>((bits >> 52U) & 0x7FFU);
        const std::uint64_t fraction = bits & kFractionMask;
        largest = std::fabs(value) > largest ? std::fabs(value) : largest;
        smallestValue = value < smallestValue ? value : smallestValue;
        largestValue = value > largestValue ? value : largestValue;
        if (exponentField == 0 && fraction == 0) continue;  // a zero
        // Subnormal, 2^901 or more, infinite or NaN.
        if (exponentField == 0 || exponentField > 1023 + kMaxSampleExponent) return false;
        const int bit = exponentField - 1075 + trailingZeros(fraction | kImplicitBit);
        lowestBit = bit < lowestBit ? bit : lowestBit;
    }
    if (lowestBit == kNoBit || lowestBit < kLowestSampleBit) return false;
    // Rounding is monotone: a rounded range below the power of two means
    // the exact range is below it too.
    *comparable = ComparableWindow{
        largest, largestValue - smallestValue < powerOfTwo(53 + lowestBit), lowestBit};
    return true;
}

}  // namespace kelvara
