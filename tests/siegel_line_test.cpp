// The Siegel line of points at any x against the reference transcription of
// SciPy's siegelslopes, on every kind of timestamped point set.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "estimation/timestamped/bracketed_slope.h"
#include "estimation/timestamped/siegel_line.h"
#include "point_kinds.h"
#include "reference_siegel_line.h"
#include "test_support.h"

namespace kelvara_test {
namespace {

// The same bits, or zeros of any sign (the median's zero is left open).
bool sameButZeroSign(double actual, double expected) {
    // Two NaNs never compare equal with ==, so a pair of NaNs can pass only through sameResult.
    // The second half adds just the pair 0.0 and -0.0, which compare equal though their bits
    // differ.
    return sameResult(actual, expected) || (actual == 0.0 && expected == 0.0);
}

// One slope serves both intercepts: libraryLine checks that the two rules give the same slope and
// keeps the first.
struct LibraryLine {
    double slope;
    double hierarchical;
    double separate;
    double level;
};

// Gives the library real memory. Tests pass kelvara::emptyHeap() instead where it must do without.
const kelvara::Heap kCHeap{std::malloc, std::free};

// Points must not be empty, since the level is taken at points.x.back(), and y must be as long as
// x.
LibraryLine libraryLine(const Points& points, const kelvara::Heap& heap = kCHeap) {
    const auto n = static_cast<std::int32_t>(points.x.size());
    // Two doubles per point, the room all three calls below are given. They run one after another
    // and return their results by value, so they can share the buffer.
    std::vector<double> scratch(2 * points.x.size());
    const double* x = points.x.data();
    const double* y = points.y.data();
    const auto hierarchical =
        kelvara::siegelLine(x, y, n, kelvara::InterceptRule::hierarchical, scratch.data(), heap);
    const auto separate =
        kelvara::siegelLine(x, y, n, kelvara::InterceptRule::separate, scratch.data(), heap);
    // EXPECT rather than ASSERT, because a fatal gtest assertion returns without a value and does
    // not compile in a function that returns one.
    EXPECT_TRUE(sameResult(hierarchical.slope, separate.slope));
    const double level =
        kelvara::levelAt(x, y, n, hierarchical.slope, points.x.back(), scratch.data());
    return {hierarchical.slope, hierarchical.intercept, separate.intercept, level};
}

// The expected level is built from the reference's own slope, not from the library's, so the two
// sides share nothing but the points.
void expectReferenceLine(const Points& points, const char* kind) {
    const LibraryLine ours = libraryLine(points);
    const auto expected = kelvara_reference::siegelLine(points.x, points.y);
    const double expectedLevel =
        kelvara_reference::levelAt(points.x, points.y, expected.slope, points.x.back());
    // Prints the whole point set with a failure, enough to replay it without running the generator
    // up to that trial.
    SCOPED_TRACE(std::string(kind) + ", n = " + std::to_string(points.x.size()) +
                 ", x = " + describe(points.x) + ", y = " + describe(points.y));
    EXPECT_PRED2(sameButZeroSign, ours.slope, expected.slope);
    EXPECT_PRED2(sameButZeroSign, ours.hierarchical, expected.hierarchicalIntercept);
    EXPECT_PRED2(sameButZeroSign, ours.separate, expected.separateIntercept);
    EXPECT_PRED2(sameButZeroSign, ours.level, expectedLevel);
}

TEST(SiegelLine, MatchesTheReferenceOnEveryPointKind) {
    // One generator with a fixed seed feeds every set in turn. A new kind, size or trial therefore
    // changes all the sets drawn after it.
    std::mt19937_64 rng(20240611);
    for (const PointKind& kind : pointKinds()) {
        // One point has no pair and two points have a single one. Odd and even sizes take both
        // forms of the median: with distinct x, 5 points give each point 4 slopes, and 6 points
        // give 5.
        for (const int n : {1, 2, 3, 4, 5, 6, 9, 32, 33, 64, 101, 260}) {
            for (int trial = 0; trial < 3; ++trial) {
                expectReferenceLine(kind.generate(rng, static_cast<std::size_t>(n)), kind.name);
            }
        }
    }
}

TEST(SiegelLine, AllEqualXGiveNaN) {
    // No pair has a difference in x, so there is no slope to take a median of. The y values
    // differ, so a plain division would give infinities where NaN is wanted.
    const std::vector<double> x(7, 1.7e9);
    const std::vector<double> y = {1, 2, 3, 4, 5, 6, 7};
    std::vector<double> scratch(14);
    const auto line = kelvara::siegelLine(x.data(), y.data(), 7,
                                          kelvara::InterceptRule::separate, scratch.data(),
                                          kCHeap);
    EXPECT_TRUE(std::isnan(line.slope));
    EXPECT_TRUE(std::isnan(line.intercept));
}

// A NaN anywhere, in x or in y, at the first or the last point.
TEST(SiegelLine, ANaNGivesNaN) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::mt19937_64 rng(5);
    // Of 11 points, index 0 is the first and index 10 the last.
    for (const std::size_t at : {std::size_t{0}, std::size_t{10}}) {
        for (const bool inX : {false, true}) {
            // Fresh points each time, so that exactly one value is NaN. With the NaN in the last
            // x, the level is also asked for at a NaN.
            Points points = point_kinds::centsAtTimestamps(rng, 11);
            (inX ? points.x : points.y)[at] = nan;
            const LibraryLine ours = libraryLine(points);
            EXPECT_TRUE(std::isnan(ours.slope) && std::isnan(ours.hierarchical) &&
                        std::isnan(ours.separate) && std::isnan(ours.level))
                << at << (inX ? " in x" : " in y");
        }
    }
}

// Three points share x = 1: each pairs only with the point at x = 2, whose
// slopes to them are 3, 2, 1 (median 2): SciPy gives (2, 0) too.
TEST(SiegelLine, TiedPointsPairOnlyWithOtherX) {
    // The medians by point are 3, 2, 1 and, for the last point, 2. Sorted they are 1, 2, 2, 3, so
    // the slope is 2.
    const std::vector<double> x = {1, 1, 1, 2};
    const std::vector<double> y = {1, 2, 3, 4};
    std::vector<double> scratch(8);
    const auto line = kelvara::siegelLine(x.data(), y.data(), 4,
                                          kelvara::InterceptRule::hierarchical, scratch.data(),
                                          kCHeap);
    EXPECT_EQ(line.slope, 2.0);
    // The hierarchical intercept is the median of y - 2x, here of -1, 0, 1 and 0, which is 0.
    EXPECT_EQ(line.intercept, 0.0);
}

// Two price levels at timestamps: most slopes tie with others.
Points twoLevelsAtTimestamps(std::mt19937_64& rng, std::size_t n) {
    Points points = point_kinds::centsAtTimestamps(rng, n);
    // Both levels are exact in binary, so differences in y are exactly 0 or 0.25 either way, and
    // every pair on one level with different x has slope zero.
    for (auto& v : points.y) v = rng() % 2 != 0 ? 1000.25 : 1000.5;
    return points;
}

void expectBracketedIsEveryPointsMedian(const Points& points, const char* kind) {
    const auto n = static_cast<std::int32_t>(points.x.size());
    std::vector<double> scratch(2 * points.x.size());
    // A value to recognise: a search that returned true without writing its result would leave
    // 7.25 here.
    double bracketed = 7.25;
    // Stops before an unwritten slope is compared. The fatal failure leaves only this helper, so
    // the caller goes on to the next set.
    ASSERT_TRUE(kelvara::bracketedSiegelSlope(points.x.data(), points.y.data(), n, kCHeap,
                                              &bracketed))
        << kind << ", n = " << n;
    // With the empty heap the slope has only the scratch buffer to work in, which makes it the
    // yardstick for the search.
    const double everyPoint = kelvara::siegelSlope(points.x.data(), points.y.data(), n,
                                                   scratch.data(), kelvara::emptyHeap());
    EXPECT_PRED2(sameButZeroSign, bracketed, everyPoint) << kind << ", n = " << n;
}

// Large point sets, with exact differences and without: the bracketed
// search settles them, with the bits of computing every point's median.
// The long run tries more sizes and samples.
TEST(SiegelLine, BracketedSearchIsEveryPointsMedianOnLargeSets) {
    std::mt19937_64 rng(44);
    const std::vector<PointKind> kinds = {
        {"cents at timestamps", point_kinds::centsAtTimestamps},
        {"ties in x", point_kinds::tiesInX},
        {"one other x", point_kinds::oneOtherX},
        {"cents at row index", point_kinds::centsAtRowIndex},
        {"two levels at timestamps", twoLevelsAtTimestamps},
        {"gauss at unsorted timestamps", point_kinds::gaussAtUnsortedTimestamps},
        {"line with outliers", point_kinds::lineWithOutliers},
        {"wide magnitudes", point_kinds::wideMagnitudes},
    };
#if defined(KELVARA_LONG_TESTS)
    // Seven sizes, eight kinds and eight trials make 448 sets, against 24 in the short run below.
    const std::vector<std::size_t> sizes = {512, 777, 1001, 1500, 2500, 4096, 6000};
    const int trials = 8;
#else
    const std::vector<std::size_t> sizes = {512, 1001, 2500};
    const int trials = 1;
#endif
    for (int trial = 0; trial < trials; ++trial) {
        for (const PointKind& kind : kinds) {
            for (const std::size_t n : sizes) {
                expectBracketedIsEveryPointsMedian(kind.generate(rng, n), kind.name);
            }
        }
    }
}

// Without memory, or with samples it cannot count, the search declines.
TEST(SiegelLine, BracketedSearchDeclinesWhatItCannotCount) {
    std::mt19937_64 rng(45);
    // The test above expects this kind to be settled at 512 and 1001 points, so at 600 a refusal
    // comes from the heap or the changed sample, not from the size.
    Points points = point_kinds::centsAtTimestamps(rng, 600);
    double slope = 7.25;
    EXPECT_FALSE(kelvara::bracketedSiegelSlope(points.x.data(), points.y.data(), 600,
                                               kelvara::emptyHeap(), &slope));
    // A finite value of about 2.7e126, so the refusal is not about NaN or infinity.
    points.y[17] = 0x1p420;
    EXPECT_FALSE(kelvara::bracketedSiegelSlope(points.x.data(), points.y.data(), 600, kCHeap,
                                               &slope));
    // Neither refusal may touch the output.
    EXPECT_EQ(slope, 7.25);
}

}  // namespace
}  // namespace kelvara_test
