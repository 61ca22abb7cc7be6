#include <gtest/gtest.h>

#include <random>

#include "estimation/arithmetic/slope_arithmetic.h"
#include "reference/estimators.h"
#include "test_support.h"

namespace {

using kelvara::midpoint;
using kelvara::pairSlope;
using namespace kelvara_test;

using Estimators = ::testing::Types<LibraryEstimator, ReferenceEstimator>;

struct EstimatorNames {
    template <typename Estimator>
    static std::string GetName(int /*index*/) {
        return Estimator::kName;
    }
};

// Every estimator, the plain reference included, must pass these.
template <typename Estimator>
class RepeatedMedianSlope : public ::testing::Test {
protected:
    static double slopeOf(const std::vector<double>& window) {
        return estimate<Estimator>(window);
    }
};
TYPED_TEST_SUITE(RepeatedMedianSlope, Estimators, EstimatorNames);

struct WindowCase {
    const char* name;
    std::vector<double> window;
    double expected;
};

TYPED_TEST(RepeatedMedianSlope, StatedCases) {
    const WindowCase cases[] = {
        {"worked example", {3, 2, 0}, 1.5},
        {"two points give their difference", {5, 2}, 3.0},
        {"two points falling towards the front", {-1, 2.5}, -3.5},
        {"three points are not robust to one outlier", {31, 35, 41}, -5.0},
        {"per-point medians whose middle zeros are both negative",
         {1.5, 1.5, -2.25, -2.25, -2.25, -2.25, 1.5, -2.25}, -0.0},
        {"negative zero then positive zero", {-0.0, 0.0}, -0.0},
        {"positive zero then negative zero", {0.0, -0.0}, 0.0},
        {"line of slope 2 with a gross outlier", {10, 8, 1e9, 4, 2}, 2.0},
        {"two finite extremes: overflowing difference, |j - l| = 1",
         {kMax, -kMax}, kInf},
        {"overflowing differences over two steps stay finite",
         {kMax, 0, -kMax}, kMax},
        {"an infinite sample", {kInf, 1, 2, 3}, -1.0},
        {"a NaN sample among a line", {kNaN, 3, 2, 1}, 1.0},
    };
    for (const auto& c : cases) {
        const double got = this->slopeOf(c.window);
        EXPECT_TRUE(sameResult(got, c.expected))
            << c.name << " " << describe(c.window) << ": got " << describe(got)
            << ", expected " << describe(c.expected);
    }
}

TYPED_TEST(RepeatedMedianSlope, ConstantWindowsGivePositiveZero) {
    for (double level : {0.0, -0.0, 1.0, -3.75, 1e300}) {
        for (std::size_t n = 2; n <= 300; ++n) {
            const double got = this->slopeOf(std::vector<double>(n, level));
            ASSERT_TRUE(sameResult(got, 0.0))
                << "n = " << n << ", level " << level << ": " << describe(got);
        }
    }
}

// Four or more points on an exact line: any one point may be replaced by any
// finite value without moving the estimate.
TYPED_TEST(RepeatedMedianSlope, CollinearWindowsIgnoreOneReplacedPoint) {
    const double replacements[] = {0.0,  -0.0, 1e15, -1e15,
                                   kMax, -kMax, 123.5, 4.9e-324};
    for (std::int32_t n = 4; n <= 40; ++n) {
        for (double b : {1.0, -1.0, 7.0, -250.0}) {
            std::vector<double> line(static_cast<std::size_t>(n));
            for (std::int32_t p = 0; p < n; ++p) {
                line[static_cast<std::size_t>(p)] = 1000.0 - b * p;
            }
            ASSERT_TRUE(sameResult(this->slopeOf(line), b)) << "n = " << n;
            for (std::size_t at = 0; at < line.size(); ++at) {
                for (double replacement : replacements) {
                    auto window = line;
                    window[at] = replacement;
                    ASSERT_TRUE(sameResult(this->slopeOf(window), b))
                        << "n = " << n << ", b = " << b << ", point " << at
                        << " = " << replacement;
                }
            }
        }
    }
}

TYPED_TEST(RepeatedMedianSlope, WindowsWithNaNReturnWithoutFault) {
    std::mt19937_64 rng(99);
    std::uniform_real_distribution<double> value(-10, 10);
    for (std::size_t n = 2; n <= 40; ++n) {
        std::vector<double> window(n);
        for (auto& v : window) v = value(rng);
        window[static_cast<std::size_t>(rng() % n)] = kNaN;
        (void)this->slopeOf(window);
        EXPECT_TRUE(std::isnan(this->slopeOf(std::vector<double>(n, kNaN))));
    }
}

TEST(PairSlope, SignedZerosFollowTheDirection) {
    EXPECT_TRUE(sameResult(pairSlope(4.0, 4.0, 1, 0), 0.0));
    EXPECT_TRUE(sameResult(pairSlope(4.0, 4.0, 0, 1), -0.0));
    EXPECT_TRUE(sameResult(pairSlope(-0.0, 0.0, 0, 1), 0.0));
}

TEST(PairSlope, InfinitiesAndNaNArePlainArithmetic) {
    EXPECT_TRUE(sameResult(pairSlope(kInf, 1.0, 0, 2), -kInf));
    EXPECT_TRUE(sameResult(pairSlope(kInf, kInf, 0, 2), kNaN));
    EXPECT_TRUE(sameResult(pairSlope(kMax, kNaN, 0, 2), kNaN));
}

TEST(Midpoint, SignedZerosInfinitiesAndOverflow) {
    EXPECT_TRUE(sameResult(midpoint(0.0, -0.0), 0.0));
    EXPECT_TRUE(sameResult(midpoint(-0.0, 0.0), 0.0));
    EXPECT_TRUE(sameResult(midpoint(-0.0, -0.0), -0.0));
    EXPECT_TRUE(sameResult(midpoint(kMax, kMax), kMax));
    EXPECT_TRUE(sameResult(midpoint(-kMax, -kMax), -kMax));
    EXPECT_TRUE(sameResult(midpoint(kInf, kMax), kInf));
    EXPECT_TRUE(sameResult(midpoint(kInf, -kInf), kNaN));
}

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
// The x87 unit at 53-bit precision rounds significands like double but has a
// wider exponent range. Slopes and midpoints of huge finite values must be
// exactly what it gives once stored as double.
class X87DoublePrecision {
public:
    X87DoublePrecision() {
        __asm__ volatile("fnstcw %0" : "=m"(saved_));
        const std::uint16_t doublePrecision =
            static_cast<std::uint16_t>((saved_ & ~0x0300u) | 0x0200u);
        __asm__ volatile("fldcw %0" : : "m"(doublePrecision));
    }
    ~X87DoublePrecision() { __asm__ volatile("fldcw %0" : : "m"(saved_)); }
    X87DoublePrecision(const X87DoublePrecision&) = delete;
    X87DoublePrecision& operator=(const X87DoublePrecision&) = delete;

private:
    std::uint16_t saved_ = 0;
};

double x87Slope(double atL, double atJ, std::int32_t j, std::int32_t l) {
    X87DoublePrecision precision;
    volatile long double difference =
        static_cast<long double>(atL) - static_cast<long double>(atJ);
    volatile long double quotient =
        difference / static_cast<long double>(j - l);
    return static_cast<double>(quotient);
}

double x87Midpoint(double upper, double lower) {
    X87DoublePrecision precision;
    volatile long double sum =
        static_cast<long double>(upper) + static_cast<long double>(lower);
    volatile long double half = sum * 0.5L;
    return static_cast<double>(half);
}

TEST(PairSlope, MatchesX87ForHugeFiniteSamples) {
    std::mt19937_64 rng(5);
    std::uniform_real_distribution<double> mantissa(0.5, 1.0);
    std::uniform_int_distribution<int> exponent(1010, 1024);
    std::uniform_int_distribution<std::int32_t> position(0, 5000);
    for (int trial = 0; trial < 20000; ++trial) {
        const double a = std::ldexp(mantissa(rng), exponent(rng));
        const double b = -std::ldexp(mantissa(rng), exponent(rng));
        const std::int32_t j = position(rng);
        std::int32_t l = position(rng);
        if (l == j) ++l;
        const double expected = x87Slope(a, b, j, l);
        ASSERT_TRUE(sameResult(pairSlope(a, b, j, l), expected))
            << a << " " << b << " " << j << " " << l;
        ASSERT_TRUE(sameResult(pairSlope(b, a, j, l), x87Slope(b, a, j, l)));
    }
}

TEST(Midpoint, MatchesX87ForHugeFiniteValues) {
    std::mt19937_64 rng(6);
    std::uniform_real_distribution<double> mantissa(0.5, 1.0);
    std::uniform_int_distribution<int> exponent(1000, 1024);
    for (int trial = 0; trial < 20000; ++trial) {
        const double a = std::ldexp(mantissa(rng), exponent(rng));
        const double b = std::ldexp(mantissa(rng), exponent(rng));
        ASSERT_TRUE(sameResult(midpoint(a, b), x87Midpoint(a, b)));
        ASSERT_TRUE(sameResult(midpoint(-a, -b), x87Midpoint(-a, -b)));
    }
}
#endif

}  // namespace
