// The library's estimator against the plain reference on many generated
// windows: the same bits for every input (any NaN for NaN).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <cstring>

#include "estimation/paths/large_window.h"
#include "reference/estimators.h"
#include "test_support.h"
#include "window_kinds.h"

namespace {

using namespace kelvara_test;
using window_kinds::randomIndex;

double uniform(std::mt19937_64& rng, double low, double high) {
    return std::uniform_real_distribution<double>(low, high)(rng);
}

// Prices rounded to cents: many tied slopes, zero slopes in flat stretches.
std::vector<double> centsWalk(std::mt19937_64& rng, std::size_t n) {
    return window_kinds::centsWalkFrom(rng, n, 10000, 10);
}

std::vector<double> fewLevels(std::mt19937_64& rng, std::size_t n) {
    const double levels[] = {-1.5, -0.0, 0.0, 2.0, 2.0, 7.25};
    std::vector<double> window(n);
    for (auto& v : window) v = levels[randomIndex(rng, std::size(levels))];
    return window;
}

std::vector<double> constantStretches(std::mt19937_64& rng, std::size_t n) {
    std::vector<double> window(n);
    double level = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        if (rng() % 9 == 0) level = std::round(uniform(rng, -50, 50));
        window[i] = level;
    }
    return window;
}

// Exact lines with a few gross outliers.
std::vector<double> lineWithOutliers(std::mt19937_64& rng, std::size_t n) {
    const double slope = static_cast<double>(static_cast<int>(rng() % 11) - 5);
    std::vector<double> window(n);
    for (std::size_t p = 0; p < n; ++p) {
        window[p] = 500.0 - slope * static_cast<double>(p);
    }
    for (std::size_t k = 0; k < 1 + n / 10; ++k) {
        window[randomIndex(rng, n)] = uniform(rng, -1e6, 1e6);
    }
    return window;
}

// A line whose slope is no double fraction of its steps, so its
// differences round, with outliers: many slopes equal the line's rounded
// slope, the band around it holds most pairs, and the large-window path
// has to give way.
std::vector<double> roundedLineWithOutliers(std::mt19937_64& rng, std::size_t n) {
    std::vector<double> window(n);
    for (std::size_t p = 0; p < n; ++p) window[p] = 3.7 - 0.1 * static_cast<double>(p);
    for (std::size_t k = 0; k < 1 + n / 20; ++k) {
        window[randomIndex(rng, n)] = static_cast<double>(rng() % 1000) / 7.0;
    }
    return window;
}

std::vector<double> wideMagnitudes(std::mt19937_64& rng, std::size_t n) {
    std::vector<double> window(n);
    for (auto& v : window) {
        const int exponent = static_cast<int>(rng() % 2099) - 1074;
        v = std::ldexp(uniform(rng, -1, 1), exponent);
    }
    return window;
}

std::vector<double> hugeValues(std::mt19937_64& rng, std::size_t n) {
    std::vector<double> window(n);
    for (auto& v : window) v = std::ldexp(uniform(rng, -1, 1), 1000 + static_cast<int>(rng() % 25));
    return window;
}

std::vector<double> tinyValues(std::mt19937_64& rng, std::size_t n) {
    std::vector<double> window(n);
    for (auto& v : window) v = std::ldexp(uniform(rng, -1, 1), -1074 + static_cast<int>(rng() % 60));
    return window;
}

// A random walk with a few special values sprinkled in.
std::vector<double> withSpecials(std::mt19937_64& rng, std::size_t n) {
    const double specials[] = {kNaN, kInf, -kInf, 0.0, -0.0, kMax, -kMax};
    auto window = centsWalk(rng, n);
    const std::size_t count = 1 + randomIndex(rng, 3);
    for (std::size_t k = 0; k < count; ++k) {
        window[randomIndex(rng, n)] = specials[randomIndex(rng, std::size(specials))];
    }
    return window;
}

// Windows for the large-window path: finite samples of moderate size,
// their differences exact or rounded.

