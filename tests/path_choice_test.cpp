// Which path settles typical windows: a path that quietly stops being taken
// (a window class that starts falling through to a slower one) fails here,
// and each result still has the reference's bits.

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <random>
#include <vector>

#include "boundary/platform_heap.h"
#include "estimation/kernels/kernel_choice.h"
#include "estimation/repeated_median.h"
#include "reference/estimators.h"
#include "test_support.h"
#include "window_kinds.h"

namespace {

using kelvara::EstimatorPath;
using namespace kelvara_test;

const char* nameOf(EstimatorPath path) {
    switch (path) {
        case EstimatorPath::kShortWindow: return "short window";
        case EstimatorPath::kConstant: return "constant";
        case EstimatorPath::kLargeWindow: return "large window";
        case EstimatorPath::kLanes: return "lanes";
        case EstimatorPath::kSingleLanes: return "single lanes";
        case EstimatorPath::kBracket: return "bracket";
        case EstimatorPath::kEveryPoint: return "every point";
        case EstimatorPath::kExtremeProxies: return "extreme proxies";
    }
    return "?";
}

std::vector<double> hugeWalk(std::mt19937_64& rng, std::size_t n) {
    auto window = window_kinds::centsWalk(rng, n);
    window[n / 2] = 0x1p1022;
    return window;
}

struct PathCase {
    const char* kind;
    WindowGenerator generate;
    std::size_t n;
    EstimatorPath path;
};

TEST(PathChoice, TypicalWindowsTakeTheirPath) {
    namespace k = window_kinds;
    // Where the single-lane path starts and ends depends on the kernel set.
    const auto firstSingle = static_cast<std::size_t>(kelvara::singleLaneMinPoints());
    const auto lastSingle = static_cast<std::size_t>(kelvara::singleLaneMaxPoints());
    const PathCase cases[] = {
        {"constant", k::constant, 100, EstimatorPath::kConstant},
        {"constant", k::constant, 5000, EstimatorPath::kConstant},
        {"walk", k::centsWalk, 2, EstimatorPath::kShortWindow},
        {"walk", k::centsWalk, 8, EstimatorPath::kShortWindow},
        {"constant", k::constant, 8, EstimatorPath::kShortWindow},
        {"walk + NaN", k::walkWithNaN, 8, EstimatorPath::kShortWindow},
        {"walk + inf", k::walkWithInfinity, 5, EstimatorPath::kShortWindow},
        {"huge sample", hugeWalk, 8, EstimatorPath::kExtremeProxies},
        {"walk", k::centsWalk, 9, EstimatorPath::kLanes},
        {"walk", k::centsWalk, 36, EstimatorPath::kLanes},
        {"walk", k::centsWalk, firstSingle - 1, EstimatorPath::kLanes},
        {"walk", k::centsWalk, firstSingle, EstimatorPath::kSingleLanes},
        {"walk", k::centsWalk, firstSingle + 11, EstimatorPath::kSingleLanes},
        {"walk", k::centsWalk, 64, EstimatorPath::kSingleLanes},
        {"returns", k::returnsAroundZero, 64, EstimatorPath::kSingleLanes},
        {"line + gauss", k::lineWithGaussianNoise, 64, EstimatorPath::kSingleLanes},
        {"binade walk", k::binadeCrossingWalk, 64, EstimatorPath::kSingleLanes},
        {"mixed magnitudes", k::mixedMagnitudes, 64, EstimatorPath::kLanes},
        {"walk + inf", k::walkWithInfinity, 40, EstimatorPath::kLanes},
        {"three levels", k::threePriceLevels, 64, EstimatorPath::kLanes},
        {"flat cents", k::flatCents, 64, EstimatorPath::kLanes},
        {"flat stretches", k::flatStretches, 64, EstimatorPath::kLanes},
        {"walk", k::centsWalk, 65, EstimatorPath::kSingleLanes},
        {"walk", k::centsWalk, 96, EstimatorPath::kSingleLanes},
        {"walk + inf", k::walkWithInfinity, 96, EstimatorPath::kLanes},
        {"walk", k::centsWalk, 100, EstimatorPath::kSingleLanes},
        {"flat cents", k::flatCents, 97, EstimatorPath::kSingleLanes},
        {"flat stretches", k::flatStretches, 100, EstimatorPath::kSingleLanes},
        {"walk + inf", k::walkWithInfinity, 100, EstimatorPath::kBracket},
        {"mixed magnitudes", k::mixedMagnitudes, 100, EstimatorPath::kBracket},
        {"walk", k::centsWalk, lastSingle, EstimatorPath::kSingleLanes},
        {"walk", k::centsWalk, lastSingle + 1, EstimatorPath::kBracket},
        {"walk", k::centsWalk, 400, EstimatorPath::kBracket},
        {"returns", k::returnsAroundZero, 300, EstimatorPath::kBracket},
        {"walk + inf", k::walkWithInfinity, 1500, EstimatorPath::kExtremeProxies},
        {"walk", k::centsWalk, 449, EstimatorPath::kBracket},
        {"walk", k::centsWalk, 450, EstimatorPath::kLargeWindow},
        {"walk", k::centsWalk, 700, EstimatorPath::kLargeWindow},
        {"walk", k::centsWalk, 1200, EstimatorPath::kLargeWindow},
        {"returns", k::returnsAroundZero, 1200, EstimatorPath::kLargeWindow},
        {"binade walk", k::binadeCrossingWalk, 1200, EstimatorPath::kLargeWindow},
        {"mixed magnitudes", k::mixedMagnitudes, 1200, EstimatorPath::kLargeWindow},
        {"three levels", k::threePriceLevels, 1200, EstimatorPath::kLargeWindow},
        {"two levels", k::twoLevels, 1200, EstimatorPath::kLargeWindow},
        {"flat cents", k::flatCents, 1200, EstimatorPath::kLargeWindow},
        {"flat stretches", k::flatStretches, 1200, EstimatorPath::kLargeWindow},
        {"line + gauss", k::lineWithGaussianNoise, 1200, EstimatorPath::kLargeWindow},
        {"walk + NaN", k::walkWithNaN, 40, EstimatorPath::kEveryPoint},
        {"walk + NaN", k::walkWithNaN, 1200, EstimatorPath::kEveryPoint},
        {"huge sample", hugeWalk, 40, EstimatorPath::kExtremeProxies},
        {"huge sample", hugeWalk, 300, EstimatorPath::kExtremeProxies},
        {"huge sample", hugeWalk, 1200, EstimatorPath::kExtremeProxies},
    };
    for (const auto& c : cases) {
        std::mt19937_64 rng(c.n * 7 + 1);
        auto window = c.generate(rng, c.n);
        std::vector<double> slopes(c.n);
        std::vector<double> pointMedians(c.n);
        const kelvara::PathResult got = kelvara::repeatedMedianSlopeAndPath(
            window.data(), static_cast<std::int32_t>(c.n), slopes.data(), pointMedians.data(),
            kelvara::platformHeap());
        EXPECT_STREQ(nameOf(got.path), nameOf(c.path)) << c.kind << ", n = " << c.n;
        const double expected = estimate<ReferenceEstimator>(window);
        EXPECT_TRUE(sameSlope(got.slope, expected))
            << c.kind << ", n = " << c.n << ": " << describe(got.slope) << ", reference "
            << describe(expected);
    }
}

// Windows whose result is a zero: the bracket gives up on them, and from a
// few hundred points the large-window path takes them, as it takes those
// of its own size.
TEST(PathChoice, ZeroResultsOfTiedPricesTakeTheLargeWindowPath) {
    namespace k = window_kinds;
    for (std::size_t n : {300U, 1000U}) {
        for (WindowGenerator generate : {k::threePriceLevels, k::flatCents}) {
            std::mt19937_64 rng(n);
            std::vector<double> window;
            double expected = 1.0;
            for (int attempt = 0; attempt < 50 && expected != 0.0; ++attempt) {
                window = generate(rng, n);
                expected = estimate<ReferenceEstimator>(window);
            }
            ASSERT_EQ(expected, 0.0) << "no zero result found, n = " << n;
            std::vector<double> slopes(n);
            std::vector<double> pointMedians(n);
            const kelvara::PathResult got = kelvara::repeatedMedianSlopeAndPath(
                window.data(), static_cast<std::int32_t>(n), slopes.data(), pointMedians.data(),
                kelvara::platformHeap());
            EXPECT_STREQ(nameOf(got.path), nameOf(EstimatorPath::kLargeWindow)) << "n = " << n;
            EXPECT_TRUE(sameSlope(got.slope, expected))
                << "n = " << n << ": " << describe(got.slope) << ", reference " << describe(expected);
        }
    }
}

// Windows of a cents walk whose result is near zero, mostly a zero of
// either sign from tied prices: the single-lane path finds every point's
// median from its middle quotients and follows the sort, where it used to
// hand them to the lanes or, beyond them, to every point's exact median.
TEST(PathChoice, NearZeroResultsOfAWalkStayOnTheSingleLanePath) {
    const auto firstSingle = static_cast<std::size_t>(kelvara::singleLaneMinPoints());
    for (std::size_t n : {firstSingle, firstSingle + 11, std::size_t{65}, std::size_t{97},
                          std::size_t{100}}) {
        std::mt19937_64 rng(n + 5);
        const std::vector<double> series = window_kinds::centsWalk(rng, n + 3000);
        int zeros[2] = {0, 0};  // +0.0, -0.0 on the single-lane path
        std::vector<double> slopes(n);
        std::vector<double> pointMedians(n);
        for (std::size_t start = 0; start + n <= series.size(); ++start) {
            std::vector<double> window(series.begin() + static_cast<std::ptrdiff_t>(start),
                                             series.begin() +
                                                 static_cast<std::ptrdiff_t>(start + n));
            const kelvara::PathResult got = kelvara::repeatedMedianSlopeAndPath(
                window.data(), static_cast<std::int32_t>(n), slopes.data(),
                pointMedians.data(), kelvara::platformHeap());
            if (std::fabs(got.slope) > 1e-3) continue;
            const double expected = estimate<ReferenceEstimator>(window);
            ASSERT_TRUE(sameSlope(got.slope, expected))
                << "n = " << n << ", start " << start << ": " << describe(got.slope)
                << ", reference " << describe(expected);
            if (got.slope == 0.0 && got.path == EstimatorPath::kSingleLanes) {
                ++zeros[std::signbit(got.slope) ? 1 : 0];
            }
        }
        EXPECT_GT(zeros[0], 0) << "no +0.0 on the single-lane path, n = " << n;
        EXPECT_GT(zeros[1], 0) << "no -0.0 on the single-lane path, n = " << n;
    }
}

}  // namespace
