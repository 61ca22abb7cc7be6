// The series library through the platform loader, window for window against
// the shipped one-call module loaded beside it.

#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <string>
#include <vector>

#include "kelvara_loader.h"
#include "kelvara_series.h"
#include "test_support.h"
#include "window_kinds.h"

#if !defined(KELVARA_HOST_MODULE) || !defined(KELVARA_SERIES_MODULE)
#error "KELVARA_HOST_MODULE and KELVARA_SERIES_MODULE name the modules under test"
#endif

namespace kelvara_test {
namespace {

struct SeriesModule {
    kelvara_host::LoadedModule one{KELVARA_HOST_MODULE};
    kelvara_host::LoadedModule series{KELVARA_SERIES_MODULE};
    KelvaraRepeatedMedianFn repeatedMedian = one.repeatedMedian();
    template <typename Function>
    Function resolve(const char* name) const {
        if (!series.loaded()) return nullptr;
        return reinterpret_cast<Function>(reinterpret_cast<void*>(series.resolve(name)));
    }
    KelvaraRollingSlopesFn rolling = resolve<KelvaraRollingSlopesFn>("kelvaraRollingSlopes");
    KelvaraStreamCreateFn create = resolve<KelvaraStreamCreateFn>("kelvaraStreamCreate");
    KelvaraStreamPushFn push = resolve<KelvaraStreamPushFn>("kelvaraStreamPush");
    KelvaraStreamDestroyFn destroy = resolve<KelvaraStreamDestroyFn>("kelvaraStreamDestroy");
};

const SeriesModule& modules() {
    static const SeriesModule loaded;
    return loaded;
}

// One export call per window: the window ending at index t of series, the
// newest sample at the front. Five samples before the series keep the
// export's array long enough; they never belong to the window.
std::vector<double> slopesByExport(const std::vector<double>& series, std::int32_t n) {
    std::vector<double> padded(5, 0.0);
    padded.insert(padded.end(), series.begin(), series.end());
    const auto count = static_cast<std::int32_t>(series.size());
    std::vector<double> slopes;
    for (std::int32_t t = n - 1; t < count; ++t) {
        slopes.push_back(modules().repeatedMedian(padded.data(), 1, n, count + 5, count - 1 - t));
    }
    return slopes;
}

// The rolling function's slopes, with a guard after the output that must
// stay untouched.
std::vector<double> slopesByRolling(const std::vector<double>& series, std::int32_t n,
                                    std::int32_t threads) {
    const auto count = static_cast<std::int32_t>(series.size());
    const auto windows = static_cast<std::size_t>(count - n + 1);
    std::vector<double> out(windows + 4, 7.25);
    EXPECT_EQ(modules().rolling(series.data(), count, n, threads, out.data()), KELVARA_SERIES_OK);
    for (std::size_t k = windows; k < out.size(); ++k) EXPECT_EQ(bitsOf(out[k]), bitsOf(7.25));
    out.resize(windows);
    return out;
}

std::vector<double> slopesByStream(const std::vector<double>& series, std::int32_t n) {
    KelvaraSlopeStream* stream = nullptr;
    EXPECT_EQ(modules().create(n, &stream), KELVARA_SERIES_OK);
    std::vector<double> slopes;
    for (std::size_t i = 0; i < series.size(); ++i) {
        double slope = 7.25;
        const std::int32_t status = modules().push(stream, series[i], &slope);
        if (static_cast<std::int32_t>(i) + 1 < n) {
            EXPECT_EQ(status, KELVARA_SERIES_FILLING);
            EXPECT_TRUE(std::isnan(slope));
        } else {
            EXPECT_EQ(status, KELVARA_SERIES_OK);
            slopes.push_back(slope);
        }
    }
    modules().destroy(stream);
    return slopes;
}

// Index of the first window whose slopes differ, or -1.
std::ptrdiff_t firstDifference(const std::vector<double>& actual,
                               const std::vector<double>& expected) {
    if (actual.size() != expected.size()) return 0;
    for (std::size_t k = 0; k < actual.size(); ++k) {
        if (!sameSlope(actual[k], expected[k])) return static_cast<std::ptrdiff_t>(k);
    }
    return -1;
}

void expectSameSlopes(const std::vector<double>& actual, const std::vector<double>& expected,
                      const std::string& what) {
    const std::ptrdiff_t k = firstDifference(actual, expected);
    ASSERT_EQ(k, -1) << what << ": window " << k << " gives "
                     << (k >= 0 && static_cast<std::size_t>(k) < actual.size()
                             ? describe(actual[static_cast<std::size_t>(k)]) : "nothing")
                     << ", the export "
                     << (k >= 0 && static_cast<std::size_t>(k) < expected.size()
                             ? describe(expected[static_cast<std::size_t>(k)]) : "nothing");
}

TEST(SeriesModule, LoadsWithItsExports) {
    ASSERT_NE(modules().repeatedMedian, nullptr);
    ASSERT_NE(modules().rolling, nullptr);
    ASSERT_NE(modules().create, nullptr);
    ASSERT_NE(modules().push, nullptr);
    ASSERT_NE(modules().destroy, nullptr);
}

// Window sizes and how many windows of each, small and large enough to
// take every path: per window (below 40), whole orders (up to 128 points;
// from 50 the entering point's slopes are sorted in their own row, from 66
// apart from it), narrow bands (up to 511 points) and wide ones, bands left
// out of their middle and filled again as the series moves.
struct SizeCase {
    std::int32_t n;
    std::int32_t windows;
};

std::vector<SizeCase> sizeCases() {
    std::vector<SizeCase> cases;
    for (std::int32_t n = 2; n <= 20; ++n) cases.push_back({n, 120});
    for (std::int32_t n : {31, 39, 40, 49, 50, 64, 65, 66, 100, 128, 129, 130, 200, 256, 300}) {
        cases.push_back({n, 150});
    }
#if defined(KELVARA_LONG_TESTS)
    for (std::int32_t n : {160, 512}) cases.push_back({n, 6000});
    for (std::int32_t n : {700, 1100}) cases.push_back({n, 1500});
#else
    cases.push_back({65, 3000});
    cases.push_back({150, 1000});
    cases.push_back({520, 200});
    cases.push_back({700, 30});
#endif
    return cases;
}

TEST(SeriesModule, EveryWindowAsTheExportGivesIt) {
    std::mt19937_64 rng(20261222);
    for (const WindowKind& kind : hostWindowKinds()) {
        for (const SizeCase& size : sizeCases()) {
            const auto length = static_cast<std::size_t>(size.n + size.windows - 1);
            const std::vector<double> series = kind.generate(rng, length);
            const std::vector<double> expected = slopesByExport(series, size.n);
            const std::string what = std::string(kind.name) + ", n = " + std::to_string(size.n);
            expectSameSlopes(slopesByRolling(series, size.n, 1), expected, what + ", rolling");
            expectSameSlopes(slopesByStream(series, size.n), expected, what + ", stream");
        }
    }
}

// Series that defeat the kept order in other ways: runs of one value (zero
// medians everywhere), NaN only, NaN and huge samples that come and go.
TEST(SeriesModule, SpecialSeriesAsTheExportGivesThem) {
    std::mt19937_64 rng(7);
    std::vector<double> comeAndGo = window_kinds::centsWalk(rng, 900);
    for (std::size_t i = 100; i < comeAndGo.size(); i += 217) comeAndGo[i] = kNaN;
    for (std::size_t i = 160; i < comeAndGo.size(); i += 301) comeAndGo[i] = kMax;
    for (std::size_t i = 250; i < comeAndGo.size(); i += 333) comeAndGo[i] = -kInf;
    // A trend that turns at once: the middle of the point medians jumps
    // past every bracket kept for it.
    std::vector<double> turning(900);
    for (std::size_t i = 0; i < turning.size(); ++i) {
        const double t = static_cast<double>(i);
        turning[i] = (i < 450 ? t : 900.0 - t) + 0.25 * static_cast<double>(rng() % 8);
    }
    // Flat stretches longer than the windows between stretches of a walk:
    // constant windows go from scratch and the state is built again after
    // each stretch.
    std::vector<double> stretches = window_kinds::centsWalk(rng, 1400);
    for (std::size_t begin : {150U, 600U, 1150U}) {
        std::fill(stretches.begin() + static_cast<std::ptrdiff_t>(begin),
                  stretches.begin() + static_cast<std::ptrdiff_t>(begin + 230),
                  stretches[begin]);
    }
    // Runs of gaps: NaN, empty values (the largest double) and infinities
    // side by side; sliding windows meet each at their first and at their
    // last sample.
    std::vector<double> runs = window_kinds::centsWalk(rng, 1000);
    for (std::size_t i = 100; i < 103; ++i) runs[i] = kNaN;
    runs[300] = runs[301] = kMax;
    runs[500] = kInf;
    runs[501] = -kInf;
    runs[700] = kNaN;
    runs[701] = kMax;
    runs[702] = kNaN;
    std::vector<double> zeros(400, 0.0);
    for (std::size_t i = 0; i < zeros.size(); i += 3) zeros[i] = -0.0;
    const struct {
        const char* name;
        std::vector<double> series;
    } cases[] = {
        {"NaN only", std::vector<double>(300, kNaN)},
        {"signed zeros", zeros},
        {"NaN, huge and infinite samples that come and go", comeAndGo},
        {"steps of one cent", window_kinds::centsWalkFrom(rng, 1200, 100000, 1)},
        {"a trend that turns", turning},
        {"flat stretches longer than the window", stretches},
        {"runs of NaN, empty values and infinities", runs},
    };
    for (const auto& c : cases) {
        for (std::int32_t n : {2, 5, 40, 64, 65, 150}) {
            const std::vector<double> expected = slopesByExport(c.series, n);
            const std::string what = std::string(c.name) + ", n = " + std::to_string(n);
            expectSameSlopes(slopesByRolling(c.series, n, 1), expected, what + ", rolling");
            expectSameSlopes(slopesByStream(c.series, n), expected, what + ", stream");
        }
    }
}

// Runs of a few windows, too few to repay building the kept order, down
// to a single window as long as the series.
TEST(SeriesModule, ShortRunsAsTheExportGivesThem) {
    std::mt19937_64 rng(13);
    for (std::int32_t n : {40, 64, 129, 700, 3000}) {
        for (std::int32_t windows : {1, 2, 9, 40}) {
            const std::vector<double> series = window_kinds::threePriceLevels(
                rng, static_cast<std::size_t>(n + windows - 1));
            const std::string what =
                "n = " + std::to_string(n) + ", " + std::to_string(windows) + " windows";
            expectSameSlopes(slopesByRolling(series, n, 1), slopesByExport(series, n), what);
        }
    }
}

TEST(SeriesModule, ThreadsDoNotChangeTheSlopes) {
    std::mt19937_64 rng(11);
    const std::vector<double> series = window_kinds::centsWalk(rng, 5000);
    for (std::int32_t n : {8, 64, 300}) {
        const std::vector<double> one = slopesByRolling(series, n, 1);
        for (std::int32_t threads : {0, 2, 3, 8, 1000}) {
            expectSameSlopes(slopesByRolling(series, n, threads), one,
                             "n = " + std::to_string(n) + ", " + std::to_string(threads) +
                                 " threads");
        }
    }
}

// The host's rounding and flushing do not reach the computation.
TEST(SeriesModule, HostFloatingPointSettingsChangeNothing) {
    std::mt19937_64 rng(3);
    const std::vector<double> series = window_kinds::lineWithGaussianNoise(rng, 600);
    const std::vector<double> expected = slopesByRolling(series, 64, 1);
    const std::uint32_t host = readMxcsr();
    const std::uint32_t towardZeroFlushing = 0x1F80 | 0x6000 | 0x8040;
    writeMxcsr(towardZeroFlushing);
    const std::vector<double> rolled = slopesByRolling(series, 64, 2);
    const std::vector<double> streamed = slopesByStream(series, 64);
    const std::uint32_t after = readMxcsr();
    writeMxcsr(host);
    EXPECT_EQ(after, towardZeroFlushing);
    expectSameSlopes(rolled, expected, "rolling");
    expectSameSlopes(streamed, expected, "stream");
}

TEST(SeriesModule, MisuseGetsAStatusAndWritesNothing) {
    const std::vector<double> series(50, 1.0);
    std::vector<double> out(64, 7.25);
    const struct {
        const char* name;
        const double* series;
        std::int32_t count;
        std::int32_t window;
        std::int32_t threads;
        double* out;
    } cases[] = {
        {"null series", nullptr, 50, 4, 1, out.data()},
        {"null output", series.data(), 50, 4, 1, nullptr},
        {"window of 1", series.data(), 50, 1, 1, out.data()},
        {"window of 0", series.data(), 50, 0, 1, out.data()},
        {"negative window", series.data(), 50, -3, 1, out.data()},
        {"series shorter than the window", series.data(), 50, 51, 1, out.data()},
        {"huge window", series.data(), 50, INT32_MAX, 1, out.data()},
        {"negative count", series.data(), -1, 2, 1, out.data()},
        {"negative threads", series.data(), 50, 4, -1, out.data()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(modules().rolling(c.series, c.count, c.window, c.threads, c.out),
                  KELVARA_SERIES_BAD_ARGUMENT)
            << c.name;
        for (double v : out) ASSERT_EQ(bitsOf(v), bitsOf(7.25)) << c.name;
    }

    KelvaraSlopeStream* stream = reinterpret_cast<KelvaraSlopeStream*>(&out);
    EXPECT_EQ(modules().create(1, &stream), KELVARA_SERIES_BAD_ARGUMENT);
    EXPECT_EQ(stream, nullptr);
    EXPECT_EQ(modules().create(4, nullptr), KELVARA_SERIES_BAD_ARGUMENT);
    double slope = 7.25;
    EXPECT_EQ(modules().push(nullptr, 1.0, &slope), KELVARA_SERIES_BAD_ARGUMENT);
    EXPECT_EQ(bitsOf(slope), bitsOf(7.25));
    ASSERT_EQ(modules().create(4, &stream), KELVARA_SERIES_OK);
    EXPECT_EQ(modules().push(stream, 1.0, nullptr), KELVARA_SERIES_BAD_ARGUMENT);
    modules().destroy(stream);
    modules().destroy(nullptr);
}

// A window longer than any memory: a status, not a crash (where the system
// would give that much, the stream is made and released untouched).
TEST(SeriesModule, WindowTooLargeForMemory) {
    KelvaraSlopeStream* stream = nullptr;
    const std::int32_t status = modules().create(INT32_MAX, &stream);
    if (sizeof(void*) == 4) {
        EXPECT_EQ(status, KELVARA_SERIES_OUT_OF_MEMORY);
    } else {
        EXPECT_TRUE(status == KELVARA_SERIES_OUT_OF_MEMORY || status == KELVARA_SERIES_OK);
    }
    EXPECT_EQ(stream == nullptr, status != KELVARA_SERIES_OK);
    modules().destroy(stream);
}

}  // namespace
}  // namespace kelvara_test