// Prices near 1000 moving by up to 20 cents a step.
std::vector<double> narrowPriceWalk(std::mt19937_64& rng, std::size_t n) {
    return window_kinds::centsWalkFrom(rng, n, 100000, 20);
}

// Small integer steps: many tied slopes.
std::vector<double> integerWalk(std::mt19937_64& rng, std::size_t n) {
    std::vector<double> window(n);
    long level = 0;
    for (auto& v : window) {
        level += static_cast<long>(rng() % 7) - 3;
        v = static_cast<double>(level);
    }
    return window;
}

// Prices that stay flat for stretches and then jump a few cents.
std::vector<double> flatPriceStretches(std::mt19937_64& rng, std::size_t n) {
    std::vector<double> window(n);
    long cents = 250000;
    for (auto& v : window) {
        if (rng() % 40 == 0) cents += static_cast<long>(rng() % 31) - 12;
        v = static_cast<double>(cents) / 100.0;
    }
    return window;
}

// A line with noise, rounded to integers, and a few gross outliers.
std::vector<double> noisyIntegerLine(std::mt19937_64& rng, std::size_t n) {
    std::vector<double> window(n);
    const double slope = uniform(rng, -4, 4);
    for (std::size_t p = 0; p < n; ++p) {
        window[p] = std::round(1e5 - slope * static_cast<double>(p) + uniform(rng, -300, 300));
    }
    for (std::size_t k = 0; k < 1 + n / 50; ++k) {
        window[randomIndex(rng, n)] = std::round(uniform(rng, -1e7, 1e7));
    }
    return window;
}

// An exact integer line with integer outliers: most point medians are the
// line's slope exactly, a tie the search has to resolve.
std::vector<double> integerLineWithOutliers(std::mt19937_64& rng, std::size_t n) {
    const double slope = static_cast<double>(static_cast<int>(rng() % 9) - 4);
    std::vector<double> window(n);
    for (std::size_t p = 0; p < n; ++p) window[p] = 1e6 - slope * static_cast<double>(p);
    for (std::size_t k = 0; k < 1 + n / 40; ++k) {
        window[randomIndex(rng, n)] = std::round(uniform(rng, -1e8, 1e8));
    }
    return window;
}

// Uniform noise in [1, 2): one binade, so every difference is exact.
std::vector<double> uniformNoise(std::mt19937_64& rng, std::size_t n) {
    std::vector<double> window(n);
    for (auto& v : window) v = uniform(rng, 1, 2);
    return window;
}

const WindowKind kComparableFamilies[] = {
    {"returns around zero", window_kinds::returnsAroundZero},
    {"binade-crossing walk", window_kinds::binadeCrossingWalk},
    {"three price levels", window_kinds::threePriceLevels},
    {"flat cents", window_kinds::flatCents},
    {"mixed magnitudes", window_kinds::mixedMagnitudes},
    {"narrow price walk", narrowPriceWalk},
    {"integer walk", integerWalk},
    {"flat price stretches", flatPriceStretches},
    {"noisy integer line", noisyIntegerLine},
    {"exact integer line with outliers", integerLineWithOutliers},
    {"uniform noise in [1, 2)", uniformNoise},
};

// The long run (-DKELVARA_LONG_TESTS=ON) tries many more windows.
#if defined(KELVARA_LONG_TESTS)
constexpr std::uint64_t kSeedsPerFamily = 3000;
constexpr std::size_t kLargeWindows[] = {2047, 2048, 3001, 4096, 5003};
constexpr std::size_t kComparableLargeWindows[] = {3000, 4097, 6001, 10007, 20000};
#else
constexpr std::uint64_t kSeedsPerFamily = 150;
constexpr std::size_t kLargeWindows[] = {2047, 2048, 3001};
constexpr std::size_t kComparableLargeWindows[] = {3000, 4097};
#endif

