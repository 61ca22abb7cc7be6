#include "estimation/order_statistics/selection.h"
#include "estimation/kernels/slope_kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>

#include "estimation/kernels/kernel_choice.h"
#include "kernel_sets.h"
#include "test_support.h"

namespace {

using namespace kelvara_test;

// values[k] has the sorted value, nothing before it is larger, nothing
// after it smaller, and every value (zeros with their signs) is still there;
// selectNthAndNext leaves the same and returns the next sorted value,
// whether the rounds left that place sorted or not.
void expectSelected(const std::vector<double>& input, std::int32_t k) {
    auto values = input;
    kelvara::selectNth(values.data(), static_cast<std::int32_t>(values.size()), k);
    auto sorted = input;
    std::sort(sorted.begin(), sorted.end());
    const auto at = static_cast<std::size_t>(k);
    ASSERT_EQ(values[at], sorted[at]) << "n = " << input.size() << ", k = " << k;
    for (std::size_t i = 0; i < at; ++i) ASSERT_LE(values[i], values[at]);
    for (std::size_t i = at + 1; i < values.size(); ++i) {
        ASSERT_GE(values[i], values[at]);
    }
    ASSERT_EQ(sortedBits(values), sortedBits(input));
    if (at + 1 < values.size()) {
        EXPECT_EQ(kelvara::minimumOf(values.data() + at + 1,
                                     static_cast<std::int32_t>(values.size() - at - 1)),
                  sorted[at + 1]);
        auto withNext = input;
        const double next = kelvara::selectNthAndNext(
            withNext.data(), static_cast<std::int32_t>(withNext.size()), k);
        ASSERT_EQ(withNext[at], sorted[at]) << "n = " << input.size() << ", k = " << k;
        for (std::size_t i = 0; i < at; ++i) ASSERT_LE(withNext[i], withNext[at]);
        for (std::size_t i = at + 1; i < withNext.size(); ++i) {
            ASSERT_GE(withNext[i], withNext[at]);
        }
        ASSERT_EQ(sortedBits(withNext), sortedBits(input));
        EXPECT_EQ(next, sorted[at + 1]) << "n = " << input.size() << ", k = " << k;
    }
}

// Sorting networks finish every range of up to 32 values: by the 0-1
// principle, a network that sorts every array of zeros and ones sorts
// everything. Every pattern up to 16 values, a sample of them beyond.
void expectSortsZeroOnePattern(std::int32_t n, std::uint32_t pattern) {
    std::vector<double> values(static_cast<std::size_t>(n));
    for (std::int32_t i = 0; i < n; ++i) values[static_cast<std::size_t>(i)] = (pattern >> i) & 1u;
    const auto ones = static_cast<std::int32_t>(__builtin_popcount(pattern));
    kelvara::selectNth(values.data(), n, 0);
    ASSERT_TRUE(std::is_sorted(values.begin(), values.end()))
        << "n = " << n << ", pattern " << pattern;
    ASSERT_EQ(std::count(values.begin(), values.end(), 1.0), ones);
}

TEST(SelectNth, SortsEveryZeroOneArrayUpToThirtyTwo) {
    for (std::int32_t n = 1; n <= 16; ++n) {
        for (std::uint32_t pattern = 0; pattern < (1u << n); ++pattern) {
            expectSortsZeroOnePattern(n, pattern);
        }
    }
    std::mt19937 rng(11);
    for (std::int32_t n = 17; n <= 32; ++n) {
        for (int sample = 0; sample < 20000; ++sample) {
            const std::uint32_t pattern = static_cast<std::uint32_t>(rng()) &
                                          (n == 32 ? ~0u : (1u << n) - 1u);
            expectSortsZeroOnePattern(n, pattern);
        }
    }
}

// middleOfFew's values are a sort's middle ones and the input stays as it
// was. Its networks keep only what reaches the middle ranks; by the 0-1
// principle a network that finds them on every array of zeros and ones
// finds them on any input. Every pattern up to 16 values, a sample beyond,
// then values with ties, signed zeros and infinities.
void expectMiddleOfFew(const std::vector<double>& input) {
    const auto n = static_cast<std::int32_t>(input.size());
    auto values = input;
    const kelvara::MiddleValues middle = kelvara::middleOfFew(values.data(), n);
    auto sorted = input;
    std::sort(sorted.begin(), sorted.end());
    ASSERT_EQ(middle.lower, sorted[static_cast<std::size_t>((n - 1) / 2)]) << "n = " << n;
    ASSERT_EQ(middle.upper, sorted[static_cast<std::size_t>(n / 2)]) << "n = " << n;
    for (std::size_t i = 0; i < input.size(); ++i) {
        ASSERT_EQ(bitsOf(values[i]), bitsOf(input[i])) << "n = " << n;
    }
}

TEST(MiddleOfFew, FindsTheMiddleOfEveryZeroOneArray) {
    std::mt19937 rng(29);
    for (std::int32_t n = 1; n <= kelvara::kFewValuesMax; ++n) {
        const bool every = n <= 16;
        const std::uint32_t patterns = every ? 1u << n : 20000u;
        for (std::uint32_t p = 0; p < patterns; ++p) {
            const std::uint32_t pattern =
                every ? p : static_cast<std::uint32_t>(rng()) & (n == 32 ? ~0u : (1u << n) - 1u);
            std::vector<double> values(static_cast<std::size_t>(n));
            for (std::int32_t i = 0; i < n; ++i) {
                values[static_cast<std::size_t>(i)] = (pattern >> i) & 1u;
            }
            expectMiddleOfFew(values);
        }
    }
}

TEST(MiddleOfFew, FindsTheMiddleWithTiesSignedZerosAndInfinities) {
    std::mt19937_64 rng(31);
    for (std::size_t n = 1; n <= static_cast<std::size_t>(kelvara::kFewValuesMax); ++n) {
        for (int distinct : {1, 3, 1000}) {
            for (int sample = 0; sample < 50; ++sample) {
                std::vector<double> values(n);
                for (auto& v : values) {
                    const int k = static_cast<int>(rng() % static_cast<unsigned>(2 * distinct + 3)) -
                                  distinct - 1;
                    v = k == 0 ? (rng() % 2 ? 0.0 : -0.0) : k * 0.25;
                    if (k == distinct + 1) v = kInf;
                    if (k == -distinct - 1) v = -kInf;
                }
                expectMiddleOfFew(values);
            }
        }
    }
}

TEST(SelectNth, FindsEveryRankWithTiesAndSignedZeros) {
    std::mt19937_64 rng(3);
    for (std::size_t n = 1; n <= 120; ++n) {
        for (int distinct : {2, 5, 1000}) {
            std::vector<double> values(n);
            for (auto& v : values) {
                const int k = static_cast<int>(rng() % static_cast<unsigned>(2 * distinct + 1)) - distinct;
                v = k == 0 ? (rng() % 2 ? 0.0 : -0.0) : k * 0.5;
            }
            for (std::size_t k = 0; k < n; ++k) {
                expectSelected(values, static_cast<std::int32_t>(k));
            }
        }
    }
}

TEST(SelectNth, HandlesInfinitiesAndLargeAdversarialShapes) {
    expectSelected({kInf, -kInf, 1.0, kInf, 0.0, -kInf, -0.0, 2.0, kInf}, 4);
    for (std::size_t n : {1000u, 4097u}) {
        std::vector<double> ascending(n), equal(n, -0.0), organPipe(n);
        for (std::size_t i = 0; i < n; ++i) {
            ascending[i] = static_cast<double>(i);
            organPipe[i] = static_cast<double>(std::min(i, n - i));
        }
        // Interleaved low and high halves: pivots from the ends and the
        // middle split them badly.
        std::vector<double> killer(n);
        for (std::size_t i = 0; i < n; ++i) {
            killer[i] = static_cast<double>(i % 2 == 0 ? i / 2 : n / 2 + i);
        }
        for (const auto* values : {&ascending, &equal, &organPipe, &killer}) {
            for (std::size_t k : {std::size_t{0}, n / 2, n - 1}) {
                expectSelected(*values, static_cast<std::int32_t>(k));
            }
        }
    }
}

// Every kernel set this machine runs against the plain quotients and
// counts, for every point of every window up to 80 points: the ranges
// before and after the point take every length and alignment.
TEST(PointSlopesCountingKernels, MatchThePlainQuotients) {
    std::mt19937_64 rng(17);
    std::uniform_real_distribution<double> value(-1e3, 1e3);
    std::vector<double> window(80);
    for (auto& v : window) v = std::round(value(rng) * 100) / 100;
    window[5] = window[9];
    window[40] = -0.0;
    const kelvara::Bracket bracket{-3.25, 0.0};
    for (const kelvara::KernelSet* set : kernelSetsUnderTest()) {
        for (std::int32_t n = 1; n <= 80; ++n) {
            for (std::int32_t j = 0; j < n; ++j) {
                std::vector<double> slopes(80, kNaN);
                const kelvara::OutsideCounts counts = set->pointSlopesCounting(
                    window.data(), n, j, bracket, slopes.data());
                kelvara::OutsideCounts expected{0, 0};
                for (std::int32_t l = 0; l < n; ++l) {
                    if (l == j) continue;
                    const double slope = (window[static_cast<std::size_t>(l)] -
                                          window[static_cast<std::size_t>(j)]) /
                                         static_cast<double>(j - l);
                    const auto at = static_cast<std::size_t>(l < j ? l : l - 1);
                    ASSERT_TRUE(sameResult(slopes[at], slope))
                        << set->name << " n " << n << " j " << j << " l " << l;
                    expected.below += slope < bracket.low;
                    expected.above += slope > bracket.high;
                }
                ASSERT_EQ(counts.below, expected.below) << set->name << " n " << n;
                ASSERT_EQ(counts.above, expected.above) << set->name << " n " << n;
            }
        }
    }
}

// Windows for the window kernel: a walk of prices in cents, whose sums of
// doubles leave pairs equal up to rounding; the same walk far from zero,
// where floats without a shift would lose the cents; small continuous
// returns; a zigzag, whose neighbours' slopes are as large as its spread;
// and a walk with one spike, which leaves the pass to double precision.
std::vector<std::vector<double>> countingWindows() {
    std::mt19937_64 rng(23);
    std::uniform_int_distribution<int> cents(-300, 300);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::vector<double> walk(201);
    double price = 100.0;
    for (auto& v : walk) {
        price += cents(rng) / 100.0;
        v = price;
    }
    std::vector<double> far = walk;
    for (auto& v : far) v += 1e6;
    std::vector<double> returns(201);
    for (auto& v : returns) v = 1e-3 * unit(rng);
    std::vector<double> zigzag(201);
    for (std::size_t l = 0; l < zigzag.size(); ++l) {
        zigzag[l] = static_cast<double>(l % 2) + 1e-3 * unit(rng);
    }
    std::vector<double> spiked = walk;
    spiked[150] = 1e9;
    return {walk, far, returns, zigzag, spiked};
}

// The window kernel's packed counts of every point's slopes below and
// above a bracket, against the plain quotients, for every window length up
// to 80 and one longer: never more than the exact count, and short of it
// only by slopes near a bound, within the margin of the pass that applies
// (a relative 2^-40 in double precision, the single-precision margins
// where those apply). The bounds are slopes of the window itself and their
// neighbouring doubles, where a count that rounds wrongly shows; nothing is
// written outside either block.
TEST(WindowSlopesOutsideKernels, CountOnlySlopesSurelyOutside) {
    for (const std::vector<double>& window : countingWindows()) {
        const auto slopeOf = [&](std::int32_t j, std::int32_t l) {
            return (window[static_cast<std::size_t>(l)] - window[static_cast<std::size_t>(j)]) /
                   static_cast<double>(j - l);
        };
        for (const kelvara::KernelSet* set : kernelSetsUnderTest()) {
            for (std::int32_t n = 4; n <= 201; n += n < 80 ? 1 : 121) {
                const double slope = slopeOf(0, n - 1);
                const double other = slopeOf(1, n / 2);
                const double neighbours = slopeOf(0, 1);
                const kelvara::Bracket brackets[] = {
                    {std::min(slope, other), std::max(slope, other)},
                    {std::nextafter(slope, -1e300), std::nextafter(slope, 1e300)},
                    {std::nextafter(slope, 1e300), std::nextafter(other, 1e300) + 1.0},
                    {std::nextafter(neighbours, -1e300), std::nextafter(neighbours, 1e300)},
                    {0.0, 0.0},
                    {-0.0, 0.01},
                };
                const auto [smallest, largest] =
                    std::minmax_element(window.begin(), window.begin() + n);
                const double spread = *largest - *smallest;
                for (const kelvara::Bracket& bracket : brackets) {
                    kelvara::SingleSlopeCountBounds single{};
                    const bool inSingle =
                        n <= kelvara::kSingleSlopeCountsMaxPoints &&
                        kelvara::singleSlopeCountBounds(
                            bracket, kelvara::singleShiftOf(window.data(), n), &single);
                    const auto near = [&](double s, double bound) {
                        const double margin =
                            inSingle ? 0x1p-20 * std::fabs(bound) +
                                           0x1p-21 * spread + 0x1p-130
                                     : 0x1p-40 * std::fabs(bound) + 0x1p-1000;
                        return std::fabs(s - bound) <= margin;
                    };
                    // One guard entry before and after each block: -0.0, which
                    // even adding a zero count to would change.
                    std::vector<double> guarded(static_cast<std::size_t>(n) + 2, -0.0);
                    std::vector<double> scratch(static_cast<std::size_t>(n) + 2, -0.0);
                    set->windowSlopesOutside(window.data(), n, bracket, guarded.data() + 1,
                                             scratch.data() + 1);
                    for (const auto* block : {&guarded, &scratch}) {
                        for (const double guard : {block->front(), block->back()}) {
                            ASSERT_TRUE(guard == 0.0 && std::signbit(guard))
                                << set->name << " n " << n << ": written outside";
                        }
                    }
                    const double* counts = guarded.data() + 1;
                    for (std::int32_t j = 0; j < n; ++j) {
                        std::int32_t below = 0;
                        std::int32_t above = 0;
                        std::int32_t nearBelow = 0;
                        std::int32_t nearAbove = 0;
                        for (std::int32_t l = 0; l < n; ++l) {
                            if (l == j) continue;
                            const double s = slopeOf(j, l);
                            below += s < bracket.low;
                            above += s > bracket.high;
                            nearBelow += s < bracket.low && near(s, bracket.low);
                            nearAbove += s > bracket.high && near(s, bracket.high);
                        }
                        const double packed = counts[j];
                        const double gotAbove = std::floor(packed / kelvara::kSlopesAboveUnit);
                        const double gotBelow = packed - gotAbove * kelvara::kSlopesAboveUnit;
                        const auto where = [&] {
                            return std::string(set->name) + " n " + std::to_string(n) +
                                   " j " + std::to_string(j) + " bracket " +
                                   describe(bracket.low) + " " + describe(bracket.high) +
                                   (inSingle ? " single" : " double") + " window from " +
                                   describe(window[0]);
                        };
                        ASSERT_LE(gotBelow, below) << where();
                        ASSERT_GE(gotBelow, below - nearBelow) << where();
                        ASSERT_LE(gotAbove, above) << where();
                        ASSERT_GE(gotAbove, above - nearAbove) << where();
                    }
                }
            }
        }
    }
}

// Which pass applies: single precision for the walk of cents and for the
// same walk far from zero, double precision past the points the pass
// holds, where a spike makes the spread too wide for the bounds, and where
// a sample is not finite.
TEST(WindowSlopesOutsideKernels, SinglePrecisionOnlyWhereItsMarginsAreNarrow) {
    const std::vector<std::vector<double>> windows = countingWindows();
    const kelvara::Bracket bracket{0.01, 0.02};
    const auto applies = [&](const std::vector<double>& window) {
        kelvara::SingleSlopeCountBounds single{};
        return kelvara::singleSlopeCountBounds(
            bracket, kelvara::singleShiftOf(window.data(), static_cast<std::int32_t>(window.size())),
            &single);
    };
    EXPECT_TRUE(applies(windows[0]));
    EXPECT_TRUE(applies(windows[1]));
    EXPECT_FALSE(applies(windows[4]));
    for (const double infinity : {kInf, -kInf}) {
        std::vector<double> infinite = windows[0];
        infinite[7] = infinity;
        EXPECT_FALSE(applies(infinite)) << infinity;
    }
    std::vector<double> huge = windows[0];
    huge[7] = 0x1p101;
    EXPECT_FALSE(applies(huge));
}

// The same windows through the inside-slopes kernel: the slopes in
// [low, high) in order of l, nothing written past them, the rest counted.
TEST(PointSlopesInsideKernels, KeepThePlainQuotientsInsideInOrder) {
    std::mt19937_64 rng(19);
    std::uniform_real_distribution<double> value(-1e3, 1e3);
    std::vector<double> window(80);
    for (auto& v : window) v = std::round(value(rng) * 100) / 100;
    window[5] = window[9];
    window[40] = -0.0;
    const double low = -3.25;
    const double high = 4.0;
    for (const kelvara::KernelSet* set : kernelSetsUnderTest()) {
        for (std::int32_t n = 1; n <= 80; ++n) {
            for (std::int32_t j = 0; j < n; ++j) {
                std::vector<double> slopes(81, kNaN);
                const kelvara::InsideSlopes got = set->pointSlopesInside(
                    window.data(), n, j, low, high, slopes.data());
                std::vector<double> inside;
                std::int32_t below = 0;
                std::int32_t atOrAbove = 0;
                for (std::int32_t l = 0; l < n; ++l) {
                    if (l == j) continue;
                    const double slope = (window[static_cast<std::size_t>(l)] -
                                          window[static_cast<std::size_t>(j)]) /
                                         static_cast<double>(j - l);
                    if (slope < low) {
                        ++below;
                    } else if (slope >= high) {
                        ++atOrAbove;
                    } else {
                        inside.push_back(slope);
                    }
                }
                ASSERT_EQ(got.kept, static_cast<std::int32_t>(inside.size()))
                    << set->name << " n " << n << " j " << j;
                for (std::size_t i = 0; i < inside.size(); ++i) {
                    ASSERT_TRUE(sameResult(slopes[i], inside[i])) << set->name << " n " << n;
                }
                ASSERT_TRUE(std::isnan(slopes[static_cast<std::size_t>(n - 1)])) << "written past";
                ASSERT_EQ(got.below, below) << set->name << " n " << n;
                ASSERT_EQ(got.atOrAbove, atOrAbove) << set->name << " n " << n;
            }
        }
    }
}

// The single-precision inside-slopes kernel against the plain quotients,
// on the counting pass's windows and brackets wherever its bounds apply:
// the same slopes kept in order of l as exact division keeps, the same
// counts, whatever the float quotients could not place, and nothing
// written past the point's n - 1 places. Brackets on slopes of the window
// and on their neighbouring doubles are where a quotient placed wrongly
// shows.
TEST(PointSlopesInsideKernels, SinglePrecisionKeepsWhatExactDivisionKeeps) {
    int checked = 0;
    for (const std::vector<double>& window : countingWindows()) {
        const auto slopeOf = [&](std::int32_t j, std::int32_t l) {
            return (window[static_cast<std::size_t>(l)] - window[static_cast<std::size_t>(j)]) /
                   static_cast<double>(j - l);
        };
        for (std::int32_t n = 4; n <= 201; n += n < 80 ? 1 : 121) {
            const kelvara::SingleShift shift = kelvara::singleShiftOf(window.data(), n);
            std::vector<float> values(static_cast<std::size_t>(n));
            for (std::size_t l = 0; l < values.size(); ++l) {
                values[l] = static_cast<float>(window[l] - shift.centre);
            }
            const double slope = slopeOf(0, n - 1);
            const double other = slopeOf(1, n / 2);
            const double neighbours = slopeOf(0, 1);
            const kelvara::Bracket brackets[] = {
                {std::min(slope, other), std::max(slope, other)},
                {std::nextafter(slope, -1e300), std::nextafter(slope, 1e300)},
                {std::nextafter(neighbours, -1e300), std::nextafter(neighbours, 1e300)},
                {0.0, 0.0},
                {-0.0, 0.01},
            };
            for (const kelvara::Bracket& bracket : brackets) {
                kelvara::SingleSlopeCountBounds bounds{};
                if (!kelvara::singleSlopeCountBounds(bracket, shift, &bounds)) continue;
                const double aboveHigh = std::nextafter(bracket.high, kInf);
                for (const kelvara::KernelSet* set : kernelSetsUnderTest()) {
                    for (std::int32_t j = 0; j < n; ++j) {
                        std::vector<double> slopes(static_cast<std::size_t>(n), kNaN);
                        const kelvara::InsideSlopes got = set->pointSlopesInsideSingle(
                            window.data(), values.data(), n, j, bracket, aboveHigh, bounds,
                            slopes.data());
                        std::vector<double> inside;
                        std::int32_t below = 0;
                        std::int32_t atOrAbove = 0;
                        for (std::int32_t l = 0; l < n; ++l) {
                            if (l == j) continue;
                            const double s = slopeOf(j, l);
                            if (s < bracket.low) {
                                ++below;
                            } else if (s > bracket.high) {
                                ++atOrAbove;
                            } else {
                                inside.push_back(s);
                            }
                        }
                        const auto where = [&] {
                            return std::string(set->name) + " n " + std::to_string(n) + " j " +
                                   std::to_string(j) + " bracket " + describe(bracket.low) +
                                   " " + describe(bracket.high) + " window from " +
                                   describe(window[0]);
                        };
                        ASSERT_EQ(got.kept, static_cast<std::int32_t>(inside.size())) << where();
                        for (std::size_t i = 0; i < inside.size(); ++i) {
                            ASSERT_TRUE(sameResult(slopes[i], inside[i])) << where();
                        }
                        ASSERT_TRUE(std::isnan(slopes.back())) << where() << ": written past";
                        ASSERT_EQ(got.below, below) << where();
                        ASSERT_EQ(got.atOrAbove, atOrAbove) << where();
                        ++checked;
                    }
                }
            }
        }
    }
    EXPECT_GT(checked, 10000) << "the single-precision bounds applied too rarely";
}

}  // namespace
