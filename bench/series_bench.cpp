// Speed of the series library against one export call per window, side by
// side in one run. For each window size it makes one series of a kind
// (window_kinds.h), computes the slope of every window three ways: one
// call of the one-call module per window, the rolling function on one
// thread, the stream; it alternates them in rounds, checks that all three
// give the same bits, and prints the time per window of each and the
// median over the rounds of the ratios (export time / rolling time, stream
// time / rolling time).
//
// usage: kelvara_series_bench [--kind NAME] [rounds [windowSize...]]
//
// Series with gaps: kelvara_series_bench --gaps [rounds] times the rolling
// function on cents walks with one NaN or one largest double in every 100
// or 1,000 samples against the same walks clean (marked / clean).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "kelvara_loader.h"
#include "kelvara_series.h"
#include "test_support.h"
#include "window_kinds.h"

#ifndef KELVARA_SERIES_MODULE
#error "KELVARA_SERIES_MODULE names the series module"
#endif

namespace {

constexpr int kDefaultRounds = 5;
constexpr std::int32_t kDefaultSizes[] = {8, 12, 16, 24, 32, 64, 128, 256, 512, 1024};
// Work per round and way, in slope evaluations of the per-window calls.
constexpr double kSlopesPerRound = 3e7;
constexpr std::int32_t kMaxWindows = 100000;

struct Functions {
    KelvaraRepeatedMedianFn repeatedMedian;
    KelvaraRollingSlopesFn rolling;
    KelvaraStreamCreateFn create;
    KelvaraStreamPushFn push;
    KelvaraStreamDestroyFn destroy;
};

template <typename Function>
Function resolve(const kelvara_host::LoadedModule& module, const char* name) {
    return reinterpret_cast<Function>(reinterpret_cast<void*>(module.resolve(name)));
}

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The series with five samples before it, so every window's export call
// has the array of at least six samples it requires.
struct Series {
    std::vector<double> padded;
    std::int32_t count;
    const double* samples() const { return padded.data() + 5; }
};

double byExport(const Functions& f, const Series& s, std::int32_t n, double* out) {
    const auto start = Clock::now();
    for (std::int32_t t = n - 1; t < s.count; ++t) {
        out[t - n + 1] = f.repeatedMedian(s.padded.data(), 1, n, s.count + 5, s.count - 1 - t);
    }
    return secondsSince(start);
}

double byRolling(const Functions& f, const Series& s, std::int32_t n, double* out) {
    const auto start = Clock::now();
    if (f.rolling(s.samples(), s.count, n, 1, out) != KELVARA_SERIES_OK) std::exit(1);
    return secondsSince(start);
}

double byStream(const Functions& f, const Series& s, std::int32_t n, double* out) {
    const auto start = Clock::now();
    KelvaraSlopeStream* stream = nullptr;
    if (f.create(n, &stream) != KELVARA_SERIES_OK) std::exit(1);
    double slope = 0.0;
    for (std::int32_t i = 0; i < n - 1; ++i) f.push(stream, s.samples()[i], &slope);
    for (std::int32_t i = n - 1; i < s.count; ++i) {
        f.push(stream, s.samples()[i], &out[i - n + 1]);
    }
    f.destroy(stream);
    return secondsSince(start);
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t m = values.size() / 2;
    return values.size() % 2 == 1 ? values[m] : (values[m - 1] + values[m]) / 2;
}

bool sameSlopes(const std::vector<double>& a, const std::vector<double>& b) {
    for (std::size_t k = 0; k < a.size(); ++k) {
        if (!kelvara_test::sameResult(a[k], b[k])) return false;
    }
    return true;
}

// One line of the table; false when the three ways disagree.
bool benchSize(const Functions& f, const kelvara_test::WindowKind& kind, std::int32_t n,
               int rounds) {
    const double perWindow = static_cast<double>(n) * static_cast<double>(n);
    // At least 4 n windows, so that building the state at the start (about
    // n steps' work) weighs little, as on a long history.
    const auto windows = static_cast<std::int32_t>(std::clamp(
        kSlopesPerRound / perWindow, 4.0 * n, static_cast<double>(std::max(kMaxWindows, 4 * n))));
    std::mt19937_64 rng(static_cast<std::uint64_t>(n) * 104729u + 3);
    Series s{std::vector<double>(5, 0.0), windows + n - 1};
    const auto samples = kind.generate(rng, static_cast<std::size_t>(s.count));
    s.padded.insert(s.padded.end(), samples.begin(), samples.end());
    const auto size = static_cast<std::size_t>(windows);
    std::vector<double> exported(size), rolled(size), streamed(size);
    std::vector<double> exportTimes, rollingTimes, streamTimes, speedups, streamRatios;
    for (int round = 0; round < rounds; ++round) {
        exportTimes.push_back(byExport(f, s, n, exported.data()));
        rollingTimes.push_back(byRolling(f, s, n, rolled.data()));
        streamTimes.push_back(byStream(f, s, n, streamed.data()));
        speedups.push_back(exportTimes.back() / rollingTimes.back());
        streamRatios.push_back(streamTimes.back() / rollingTimes.back());
    }
    const bool same = sameSlopes(rolled, exported) && sameSlopes(streamed, exported);
    const double us = 1e6 / windows;
    std::printf("| %s | %d | %.3f | %.3f | %.3f | %.2fx | %.2f |%s\n", kind.name, n,
                median(exportTimes) * us, median(rollingTimes) * us, median(streamTimes) * us,
                median(speedups), median(streamRatios), same ? "" : " DIFFERENT RESULTS");
    return same;
}

// Series with gaps: a cents walk with every period-th sample replaced by a
// marker (a NaN, the largest double), against the same walk clean.
struct Gap {
    const char* name;
    double marker;
    std::int32_t period;
};

const Gap kGaps[] = {
    {"1 NaN in 100", std::numeric_limits<double>::quiet_NaN(), 100},
    {"1 NaN in 1,000", std::numeric_limits<double>::quiet_NaN(), 1000},
    {"1 DBL_MAX in 100", std::numeric_limits<double>::max(), 100},
    {"1 DBL_MAX in 1,000", std::numeric_limits<double>::max(), 1000},
};

constexpr std::int32_t kGapSizes[] = {20, 64, 256, 1024};

// Medians over rounds of the rolling call's time on the series with each
// gap over its time on the clean series, alternating them in rounds.
bool benchGaps(const Functions& f, int rounds) {
    std::printf("| window |");
    for (const Gap& gap : kGaps) std::printf(" %s: marked / clean |", gap.name);
    std::printf("\n|---|---|---|---|---|\n");
    for (const std::int32_t n : kGapSizes) {
        const std::int32_t count = std::max(20000, 40 * n);
        std::mt19937_64 rng(static_cast<std::uint64_t>(n) * 7u + 1);
        Series clean{std::vector<double>(5, 0.0), count};
        const auto samples = kelvara_test::window_kinds::centsWalk(rng, static_cast<std::size_t>(count));
        clean.padded.insert(clean.padded.end(), samples.begin(), samples.end());
        std::vector<double> out(static_cast<std::size_t>(count));
        std::printf("| %d |", n);
        for (const Gap& gap : kGaps) {
            Series marked = clean;
            for (std::int32_t i = gap.period / 2; i < count; i += gap.period) {
                marked.padded[static_cast<std::size_t>(i) + 5] = gap.marker;
            }
            std::vector<double> ratios;
            for (int round = 0; round < rounds; ++round) {
                const double cleanTime = byRolling(f, clean, n, out.data());
                ratios.push_back(byRolling(f, marked, n, out.data()) / cleanTime);
            }
            std::printf(" %.2f |", median(ratios));
            std::fflush(stdout);
        }
        std::printf("\n");
    }
    return true;
}

const kelvara_test::WindowKind* findKind(const char* name) {
    for (const auto& kind : kelvara_test::hostWindowKinds()) {
        if (std::strcmp(kind.name, name) == 0) return &kind;
    }
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    const kelvara_host::LoadedModule one(KELVARA_HOST_MODULE);
    const kelvara_host::LoadedModule series(KELVARA_SERIES_MODULE);
    if (!one.loaded() || !series.loaded()) {
        std::fprintf(stderr, "cannot load %s or %s\n", KELVARA_HOST_MODULE, KELVARA_SERIES_MODULE);
        return 1;
    }
    const Functions f{one.repeatedMedian(),
                      resolve<KelvaraRollingSlopesFn>(series, "kelvaraRollingSlopes"),
                      resolve<KelvaraStreamCreateFn>(series, "kelvaraStreamCreate"),
                      resolve<KelvaraStreamPushFn>(series, "kelvaraStreamPush"),
                      resolve<KelvaraStreamDestroyFn>(series, "kelvaraStreamDestroy")};
    int arg = 1;
    if (arg < argc && std::strcmp(argv[arg], "--gaps") == 0) {
        const int rounds = arg + 1 < argc ? std::max(1, std::atoi(argv[arg + 1])) : 3;
        return benchGaps(f, rounds) ? 0 : 1;
    }
    const kelvara_test::WindowKind* kind = findKind("walk");
    if (arg + 1 < argc && std::strcmp(argv[arg], "--kind") == 0) {
        kind = findKind(argv[arg + 1]);
        if (kind == nullptr) {
            std::fprintf(stderr, "no window kind '%s'\n", argv[arg + 1]);
            return 2;
        }
        arg += 2;
    }
    const int rounds = arg < argc ? std::max(1, std::atoi(argv[arg++])) : kDefaultRounds;
    std::vector<std::int32_t> sizes;
    for (; arg < argc; ++arg) sizes.push_back(static_cast<std::int32_t>(std::atoi(argv[arg])));
    if (sizes.empty()) sizes.assign(std::begin(kDefaultSizes), std::end(kDefaultSizes));
    std::printf("| kind | n | export µs/window | rolling µs/window | stream µs/window "
                "| rolling speedup | stream / rolling |\n|---|---|---|---|---|---|---|\n");
    bool same = true;
    for (std::int32_t n : sizes) same = benchSize(f, *kind, std::max(n, 2), rounds) && same;
    return same ? 0 : 1;
}