const WindowKind kFamilies[] = {
    {"cents walk", centsWalk},
    {"few levels with signed zeros", fewLevels},
    {"constant stretches", constantStretches},
    {"line with outliers", lineWithOutliers},
    {"rounded line with outliers", roundedLineWithOutliers},
    {"wide magnitudes", wideMagnitudes},
    {"huge values", hugeValues},
    {"tiny values", tinyValues},
    {"NaN, infinities and extremes", withSpecials},
};

void expectSameAsReference(const std::vector<double>& window,
                           const char* family, std::uint64_t seed) {
    const double expected = estimate<ReferenceEstimator>(window);
    const double got = estimate<LibraryEstimator>(window);
    ASSERT_TRUE(sameSlope(got, expected))
        << family << ", n = " << window.size() << ", seed " << seed
        << ": library " << describe(got) << ", reference " << describe(expected);
}

double fromBits(std::uint64_t bits) {
    double value = 0.0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Windows whose result is a NaN, on every path's sizes, with NaN of either
// sign and with payloads, signalling ones, and NaN slopes from equal
// infinities: the result has the one NaN's bits, whichever NaN the
// arithmetic carried to the middle.
TEST(Differential, EveryNaNResultIsTheOneNaN) {
    const std::uint64_t nanBits[] = {0x7FF8000000000000u, 0xFFF8000000000000u,
                                     0x7FF80000DEADBEEFu, 0xFFF0000000000001u,
                                     0x7FF0000000000001u};
    std::size_t nanResults = 0;
    for (std::size_t n : {2U, 3U, 5U, 8U, 9U, 20U, 40U, 64U, 100U, 129U, 300U, 600U}) {
        std::mt19937_64 rng(n);
        for (const std::uint64_t bits : nanBits) {
            // Mostly the given NaN, or mostly equal infinities, among prices.
            for (const double filler : {fromBits(bits), kInf, -kInf}) {
                auto window = centsWalk(rng, n);
                for (std::size_t i = 0; i < n; ++i) {
                    if (rng() % 4 != 0) window[i] = filler;
                }
                window[randomIndex(rng, n)] = fromBits(bits);
                const double expected = estimate<ReferenceEstimator>(window);
                const double got = estimate<LibraryEstimator>(window);
                nanResults += std::isnan(expected) ? 1U : 0U;
                ASSERT_TRUE(sameSlope(got, expected))
                    << "n = " << n << std::hex << ", NaN bits " << bits << ": library bits "
                    << bitsOf(got) << ", reference " << describe(expected);
            }
        }
    }
    EXPECT_GT(nanResults, 100U);
}

std::size_t windowSize(std::mt19937_64& rng, std::size_t largest) {
    // Mostly small and medium windows, where the branches are densest.
    const std::size_t bands[] = {12, 64, 300, largest};
    const std::size_t band = bands[randomIndex(rng, std::size(bands))];
    return 2 + randomIndex(rng, band - 1);
}

TEST(Differential, MatchesTheReferenceOnGeneratedWindows) {
    for (const auto& family : kFamilies) {
        for (std::uint64_t seed = 1; seed <= kSeedsPerFamily; ++seed) {
            std::mt19937_64 rng(seed * 7919);
            const auto window = family.generate(rng, windowSize(rng, 900));
            expectSameAsReference(window, family.name, seed);
        }
    }
}

TEST(Differential, MatchesTheReferenceOnLargeWindows) {
    for (std::size_t n : kLargeWindows) {
        for (const auto& family : kFamilies) {
            std::mt19937_64 rng(n);
            expectSameAsReference(family.generate(rng, n), family.name, n);
        }
    }
}

// The kinds of windows hosts pass, at every size through the small-window
// and bracketed paths and at a few thousand points.
#if defined(KELVARA_LONG_TESTS)
constexpr std::uint64_t kSeedsPerHostKind = 20;
#else
constexpr std::uint64_t kSeedsPerHostKind = 1;
#endif

TEST(Differential, MatchesTheReferenceOnHostWindowKindsAtEverySize) {
    for (const auto& kind : hostWindowKinds()) {
        for (std::size_t n = 2; n <= 300; ++n) {
            for (std::uint64_t seed = 1; seed <= kSeedsPerHostKind; ++seed) {
                std::mt19937_64 rng(n * 977 + seed);
                expectSameAsReference(kind.generate(rng, n), kind.name, seed);
            }
        }
    }
}

TEST(Differential, MatchesTheReferenceOnLargeHostWindows) {
    for (const auto& kind : hostWindowKinds()) {
        for (std::size_t n : {1500u, 2900u}) {
            std::mt19937_64 rng(n);
            expectSameAsReference(kind.generate(rng, n), kind.name, n);
        }
    }
}

// Every small window over a few levels: signed zeros, whose signs the short
// sorts' order decides, and NaN and infinities, which the short sorts move
// past the other values as the library's sort does. The larger sizes take
// the first levels only.
TEST(Differential, MatchesTheReferenceOnEverySmallWindowOfFewLevels) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    const std::vector<double> levelSets[] = {
        {-1.0, -0.0, 0.0, 1.0},
        {nan, -0.0, 1.0, infinity, -infinity},
    };
    for (const auto& levels : levelSets) {
        for (std::size_t n = 2; n <= 8; ++n) {
            const std::size_t levelCount =
                std::min(levels.size(), n <= 6 ? std::size_t{5} : n == 7 ? 4 : 3);
            std::size_t windows = 1;
            for (std::size_t i = 0; i < n; ++i) windows *= levelCount;
            for (std::size_t code = 0; code < windows; ++code) {
                std::vector<double> window(n);
                for (std::size_t i = 0, rest = code; i < n; ++i, rest /= levelCount) {
                    window[i] = levels[rest % levelCount];
                }
                expectSameAsReference(window, "few levels", code);
            }
        }
    }
}

