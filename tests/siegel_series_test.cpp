// The series library's Siegel lines of points (x, y) through the platform
// loader: the one-call line against the reference transcription of SciPy's
// siegelslopes, and the rolling function window for window against the
// one-call line of the points each window keeps.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "kelvara_loader.h"
#include "kelvara_series.h"
#include "point_kinds.h"
#include "reference_siegel_line.h"
#include "test_support.h"

#if !defined(KELVARA_HOST_MODULE) || !defined(KELVARA_SERIES_MODULE)
#error "KELVARA_HOST_MODULE and KELVARA_SERIES_MODULE name the modules under test"
#endif

namespace kelvara_test {
namespace {

// Marks a gap in the input and also the result expected of a window that has no line.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// The member order matters: series has to come first, because members are initialised in the order
// they are declared and each pointer below is looked up through it.
struct SiegelModule {
    kelvara_host::LoadedModule series{KELVARA_SERIES_MODULE};
    // The caller names the function type and nothing checks it against the export, so the type and
    // the name must be changed together.
    template <typename Function>
    Function resolve(const char* name) const {
        // If the module did not load, every pointer becomes null, and the tests can report that
        // with ASSERT_NE.
        if (!series.loaded()) return nullptr;
        return reinterpret_cast<Function>(reinterpret_cast<void*>(series.resolve(name)));
    }
    KelvaraSiegelSlopesFn line = resolve<KelvaraSiegelSlopesFn>("kelvaraSiegelSlopes");
    KelvaraRollingSiegelSlopesFn rolling =
        resolve<KelvaraRollingSiegelSlopesFn>("kelvaraRollingSiegelSlopes");
    KelvaraRollingSlopesFn rollingSlopes = resolve<KelvaraRollingSlopesFn>("kelvaraRollingSlopes");
    KelvaraSiegelStreamCreateFn create =
        resolve<KelvaraSiegelStreamCreateFn>("kelvaraSiegelStreamCreate");
    KelvaraSiegelStreamPushFn push = resolve<KelvaraSiegelStreamPushFn>("kelvaraSiegelStreamPush");
    KelvaraSiegelStreamDestroyFn destroy =
        resolve<KelvaraSiegelStreamDestroyFn>("kelvaraSiegelStreamDestroy");
};

// The module is loaded on the first call and shared by all tests of the program. It stays loaded
// until the program ends, so the function pointers remain usable throughout.
const SiegelModule& module() {
    static const SiegelModule loaded;
    return loaded;
}

// For values held against the reference, whose zero may have the other sign. The checks of threads
// and of the stream, where both sides come from the library, ask for the same result or bits
// instead.
bool sameButZeroSign(double actual, double expected) {
    return sameResult(actual, expected) || (actual == 0.0 && expected == 0.0);
}

// In expectedWindow the second field carries the level at the window's last kept point, not an
// intercept.
struct Line {
    double slope;
    double intercept;
};

// Takes x as a bare pointer so that null can be passed for the row index. If it is not null, it
// must hold as many values as y.
Line oneCallLine(const double* x, const std::vector<double>& y, std::int32_t method) {
    // Results the call failed to write stay at 7.25 and show up in the caller's comparison.
    Line line{7.25, 7.25};
    EXPECT_EQ(module().line(x, y.data(), static_cast<std::int32_t>(y.size()), method,
                            &line.slope, &line.intercept),
              KELVARA_SERIES_OK);
    return line;
}

TEST(SiegelSeries, LoadsWithItsExports) {
    ASSERT_NE(module().line, nullptr);
    ASSERT_NE(module().rolling, nullptr);
    ASSERT_NE(module().rollingSlopes, nullptr);
    ASSERT_NE(module().create, nullptr);
    ASSERT_NE(module().push, nullptr);
    ASSERT_NE(module().destroy, nullptr);
}

TEST(SiegelSeries, OneCallLineIsTheReferenceOnEveryPointKind) {
    ASSERT_NE(module().line, nullptr);
    std::mt19937_64 rng(77);
    for (const PointKind& kind : pointKinds()) {
        // From a single point, which has no pair, up to 151 points, with both odd and even counts.
        for (const std::size_t n : {std::size_t{1}, std::size_t{2}, std::size_t{7},
                                    std::size_t{50}, std::size_t{151}}) {
            const Points points = kind.generate(rng, n);
            // One reference run gives the slope and both intercepts, so the two library calls
            // below are checked against the same line.
            const auto expected = kelvara_reference::siegelLine(points.x, points.y);
            const Line hierarchical =
                oneCallLine(points.x.data(), points.y, KELVARA_SIEGEL_HIERARCHICAL);
            const Line separate = oneCallLine(points.x.data(), points.y, KELVARA_SIEGEL_SEPARATE);
            SCOPED_TRACE(std::string(kind.name) + ", n = " + std::to_string(n));
            EXPECT_PRED2(sameButZeroSign, hierarchical.slope, expected.slope);
            EXPECT_PRED2(sameButZeroSign, hierarchical.intercept, expected.hierarchicalIntercept);
            EXPECT_PRED2(sameButZeroSign, separate.intercept, expected.separateIntercept);
        }
    }
}

// With x null the points sit at the row index, and the slope of finite y is
// the one-call export's.
TEST(SiegelSeries, NullXIsTheRowIndex) {
    std::mt19937_64 rng(78);
    for (const std::size_t n : {std::size_t{2}, std::size_t{9}, std::size_t{120}}) {
        const Points points = point_kinds::centsAtRowIndex(rng, n);
        for (const std::int32_t method : {KELVARA_SIEGEL_HIERARCHICAL, KELVARA_SIEGEL_SEPARATE}) {
            // The two calls differ only in where x comes from: the array that holds the row index,
            // or null.
            const Line given = oneCallLine(points.x.data(), points.y, method);
            const Line null = oneCallLine(nullptr, points.y, method);
            EXPECT_PRED2(sameButZeroSign, null.slope, given.slope);
            EXPECT_PRED2(sameButZeroSign, null.intercept, given.intercept);
        }
    }
}

// Both vectors have one value per row of the series, including the rows before the first full
// window.
struct Rolled {
    std::vector<double> slopes;
    std::vector<double> levels;
};

// With withX false the function gets null, and whatever points.x holds, its gaps included, plays
// no part.
Rolled rolled(const Points& points, bool withX, std::int32_t window, std::int32_t minCount,
              std::int32_t policy, std::int32_t threads) {
    const auto count = static_cast<std::int32_t>(points.y.size());
    // Prefilled so that a row the function skipped is seen: it would hold 7.25 rather than a slope
    // or NaN.
    Rolled out{std::vector<double>(points.y.size(), 7.25),
               std::vector<double>(points.y.size(), 7.25)};
    EXPECT_EQ(module().rolling(withX ? points.x.data() : nullptr, points.y.data(), count,
                               window, minCount, policy, threads, out.slopes.data(),
                               out.levels.data()),
              KELVARA_SERIES_OK);
    return out;
}

// What the window ending at row t must give, from the one-call line of the
// points it keeps (at their row index where the series has no x).
Line expectedWindow(const Points& points, bool withX, std::int32_t window,
                    std::int32_t minCount, std::int32_t policy, std::size_t t) {
    // Early windows are cut off at row 0. With window 10, row 12 covers rows 3 to 12, and row 4
    // covers rows 0 to 4. The comparison comes before the subtraction because an unsigned
    // difference would wrap round below zero.
    const std::size_t first = t + 1 >= static_cast<std::size_t>(window)
                                  ? t + 1 - static_cast<std::size_t>(window) : 0;
    Points kept;
    bool sawNaN = false;
    for (std::size_t i = first; i <= t; ++i) {
        // The row index is the one in the whole series, not counted from the window's start, so
        // points left in keep their distances when a gap between them is dropped.
        const double x = withX ? points.x[i] : static_cast<double>(i);
        // A NaN in either coordinate spoils the point. Without x only y can do so, because a row
        // index is never NaN.
        const bool nan = std::isnan(x) || std::isnan(points.y[i]);
        sawNaN |= nan;
        if (nan && policy == KELVARA_NAN_OMIT) continue;
        kept.x.push_back(x);
        kept.y.push_back(points.y[i]);
    }
    // Under omit the gaps were not kept and so do not count towards minCount. Under propagate they
    // do count, but one of them is enough to make the window NaN.
    if (static_cast<std::int32_t>(kept.y.size()) < minCount ||
        (sawNaN && policy == KELVARA_NAN_PROPAGATE)) {
        return {kNaN, kNaN};
    }
    // Null x numbers the points from 0, which changes no slope, since differences between row
    // indices stay the same. That holds only for an unbroken run: if rows 3, 5 and 6 are kept,
    // null would place them at 0, 1 and 2 and close the gap, so their indices are passed instead.
    const bool wholeByRow = !withX && kept.y.size() == t + 1 - first;
    const double slope =
        oneCallLine(wholeByRow ? nullptr : kept.x.data(), kept.y, KELVARA_SIEGEL_HIERARCHICAL)
            .slope;
    // The level belongs to the last kept point, which lies before row t when row t is a gap under
    // omit. Taking back() needs at least one kept point, which the count check above ensures as
    // long as minCount is at least 1.
    return {slope, kelvara_reference::levelAt(kept.x, kept.y, slope, kept.x.back())};
}

// Stops at the first wrong row, because later rows would mostly repeat the same failure.
void expectWindowByWindow(const Points& points, bool withX, std::int32_t window,
                          std::int32_t minCount, std::int32_t policy) {
    const Rolled ours = rolled(points, withX, window, minCount, policy, 1);
    for (std::size_t t = 0; t < points.y.size(); ++t) {
        const Line expected = expectedWindow(points, withX, window, minCount, policy, t);
        // The slope must match strictly, since both sides come from the library. The level below
        // may differ in the sign of a zero, since its expected value comes from the reference.
        ASSERT_TRUE(sameResult(ours.slopes[t], expected.slope))
            << "slope at row " << t << ": " << describe(ours.slopes[t]) << ", expected "
            << describe(expected.slope);
        ASSERT_PRED2(sameButZeroSign, ours.levels[t], expected.intercept) << "level at row " << t;
    }
}

// Points with NaN gaps in x and in y, at the first and the last sample of
// windows of 10 rows and in their middle.
Points withGaps(std::mt19937_64& rng, std::size_t n) {
    // Needs n of at least 57, because row 56 is written below.
    Points points = point_kinds::centsAtTimestamps(rng, n);
    for (const std::size_t row : {std::size_t{0}, std::size_t{9}, std::size_t{30},
                                  std::size_t{31}, std::size_t{44}, n - 1}) {
        points.y[row] = kNaN;
    }
    // These rows keep their y, so they are gaps only when x is given. With x null they count as
    // ordinary points.
    for (const std::size_t row : {std::size_t{19}, std::size_t{55}, std::size_t{56}}) {
        points.x[row] = kNaN;
    }
    return points;
}

TEST(SiegelSeries, RollingIsTheOneCallLineOfEveryWindow) {
    ASSERT_NE(module().rolling, nullptr);
    std::mt19937_64 rng(79);
    for (const PointKind& kind : pointKinds()) {
        const Points points = kind.generate(rng, 90);
        for (const bool withX : {true, false}) {
            SCOPED_TRACE(std::string(kind.name) + (withX ? ", x given" : ", x null"));
            // Window 2 leaves a single pair of points. Window 17 with minCount 17 gives nothing
            // before row 16. Window 45 with minCount 3 also checks short windows at the start,
            // from the third kept point on.
            expectWindowByWindow(points, withX, 2, 2, KELVARA_NAN_PROPAGATE);
            expectWindowByWindow(points, withX, 17, 17, KELVARA_NAN_PROPAGATE);
            expectWindowByWindow(points, withX, 45, 3, KELVARA_NAN_OMIT);
        }
    }
}

TEST(SiegelSeries, NaNPoliciesWithGapsAtEitherEndOfAWindow) {
    std::mt19937_64 rng(80);
    const Points points = withGaps(rng, 70);
    for (const bool withX : {true, false}) {
        // For a window of 10, a minCount of 2 is the least the function accepts, and 10 tolerates
        // no gap. The window ending at row 9 has gaps in y at rows 0 and 9 and keeps 8 points
        // under omit, so it has a line for 2 and 8 but is NaN for 10.
        for (const std::int32_t minCount : {2, 8, 10}) {
            SCOPED_TRACE(std::string(withX ? "x given" : "x null") + ", minCount " +
                         std::to_string(minCount));
            expectWindowByWindow(points, withX, 10, minCount, KELVARA_NAN_OMIT);
            expectWindowByWindow(points, withX, 10, minCount, KELVARA_NAN_PROPAGATE);
        }
    }
}

// With x null, as-export windows have the rolling function's slopes, NaN
// windows included, and every row counts.
TEST(SiegelSeries, AsExportHasTheRollingSlopes) {
    std::mt19937_64 rng(81);
    const Points points = withGaps(rng, 200);
    const std::int32_t window = 48;
    const Rolled ours = rolled(points, false, window, window, KELVARA_NAN_AS_EXPORT, 1);
    // Holds one slope per full window, here 200 - 48 + 1 = 153, while the rolling function writes
    // one per row.
    std::vector<double> slopes(points.y.size() - window + 1);
    ASSERT_EQ(module().rollingSlopes(points.y.data(), static_cast<std::int32_t>(points.y.size()),
                                     window, 1, slopes.data()),
              KELVARA_SERIES_OK);
    for (std::size_t t = 0; t < points.y.size(); ++t) {
        // Shifts between the two layouts: row 46 has no full window and must be NaN, row 47
        // matches slopes[0] and row 199 matches slopes[152].
        const double expected = t + 1 < window ? kNaN : slopes[t + 1 - window];
        ASSERT_TRUE(sameResult(ours.slopes[t], expected)) << "row " << t;
    }
}

TEST(SiegelSeries, ThreadsDoNotChangeTheResults) {
    std::mt19937_64 rng(82);
    // With one thread and with four the bits must agree, so a window's result may not depend on
    // which rows the same thread handled before it.
    const Points points = withGaps(rng, 2000);
    for (const bool withX : {true, false}) {
        const Rolled one = rolled(points, withX, 40, 5, KELVARA_NAN_OMIT, 1);
        const Rolled four = rolled(points, withX, 40, 5, KELVARA_NAN_OMIT, 4);
        EXPECT_TRUE(sameBits(one.slopes, four.slopes) && sameBits(one.levels, four.levels));
    }
}

// Pushed row by row, over more rows than the stream's buffers hold, the
// stream gives the rolling function's results at every row.
TEST(SiegelSeries, StreamIsTheRollingFunctionRowByRow) {
    ASSERT_NE(module().create, nullptr);
    std::mt19937_64 rng(83);
    const Points points = withGaps(rng, 75);
    for (const std::int32_t policy : {KELVARA_NAN_OMIT, KELVARA_NAN_PROPAGATE}) {
        for (const std::int32_t window : {2, 10, 23}) {
            // minCount may not exceed the window, so the window of 2 cannot take 3.
            const std::int32_t minCount = window > 2 ? 3 : 2;
            // The stream gets an x with every push, so it is compared with the rolling function
            // given x.
            const Rolled expected = rolled(points, true, window, minCount, policy, 1);
            KelvaraSiegelStream* stream = nullptr;
            // Fatal, so that no row is pushed into a stream that was not created.
            ASSERT_EQ(module().create(window, minCount, policy, &stream), KELVARA_SERIES_OK);
            for (std::size_t t = 0; t < points.y.size(); ++t) {
                // Set anew for every row, so that a push which writes nothing cannot pass with the
                // values of the row before.
                double slope = 7.25;
                double level = 7.25;
                const std::int32_t status =
                    module().push(stream, points.x[t], points.y[t], &slope, &level);
                // The status follows the number of rows pushed, not the points kept. With window
                // 10, minCount 3 and omit, row 3 already has three points and a slope, yet the
                // status stays at filling until row 9.
                EXPECT_EQ(status, t + 1 < static_cast<std::size_t>(window)
                                      ? KELVARA_SERIES_FILLING : KELVARA_SERIES_OK);
                // Not fatal, so the loop always runs on to the destroy call and the stream is
                // released even after a mismatch.
                EXPECT_TRUE(sameResult(slope, expected.slopes[t]) &&
                            sameResult(level, expected.levels[t]))
                    << "window " << window << ", policy " << policy << ", row " << t;
            }
            module().destroy(stream);
        }
    }
}

TEST(SiegelSeries, MisuseComesBackAsAStatus) {
    const std::vector<double> y = {1, 2, 3, 4};
    // These two and the vectors s and l below start at 7.25, and the end of the test checks that
    // no refused call has written to them.
    double a = 7.25;
    double b = 7.25;
    const double* x = y.data();
    // The four calls spoil one argument each: no y, no points, a method of 2, and no place for the
    // slope.
    EXPECT_EQ(module().line(x, nullptr, 4, 0, &a, &b), KELVARA_SERIES_BAD_ARGUMENT);
    EXPECT_EQ(module().line(x, y.data(), 0, 0, &a, &b), KELVARA_SERIES_BAD_ARGUMENT);
    EXPECT_EQ(module().line(x, y.data(), 4, 2, &a, &b), KELVARA_SERIES_BAD_ARGUMENT);
    EXPECT_EQ(module().line(x, y.data(), 4, 0, nullptr, &b), KELVARA_SERIES_BAD_ARGUMENT);
    std::vector<double> s(4, 7.25);
    std::vector<double> l(4, 7.25);
    // Passes the same y and outputs every time, so each line below shows only the arguments that
    // vary.
    const auto roll = [&](const double* xs, std::int32_t count, std::int32_t window,
                          std::int32_t minCount, std::int32_t policy, std::int32_t threads) {
        return module().rolling(xs, y.data(), count, window, minCount, policy, threads,
                                s.data(), l.data());
    };
    EXPECT_EQ(roll(x, 4, 1, 2, KELVARA_NAN_OMIT, 1), KELVARA_SERIES_BAD_ARGUMENT);
    EXPECT_EQ(roll(x, 0, 2, 2, KELVARA_NAN_OMIT, 1), KELVARA_SERIES_BAD_ARGUMENT);
    // The bounds of minCount from both sides: 1 is too few for a line, and 4 is more than a window
    // of 3 can hold.
    EXPECT_EQ(roll(x, 4, 3, 1, KELVARA_NAN_OMIT, 1), KELVARA_SERIES_BAD_ARGUMENT);
    EXPECT_EQ(roll(x, 4, 3, 4, KELVARA_NAN_OMIT, 1), KELVARA_SERIES_BAD_ARGUMENT);
    EXPECT_EQ(roll(x, 4, 3, 3, KELVARA_NAN_OMIT, -1), KELVARA_SERIES_BAD_ARGUMENT);
    // As-export is refused when x is given. It is accepted with x null, as
    // AsExportHasTheRollingSlopes uses it.
    EXPECT_EQ(roll(x, 4, 3, 3, KELVARA_NAN_AS_EXPORT, 1), KELVARA_SERIES_BAD_ARGUMENT);
    // Here x is null, so the refusal is for the policy value 3 itself and not for its use together
    // with x.
    EXPECT_EQ(roll(nullptr, 4, 3, 3, 3, 1), KELVARA_SERIES_BAD_ARGUMENT);
    KelvaraSiegelStream* stream = nullptr;
    EXPECT_EQ(module().create(1, 2, KELVARA_NAN_OMIT, &stream), KELVARA_SERIES_BAD_ARGUMENT);
    EXPECT_EQ(module().create(4, 5, KELVARA_NAN_OMIT, &stream), KELVARA_SERIES_BAD_ARGUMENT);
    // The stream refuses as-export whatever the window, in line with the rolling function given x.
    EXPECT_EQ(module().create(4, 2, KELVARA_NAN_AS_EXPORT, &stream), KELVARA_SERIES_BAD_ARGUMENT);
    // A refused create must leave the caller's handle as it was, here null.
    EXPECT_EQ(stream, nullptr);
    EXPECT_EQ(module().push(nullptr, 1.0, 2.0, &a, &b), KELVARA_SERIES_BAD_ARGUMENT);
    // Destroying null has no status to check. The test only requires that the call returns.
    module().destroy(nullptr);
    EXPECT_EQ(a, 7.25);
    EXPECT_EQ(b, 7.25);
    EXPECT_EQ(s, std::vector<double>(4, 7.25));
    EXPECT_EQ(l, std::vector<double>(4, 7.25));
}

}  // namespace
}  // namespace kelvara_test
