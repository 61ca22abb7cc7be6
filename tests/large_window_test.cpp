// The large-window path: its exact comparison of rounded slopes with a
// threshold at the rounding boundaries, the test for exact differences, and
// the path itself on small windows (the differential tests run it on large
// ones through the estimator), including its extra block.

#include "estimation/arithmetic/exact_slope_compare.h"
#include "estimation/arithmetic/exact_slope_counting.h"
#include "estimation/paths/large_window.h"
#include "estimation/repeated_median.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <string>

#include "reference/estimators.h"
#include "test_support.h"
#include "window_kinds.h"

namespace {

using kelvara::exactSumSign;
using kelvara::makeSlopeThreshold;
using kelvara::quotientBelow;
using namespace kelvara_test;

double up(double v) { return std::nextafter(v, kInf); }
double down(double v) { return std::nextafter(v, -kInf); }

// What quotientBelow must match: the rounded quotient compared plainly.
bool roundedBelow(double difference, std::int32_t steps, double t) {
    return difference / static_cast<double>(steps) < t;
}

void expectAsRounded(double difference, std::int32_t steps, double t) {
    ASSERT_EQ(quotientBelow(makeSlopeThreshold(t), difference, steps),
              roundedBelow(difference, steps, t))
        << std::hexfloat << "difference " << difference << ", steps " << steps
        << ", threshold " << t;
}

struct QuotientCase {
    double difference;
    std::int32_t steps;
};

TEST(QuotientBelow, ThresholdAtTheSlopeAndAtItsNeighbours) {
    const QuotientCase cases[] = {
        {1.0, 3},       {-1.0, 3},          {0.1, 7},           {2.0, 1},
        {-0.5, 1},      {1e-5, 1000003},    {123456789.5, 65537}, {-3.0, 2147483647},
        {0x1.8p-900, 5}, {0x1.fffffffffffffp899, 3}, {1000.01 - 999.99, 65536},
        {7.0, 2147483646}, {-0x1p-900, 2147483647},
    };
    for (const auto& c : cases) {
        const double slope = c.difference / static_cast<double>(c.steps);
        EXPECT_FALSE(quotientBelow(makeSlopeThreshold(slope), c.difference, c.steps));
        EXPECT_TRUE(quotientBelow(makeSlopeThreshold(up(slope)), c.difference, c.steps));
        for (double t : {slope, up(slope), down(slope), up(up(slope)), down(down(slope))}) {
            expectAsRounded(c.difference, c.steps, t);
        }
    }
}

// Differences whose quotient lies within a few rounding errors of t, of the
// double below t, or of the boundary between them: the cases where an
// inexact comparison goes wrong.
TEST(QuotientBelow, QuotientsAroundTheRoundingBoundary) {
    std::mt19937_64 rng(2024);
    for (int trial = 0; trial < 20000; ++trial) {
        const double mantissa = std::uniform_real_distribution<double>(1.0, 2.0)(rng);
        const int exponent = static_cast<int>(rng() % 120) - 60;
        const double t = (rng() % 2 == 0 ? 1 : -1) * std::ldexp(mantissa, exponent);
        const auto steps = static_cast<std::int32_t>(
            trial % 3 == 0 ? 1 + rng() % 16 : 1 + rng() % 2147483646);
        const double below = down(t) == t ? t : (t > 0 ? down(t) : down(t));
        const double halfGap = (t - below) * 0.5;
        const double d = static_cast<double>(steps);
        for (double centre : {t * d, below * d, t * d - halfGap * d}) {
            double difference = centre;
            for (int k = 0; k < 3; ++k) difference = down(difference);
            for (int k = 0; k < 7; ++k, difference = up(difference)) {
                expectAsRounded(difference, steps, t);
            }
        }
    }
}

TEST(QuotientBelow, SignedZeroThresholds) {
    for (double t : {0.0, -0.0}) {
        for (double difference : {0.0, -0.0, 0x1p-900, -0x1p-900, 1.0, -1.0, 0x1p900}) {
            for (std::int32_t steps : {1, 2, 3, 2147483647}) {
                expectAsRounded(difference, steps, t);
            }
        }
    }
    EXPECT_FALSE(quotientBelow(makeSlopeThreshold(-0.0), -0.0, 5));
    EXPECT_TRUE(quotientBelow(makeSlopeThreshold(0.0), -0x1p-900, 2147483647));
}

// At a power of two the double below is half as far away as the one above.
TEST(QuotientBelow, BinadeBoundaries) {
    for (int exponent : {-900, -52, -1, 0, 1, 52, 899}) {
        for (double t : {std::ldexp(1.0, exponent), -std::ldexp(1.0, exponent)}) {
            for (std::int32_t steps : {1, 2, 3, 7, 65536, 65537, 2147483647}) {
                double difference = t * static_cast<double>(steps);
                for (int k = 0; k < 4; ++k) difference = down(difference);
                for (int k = 0; k < 9; ++k, difference = up(difference)) {
                    expectAsRounded(difference, steps, t);
                    expectAsRounded(difference, steps, up(t));
                    expectAsRounded(difference, steps, down(t));
                }
            }
        }
    }
}

TEST(ExactSumSign, CancellationsBelowTheRoundingError) {
    struct SumCase {
        std::vector<double> terms;
        int sign;
    };
    const SumCase cases[] = {
        {{}, 0},
        {{0.0, -0.0}, 0},
        {{0.1, -0.1}, 0},
        {{1e300, 1.0, -1e300}, 1},
        {{1e300, -1.0, -1e300}, -1},
        {{0x1p900, 0x1p-900, -0x1p900}, 1},
        {{1.0, 0x1p-53, -1.0, -0x1p-53}, 0},
        {{1.0, 0x1p-53, 0x1p-106, -1.0, -0x1p-53}, 1},
        {{3.0, -1.0, -1.0, -1.0, 0x1p-1000, -0x1p-1000}, 0},
        {{-0x1p-900, 0x1p-950, 0x1p-960}, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(exactSumSign(c.terms.data(), static_cast<int>(c.terms.size())), c.sign)
            << describe(c.terms);
    }
}

struct ComparableCase {
    const char* name;
    std::vector<double> window;
    bool comparable;
    bool exact;  // every difference a double
};

TEST(WindowSlopesAreComparable, AcceptsFiniteModerateGrids) {
    const ComparableCase cases[] = {
        {"one binade", {1.0, 1.5, 1.9999999999999998}, true, true},
        {"within a factor of two", {0.75, 1.5, 1.1}, true, true},
        {"prices spanning less than the smallest one's binade", {100.01, 100.02, 150.0}, true, true},
        {"prices spanning more", {100.01, 300.0}, true, false},
        {"cents and thousands", {0.01, 1000.0}, true, false},
        {"returns around zero", {-0.0123, 0.0071, 1e-9, -3e-17}, true, false},
        {"integers of both signs", {-5.0, 3.0, 0.0, 0x1p51}, true, true},
        {"integers whose range reaches 2^53", {-0x1p52, 1.0, 0x1p52}, true, false},
        {"multiples of 2^52 whose range is 2^53", {-0x1p52, 0x1p52}, true, true},
        {"integers whose range stays below 2^53", {-(0x1p52 - 1), 0x1p52 - 1}, true, true},
        {"halves far apart", {0.5, 3.0, -7.5}, true, true},
        {"zeros of both signs and a one", {0.0, -0.0, 1.0}, true, true},
        {"all zeros", {0.0, -0.0, 0.0}, false, false},
        {"NaN", {1.0, kNaN, 1.5}, false, false},
        {"infinity", {1.0, kInf}, false, false},
        {"subnormal", {1.0, 4.9e-324}, false, false},
        {"lowest allowed bit", {0x1p-900, 0x1p-899, 0x1.8p-899}, true, true},
        {"a bit below the lowest allowed", {0x1.8p-900, 0x1p-899}, false, false},
        {"just below 2^901", {0x1.fffffffffffffp900, 0x1.8p900}, true, true},
        {"2^901", {0x1p901, 0x1.8p901}, false, false},
    };
    for (const auto& c : cases) {
        kelvara::ComparableWindow comparable{-1.0, false, 0};
        EXPECT_EQ(kelvara::windowSlopesAreComparable(
                      c.window.data(), static_cast<std::int32_t>(c.window.size()), &comparable),
                  c.comparable)
            << c.name;
        if (!c.comparable) continue;
        double largest = 0.0;
        for (double v : c.window) largest = std::max(largest, std::fabs(v));
        EXPECT_EQ(comparable.magnitude, largest) << c.name;
        EXPECT_EQ(comparable.differencesExact, c.exact) << c.name;
        if (!c.exact) continue;
        // Every difference is then computed exactly: adding back recovers
        // the sample.
        for (double a : c.window) {
            for (double b : c.window) EXPECT_EQ((a - b) + b, a) << c.name;
        }
    }
}

// Point j's slopes below t, counted one by one with the plain arithmetic.
std::int32_t plainCountBelow(const std::vector<double>& window, std::size_t j, double t) {
    std::int32_t below = 0;
    for (std::size_t l = 0; l < window.size(); ++l) {
        if (l == j) continue;
        const double steps = static_cast<double>(j) - static_cast<double>(l);
        below += (window[l] - window[j]) / steps < t ? 1 : 0;
    }
    return below;
}

// The counting pass against the plain count of every point, on sizes that
// leave every kind of run at the merge levels' ends, windows with exact and
// with rounded differences and with ties, and thresholds at zero, at a slope
// of the window (a tie of exact keys), beside it and between slopes.
TEST(SlopeCounting, CountsEveryPointsSlopesBelowTheThreshold) {
    using Kind = std::vector<double> (*)(std::mt19937_64&, std::size_t);
    const std::pair<const char*, Kind> kinds[] = {
        {"cents walk", window_kinds::centsWalk},
        {"returns", window_kinds::returnsAroundZero},
        {"three levels", window_kinds::threePriceLevels},
        {"binade walk", window_kinds::binadeCrossingWalk},
    };
    std::vector<std::size_t> sizes;
    for (std::size_t n = 2; n <= 40; ++n) sizes.push_back(n);
    for (std::size_t n : {63U, 64U, 65U, 97U, 127U, 128U, 129U, 255U, 1000U, 1025U}) {
        sizes.push_back(n);
    }
    for (const auto& [name, kind] : kinds) {
        for (std::size_t n : sizes) {
            std::mt19937_64 rng(n * 31 + 7);
            const auto window = kind(rng, n);
            kelvara::ComparableWindow comparable{0.0, false, 0};
            const auto count = static_cast<std::int32_t>(n);
            if (!kelvara::windowSlopesAreComparable(window.data(), count, &comparable)) continue;
            const auto a = static_cast<std::size_t>(rng() % n);
            const auto b = static_cast<std::size_t>((a + 1 + rng() % (n - 1)) % n);
            const double slope = (window[b] - window[a]) /
                                 (static_cast<double>(a) - static_cast<double>(b));
            std::vector<double> thresholds = {0.0, 0.37 * slope + 1e-7};
            if (slope != 0.0) {
                thresholds.insert(thresholds.end(), {slope, up(slope), down(slope)});
            }
            for (double t : thresholds) {
                if (t != 0.0 && !(std::fabs(t) >= kelvara::kMinSlopeThreshold)) continue;
                std::vector<double> keys(n);
                std::vector<double> spareKeys(n);
                std::vector<kelvara::CountedPoint> points(n);
                std::vector<kelvara::CountedPoint> sparePoints(n);
                const kelvara::CountingPass pass{window.data(), count, comparable.magnitude,
                                                 comparable.differencesExact, keys.data(),
                                                 spareKeys.data(), points.data(),
                                                 sparePoints.data()};
                const kelvara::CountedPoint* counted = kelvara::countSlopesBelow(pass, t);
                if (counted == nullptr) continue;  // too tied at t: refused, not wrong
                std::vector<int> seen(n, 0);
                for (std::size_t k = 0; k < n; ++k) {
                    const auto j = static_cast<std::size_t>(counted[k].position);
                    ASSERT_LT(j, n) << name << ", n = " << n;
                    ++seen[j];
                    ASSERT_EQ(counted[k].below, plainCountBelow(window, j, t))
                        << name << ", n = " << n << ", point " << j << std::hexfloat
                        << ", t = " << t;
                }
                for (std::size_t j = 0; j < n; ++j) ASSERT_EQ(seen[j], 1) << name << ", n = " << n;
            }
        }
    }
}

// The counts of one pass at t against the plain count of every point, each
// point seen once; a pass refused as too tied fails unless mayRefuse.
void expectPassCounts(const std::vector<double>& window, double t, const std::string& name,
                      bool mayRefuse = true) {
    const std::size_t n = window.size();
    const auto count = static_cast<std::int32_t>(n);
    kelvara::ComparableWindow comparable{0.0, false, 0};
    ASSERT_TRUE(kelvara::windowSlopesAreComparable(window.data(), count, &comparable)) << name;
    std::vector<double> keys(n);
    std::vector<double> spareKeys(n);
    std::vector<kelvara::CountedPoint> points(n);
    std::vector<kelvara::CountedPoint> sparePoints(n);
    const kelvara::CountingPass pass{window.data(), count, comparable.magnitude,
                                     comparable.differencesExact, keys.data(), spareKeys.data(),
                                     points.data(), sparePoints.data()};
    const kelvara::CountedPoint* counted = kelvara::countSlopesBelow(pass, t);
    if (counted == nullptr) {  // too tied at t: refused, not wrong
        EXPECT_TRUE(mayRefuse) << name << ": refused at t = " << std::hexfloat << t;
        return;
    }
    std::vector<int> seen(n, 0);
    for (std::size_t k = 0; k < n; ++k) {
        const auto j = static_cast<std::size_t>(counted[k].position);
        ASSERT_LT(j, n) << name;
        ++seen[j];
        ASSERT_EQ(counted[k].below, plainCountBelow(window, j, t))
            << name << ", point " << j << std::hexfloat << ", t = " << t;
    }
    for (std::size_t j = 0; j < n; ++j) ASSERT_EQ(seen[j], 1) << name;
}

// Lines whose pairs' slopes equal t exactly, so that whole groups of
// neighbouring keys tie or lie within the margin of each other: the first
// levels must order them as the exact comparison does (or leave them to
// the band), at t on the line's slope and beside it, in full groups and
// in the short group at a window's end, some points moved off the line.
TEST(SlopeCounting, CountsGroupsOfTiedKeys) {
    struct Line {
        const char* name;
        double start;
        double step;  // per position; slopes are -step
    };
    const Line lines[] = {
        {"integers", 1000.0, 3.0},
        {"cents", 100.0, 0.25},
        {"falling cents", 250.0, -0.5},
        {"rounded tenths", 3.0, 0.1},  // differences not all exact
    };
    for (const Line& line : lines) {
        for (std::size_t n : {8U, 9U, 15U, 16U, 17U, 31U, 64U, 100U}) {
            for (std::size_t moved : {0U, 1U, 3U}) {
                std::vector<double> window(n);
                for (std::size_t p = 0; p < n; ++p) {
                    window[p] = line.start + line.step * static_cast<double>(p);
                }
                std::mt19937_64 rng(n * 7 + moved);
                for (std::size_t k = 0; k < moved; ++k) {
                    window[static_cast<std::size_t>(rng() % n)] += 0.5;
                }
                const double slope = -line.step;
                for (double t : {slope, up(slope), down(slope), 0.5 * slope}) {
                    expectPassCounts(window, t,
                                     std::string(line.name) + ", n = " + std::to_string(n) +
                                         ", moved " + std::to_string(moved));
                }
            }
        }
    }
}

// A heap that counts its blocks and can refuse them all.
struct CountingHeap {
    static int allocations;
    static int outstanding;
    static std::size_t lastBytes;
    static bool refuse;
    static void* allocate(std::size_t bytes) {
        ++allocations;
        lastBytes = bytes;
        if (refuse) return nullptr;
        ++outstanding;
        return std::malloc(bytes);
    }
    static void release(void* block) {
        --outstanding;
        std::free(block);
    }
    static void reset(bool refuseAll) {
        allocations = 0;
        outstanding = 0;
        lastBytes = 0;
        refuse = refuseAll;
    }
};
int CountingHeap::allocations = 0;
int CountingHeap::outstanding = 0;
std::size_t CountingHeap::lastBytes = 0;
bool CountingHeap::refuse = false;
constexpr kelvara::Heap kCountingHeap{CountingHeap::allocate, CountingHeap::release};

std::vector<double> priceWalk(std::mt19937_64& rng, std::size_t n) {
    return window_kinds::centsWalkFrom(rng, n, 100000, 20);
}

// The path called directly on small windows it takes (also under memcheck):
// the reference's bits, one extra block, released.
TEST(LargeWindowPath, MatchesTheReferenceOnSmallWindowsItTakes) {
    for (std::size_t n = 6; n <= 400; n += (n < 40 ? 1 : 37)) {
        for (std::uint64_t seed = 1; seed <= 3; ++seed) {
            std::mt19937_64 rng(seed * 1000 + n);
            const auto window = priceWalk(rng, n);
            std::vector<double> slopes(n);
            std::vector<double> pointMedians(n);
            CountingHeap::reset(false);
            double slope = 0.0;
            const bool taken = kelvara::largeWindowRepeatedMedian(
                window.data(), static_cast<std::int32_t>(n), slopes.data(),
                pointMedians.data(), kCountingHeap, &slope);
            EXPECT_EQ(CountingHeap::allocations, 1);
            EXPECT_EQ(CountingHeap::outstanding, 0);
            EXPECT_EQ(CountingHeap::lastBytes, kelvara::largeWindowExtraBytes(static_cast<std::int32_t>(n)));
            const double expected = estimate<ReferenceEstimator>(window);
            ASSERT_TRUE(taken) << "n = " << n << ", seed " << seed;
            ASSERT_TRUE(sameResult(slope, expected))
                << "n = " << n << ", seed " << seed << ": " << describe(slope)
                << ", reference " << describe(expected);
        }
    }
}

// The path called directly on cents walks of the sizes its search is tuned
// for: it takes every one (no search gives up) and gives the reference's
// bits.
TEST(LargeWindowPath, MatchesTheReferenceOnLargeWindows) {
    for (std::size_t n : {450U, 1024U, 1500U}) {
        for (std::uint64_t seed = 1; seed <= 3; ++seed) {
            std::mt19937_64 rng(seed * 7777 + n);
            const auto window = window_kinds::centsWalk(rng, n);
            std::vector<double> slopes(n);
            std::vector<double> pointMedians(n);
            double slope = 0.0;
            ASSERT_TRUE(kelvara::largeWindowRepeatedMedian(
                window.data(), static_cast<std::int32_t>(n), slopes.data(),
                pointMedians.data(), kCountingHeap, &slope))
                << "n = " << n << ", seed " << seed;
            const double expected = estimate<ReferenceEstimator>(window);
            ASSERT_TRUE(sameResult(slope, expected))
                << "n = " << n << ", seed " << seed << ": " << describe(slope)
                << ", reference " << describe(expected);
        }
    }
}

// Most points of an exact line with outliers share the line's slope as
// their median: the bounds close on that one value.
TEST(LargeWindowPath, ResolvesAMiddleThatManyPointsShare) {
    for (std::size_t n : {301U, 1000U, 2048U}) {
        for (double slope : {3.0, -2.0, 0.5}) {
            std::mt19937_64 rng(n);
            std::vector<double> window(n);
            for (std::size_t p = 0; p < n; ++p) window[p] = 5000.0 - slope * static_cast<double>(p);
            for (std::size_t k = 0; k < n / 20; ++k) {
                window[static_cast<std::size_t>(rng() % n)] = static_cast<double>(rng() % 100000);
            }
            std::vector<double> slopes(n);
            std::vector<double> pointMedians(n);
            double got = 0.0;
            ASSERT_TRUE(kelvara::largeWindowRepeatedMedian(
                window.data(), static_cast<std::int32_t>(n), slopes.data(),
                pointMedians.data(), kCountingHeap, &got))
                << "n = " << n << ", slope " << slope;
            EXPECT_EQ(got, slope) << "n = " << n;
            EXPECT_TRUE(sameResult(got, estimate<ReferenceEstimator>(window))) << "n = " << n;
        }
    }
}

// A few tied levels and an outlier: about half the points have a zero
// median and the middle is a zero. At the smallest threshold the keys of
// each level's samples differ (by t p) yet lie within the margin of each
// other; equal samples need no exact comparison, so the pass is not
// refused, and the path takes the window instead of leaving it to the
// quadratic ones.
TEST(LargeWindowPath, TakesTiedLevelsWithAZeroMiddle) {
    const std::vector<double> levelSets[] = {
        {0.0, 0.1, 0.2, 0.3, 0.4},
        {100.0, 100.01, 100.02},
        {-1.5, 2.25},
    };
    for (std::size_t n : {500U, 1501U}) {
        for (const auto& levels : levelSets) {
            std::mt19937_64 rng(n + levels.size());
            std::vector<double> window(n);
            for (auto& v : window) v = levels[static_cast<std::size_t>(rng() % levels.size())];
            window[n / 3] = 1e6;
            const auto count = static_cast<std::int32_t>(n);
            expectPassCounts(window, kelvara::kMinSlopeThreshold,
                             "tied levels, n = " + std::to_string(n), false);
            std::vector<double> slopes(n);
            std::vector<double> pointMedians(n);
            double got = 0.0;
            ASSERT_TRUE(kelvara::largeWindowRepeatedMedian(window.data(), count, slopes.data(),
                                                           pointMedians.data(), kCountingHeap,
                                                           &got))
                << "n = " << n << ", " << levels.size() << " levels";
            const double expected = estimate<ReferenceEstimator>(window);
            EXPECT_TRUE(sameResult(got, expected))
                << "n = " << n << ": " << describe(got) << ", reference " << describe(expected);
        }
    }
}

TEST(LargeWindowPath, DeclinesWindowsItCannotProveExact) {
    const std::size_t n = 200;
    std::mt19937_64 rng(5);
    std::vector<std::vector<double>> windows;
    auto withNaN = priceWalk(rng, n);
    withNaN[100] = kNaN;
    windows.push_back(withNaN);
    auto withInfinity = priceWalk(rng, n);
    withInfinity[0] = kInf;
    windows.push_back(withInfinity);
    for (const auto& window : windows) {
        std::vector<double> slopes(n);
        std::vector<double> pointMedians(n);
        double slope = 12345.0;
        EXPECT_FALSE(kelvara::largeWindowRepeatedMedian(
            window.data(), static_cast<std::int32_t>(n), slopes.data(),
            pointMedians.data(), kCountingHeap, &slope));
        EXPECT_EQ(slope, 12345.0);
    }
}

// Through the estimator: a window large enough for the path, with its block
// given and with it refused, gives the same bits as without any heap.
TEST(LargeWindowPath, RefusedBlockGivesTheSameResult) {
    std::mt19937_64 rng(77);
    for (std::size_t n : {3001U, 4000U}) {
        auto window = priceWalk(rng, n);
        std::vector<double> slopes(n);
        std::vector<double> pointMedians(n);
        const auto count = static_cast<std::int32_t>(n);
        const double withoutHeap = kelvara::repeatedMedianSlope(
            window.data(), count, slopes.data(), pointMedians.data());
        CountingHeap::reset(false);
        const double withBlock = kelvara::repeatedMedianSlope(
            window.data(), count, slopes.data(), pointMedians.data(), kCountingHeap);
        EXPECT_EQ(CountingHeap::allocations, 1);
        EXPECT_EQ(CountingHeap::outstanding, 0);
        CountingHeap::reset(true);
        const double refused = kelvara::repeatedMedianSlope(
            window.data(), count, slopes.data(), pointMedians.data(), kCountingHeap);
        EXPECT_EQ(CountingHeap::allocations, 1);
        EXPECT_TRUE(sameResult(withBlock, withoutHeap)) << "n = " << n;
        EXPECT_TRUE(sameResult(refused, withoutHeap)) << "n = " << n;
        EXPECT_NE(refused, 0.0);
    }
}

}  // namespace