// Windows of finite moderate samples, large enough for the large-window
// path: the estimator gives the reference's bits, and so does the path
// itself, which takes every such window, zero results included.
TEST(Differential, MatchesTheReferenceOnLargeComparableWindows) {
    for (std::size_t n : kComparableLargeWindows) {
        for (const auto& family : kComparableFamilies) {
            std::mt19937_64 rng(n * 13);
            const auto window = family.generate(rng, n);
            const double expected = estimate<ReferenceEstimator>(window);
            const double got = estimate<LibraryEstimator>(window);
            ASSERT_TRUE(sameSlope(got, expected))
                << family.name << ", n = " << n << ": library " << describe(got)
                << ", reference " << describe(expected);
            std::vector<double> slopes(n);
            std::vector<double> pointMedians(n);
            double slope = 0.0;
            const bool taken = kelvara::largeWindowRepeatedMedian(
                window.data(), static_cast<std::int32_t>(n), slopes.data(),
                pointMedians.data(), kelvara::platformHeap(), &slope);
            EXPECT_TRUE(taken) << family.name << ", n = " << n;
            if (taken) {
                EXPECT_TRUE(sameSlope(slope, expected)) << family.name << ", n = " << n;
            }
        }
    }
}

// Interleaved lines: every period-th point, from phase on, follows one
// trend, the others another one far off. An evenly spaced subsample whose
// stride is a multiple of the period sees one line only, so the brackets
// it suggests miss the final median, on either side depending on which
// line it sees, and the library has to find it further out.
std::vector<double> interleavedLines(std::mt19937_64& rng, std::size_t n, std::size_t period,
                                     std::size_t phase, double ownTrend, double otherTrend) {
    std::normal_distribution<double> cents(0.0, 3.0);
    std::vector<double> window(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double trend = i % period == phase ? ownTrend : otherTrend;
        const double price = 100.0 + trend * static_cast<double>(i) + 0.01 * cents(rng);
        window[i] = std::round(price * 100.0) / 100.0;
    }
    return window;
}

