#include "estimation/exact_slope_compare.h"

#include <cstring>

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

}  // namespace kelvara
