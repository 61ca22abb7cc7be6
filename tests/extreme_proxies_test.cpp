// Windows with a few extreme samples (infinities, the largest doubles,
// powers of two from 2^1021) among ordinary ones: the estimator, which
// settles most of them with proxies in the extremes' places, against the
// plain reference, on every kernel set; and the caller's copy of the
// window holds its samples again afterwards.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "boundary/platform_heap.h"
#include "estimation/repeated_median.h"
#include "reference/estimators.h"
#include "test_support.h"
#include "window_kinds.h"

namespace {

using namespace kelvara_test;
using kelvara::EstimatorPath;

constexpr double kMax = std::numeric_limits<double>::max();

// Ordinary samples the extremes are placed among.
struct Ordinary {
    const char* name;
    WindowGenerator generate;
    bool mostlyProxied;  // few zero results, proxies that fit
};

std::vector<double> smallReturns(std::mt19937_64& rng, std::size_t n) {
    return window_kinds::returnsAroundZero(rng, n);
}

// Ordinary samples so large that no proxy fits below the large-window
// path's limit: the other paths must take these windows.
std::vector<double> nearlyExtreme(std::mt19937_64& rng, std::size_t n) {
    auto window = window_kinds::centsWalk(rng, n);
    for (auto& v : window) v *= 0x1p1000;
    return window;
}

const Ordinary kOrdinary[] = {
    {"cents walk", window_kinds::centsWalk, true},
    {"returns", smallReturns, true},
    {"flat cents", window_kinds::flatCents, false},
    {"three levels", window_kinds::threePriceLevels, false},
    {"nearly extreme", nearlyExtreme, false},
};

// Where and which extremes go: how many, of what values, at which
// positions (random, adjacent, around the middle, at the ends).
enum class Placement { kRandom, kAdjacent, kMiddle, kEnds };

struct ExtremeSet {
    const char* name;
    std::vector<double> values;  // cycled through
    std::size_t count;
    Placement placement;
    bool leftToFastPaths;  // a single infinity: the fast paths take it below 256 points
};

const ExtremeSet kExtremeSets[] = {
    {"one DBL_MAX", {kMax}, 1, Placement::kRandom, false},
    {"one -DBL_MAX in the middle", {-kMax}, 1, Placement::kMiddle, false},
    {"three DBL_MAX", {kMax}, 3, Placement::kRandom, false},
    {"three adjacent DBL_MAX", {kMax}, 3, Placement::kAdjacent, false},
    {"DBL_MAX at both ends", {kMax, -kMax}, 2, Placement::kEnds, false},
    {"one +inf in the middle", {kInf}, 1, Placement::kMiddle, true},
    {"+inf, -inf, +inf", {kInf, -kInf}, 3, Placement::kRandom, false},
    {"two adjacent +inf", {kInf}, 2, Placement::kAdjacent, false},
    {"2^1021 and -2^1021", {0x1p1021, -0x1p1021}, 2, Placement::kRandom, false},
    {"eight mixed", {kMax, kInf, -0x1p1021, -kMax}, 8, Placement::kRandom, false},
    {"thirty empty values", {kMax}, 30, Placement::kRandom, false},
    {"thirty-three empty values, one too many", {kMax}, 33, Placement::kAdjacent, false},
};

std::vector<std::size_t> positionsFor(const ExtremeSet& set, std::size_t n,
                                      std::mt19937_64& rng) {
    std::vector<std::size_t> positions;
    for (std::size_t k = 0; k < set.count; ++k) {
        switch (set.placement) {
            case Placement::kRandom: positions.push_back(window_kinds::randomIndex(rng, n)); break;
            case Placement::kAdjacent: positions.push_back((n / 3 + k) % n); break;
            case Placement::kMiddle: positions.push_back((n / 2 + k) % n); break;
            case Placement::kEnds: positions.push_back(k % 2 == 0 ? k / 2 : n - 1 - k / 2); break;
        }
    }
    return positions;
}

TEST(ExtremeProxies, MatchTheReferenceAndLeaveTheWindowAsItWas) {
    std::size_t proxied = 0;
    std::size_t windows = 0;
    for (std::size_t n : {8U, 9U, 12U, 16U, 17U, 24U, 40U, 64U, 101U, 128U, 257U, 500U, 1200U}) {
        for (const auto& ordinary : kOrdinary) {
            for (const auto& set : kExtremeSets) {
                if (set.count * 2 >= n) continue;
                const int seeds = n <= 128 ? 4 : 1;
                for (int seed = 0; seed < seeds; ++seed) {
                    std::mt19937_64 rng(n * 131 + static_cast<std::size_t>(seed));
                    auto window = ordinary.generate(rng, n);
                    const auto positions = positionsFor(set, n, rng);
                    for (std::size_t k = 0; k < positions.size(); ++k) {
                        window[positions[k]] = set.values[k % set.values.size()];
                    }
                    std::vector<double> copy = window;
                    std::vector<double> slopes(n);
                    std::vector<double> pointMedians(n);
                    const kelvara::PathResult got = kelvara::repeatedMedianSlopeAndPath(
                        copy.data(), static_cast<std::int32_t>(n), slopes.data(),
                        pointMedians.data(), kelvara::platformHeap());
                    ASSERT_TRUE(sameBits(copy, window))
                        << ordinary.name << ", " << set.name << ", n = " << n;
                    const double expected = estimate<ReferenceEstimator>(window);
                    ASSERT_TRUE(sameSlope(got.slope, expected))
                        << ordinary.name << ", " << set.name << ", n = " << n << ", seed "
                        << seed << ": library " << describe(got.slope) << ", reference "
                        << describe(expected);
                    if (ordinary.mostlyProxied && !set.leftToFastPaths) {
                        proxied += got.path == EstimatorPath::kExtremeProxies ? 1U : 0U;
                        ++windows;
                    }
                }
            }
        }
    }
    // Walks and returns mostly take the proxies (89% here); not where an
    // extreme in the very middle of a large window leaves its median among
    // the others', nor where equal infinities give an infinite point a NaN
    // median. Nearly extreme samples and flat ones (zero results) are not
    // counted: they are left to the other paths by design.
    EXPECT_GT(proxied, windows * 4 / 5) << proxied << " of " << windows;
}

}  // namespace