TEST(Differential, MatchesTheReferenceWhereTheSubsampleMisleads) {
    struct Lines {
        std::size_t period;
        double ownTrend;
        double otherTrend;
    };
    const Lines kinds[] = {{2, 0.02, 0.2}, {2, 0.2, 0.02}, {3, -0.1, 0.1}, {4, 0.1, -0.1}};
    for (const Lines& lines : kinds) {
        for (std::size_t n = 97; n <= 260; ++n) {
            for (std::size_t phase = 0; phase < lines.period; ++phase) {
                std::mt19937_64 rng(n * 5 + phase);
                expectSameAsReference(interleavedLines(rng, n, lines.period, phase,
                                                       lines.ownTrend, lines.otherTrend),
                                      "interleaved lines", n * 10 + phase);
            }
        }
    }
}

// Windows whose point medians lie closer together than float quotients
// tell apart, or at the ends of the range single precision takes: many or
// all points are left to exact slopes, and the bracket from the float
// middles must still hold the final median or give up.
std::vector<double> lineBelowFloatResolution(std::mt19937_64& rng, std::size_t n) {
    std::vector<double> window(n);
    for (std::size_t i = 0; i < n; ++i) {
        window[i] = 1000.0 + 0.001 * static_cast<double>(i) +
                    std::ldexp(static_cast<double>(randomIndex(rng, 2001)) - 1000.0, -40);
    }
    return window;
}

std::vector<double> slopesUlpsApart(std::mt19937_64& rng, std::size_t n) {
    std::vector<double> window(n);
    const double step = 0.1 + 0.01 * static_cast<double>(randomIndex(rng, 10));
    for (std::size_t i = 0; i < n; ++i) window[i] = static_cast<double>(i) * step;
    return window;
}

std::vector<double> walkFarFromZero(std::mt19937_64& rng, std::size_t n) {
    std::vector<double> window = window_kinds::centsWalk(rng, n);
    for (double& v : window) v += 1e6;
    return window;
}

std::vector<double> tinyTrendOnLevels(std::mt19937_64& rng, std::size_t n) {
    std::vector<double> window(n);
    for (std::size_t i = 0; i < n; ++i) {
        window[i] = 100.0 + 1e-9 * static_cast<double>(i) +
                    0.01 * static_cast<double>(randomIndex(rng, 3));
    }
    return window;
}

std::vector<double> scaledWalk(std::mt19937_64& rng, std::size_t n, int exponent) {
    std::vector<double> window = window_kinds::centsWalk(rng, n);
    const double first = window[0];
    for (double& v : window) v = std::ldexp(v - first, exponent);
    return window;
}

TEST(Differential, MatchesTheReferenceWhereFloatQuotientsBlur) {
    const WindowKind blurred[] = {
        {"line below float resolution", lineBelowFloatResolution},
        {"slopes ulps apart", slopesUlpsApart},
        {"walk far from zero", walkFarFromZero},
        {"tiny trend on levels", tinyTrendOnLevels},
        {"walk near 2^100", [](std::mt19937_64& rng, std::size_t n) {
             return scaledWalk(rng, n, 95);
         }},
        {"walk past 2^100", [](std::mt19937_64& rng, std::size_t n) {
             return scaledWalk(rng, n, 101);
         }},
        {"walk of subnormal floats", [](std::mt19937_64& rng, std::size_t n) {
             return scaledWalk(rng, n, -140);
         }},
    };
    for (const auto& family : blurred) {
        for (std::size_t n = 20; n <= 110; ++n) {
            for (std::uint64_t seed = 1; seed <= 2; ++seed) {
                std::mt19937_64 rng(n * 101 + seed);
                expectSameAsReference(family.generate(rng, n), family.name, seed);
            }
        }
    }
}

// Every size around the switch to the bracketed path and its sample sizes.
TEST(Differential, MatchesTheReferenceAtEverySmallSize) {
    for (std::size_t n = 2; n <= 130; ++n) {
        for (const auto& family : kFamilies) {
            std::mt19937_64 rng(n * 31);
            expectSameAsReference(family.generate(rng, n), family.name, n);
        }
    }
}

}  // namespace
