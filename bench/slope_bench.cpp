// Rolling-window speed of the shipped export against the plain reference
// estimator, side by side in one run. Slides each window size over a long
// random walk of prices rounded to cents, one call per window, alternating
// the two in rounds, and prints per size the median time per call and the
// median of the per-round ratios (reference time / export time).
//
// usage: kelvara_bench [rounds] [windowSize...]
//
// Single large windows: kelvara_bench --single [windowSize...] times one
// call per size on one window of the same walk, beside the estimator
// without its large-window path (the quadratic path) and the plain
// reference, each through the export's checks, copy and heap; the slower
// two only up to the sizes where they finish in reasonable time.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "boundary/platform_heap.h"
#include "boundary/window_call.h"
#include "kelvara_loader.h"
#include "estimation/repeated_median.h"
#include "reference/reference_repeated_median.h"

namespace {

constexpr int kDefaultRounds = 7;
constexpr std::int32_t kDefaultSizes[] = {8, 16, 64, 256, 1024, 4096};
// Work per round and estimator, in reference slope evaluations.
constexpr double kSlopesPerRound = 3e7;

std::vector<double> centsWalk(std::size_t count) {
    std::mt19937_64 rng(42);
    std::vector<double> prices(count);
    long cents = 100000;
    for (auto& price : prices) {
        cents += static_cast<long>(rng() % 41) - 20;
        cents = std::max(cents, 100L);
        price = static_cast<double>(cents) / 100.0;
    }
    return prices;
}

// The reference behind the export's own argument checks, window copy and
// heap, so both sides pay the same per-call overhead.
double KELVARA_CALL referenceCall(const double* samples, std::int32_t fromEnd,
                                 std::int32_t windowSize, std::int32_t sampleCount,
                                 std::int32_t startPosition) {
    return kelvara::evaluateRequest(
        {samples, fromEnd, windowSize, sampleCount, startPosition},
        kelvara::platformHeap(), kelvara_reference::repeatedMedianSlope);
}

struct Timing {
    double seconds;
    double checksum;
};

Timing slide(KelvaraRepeatedMedianFn call, const std::vector<double>& series,
             std::int32_t windowSize, std::int32_t calls) {
    const auto count = static_cast<std::int32_t>(series.size());
    double checksum = 0.0;
    const auto start = std::chrono::steady_clock::now();
    for (std::int32_t position = 0; position < calls; ++position) {
        checksum += call(series.data(), 1, windowSize, count, position);
    }
    const std::chrono::duration<double> elapsed =
        std::chrono::steady_clock::now() - start;
    return Timing{elapsed.count(), checksum};
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle]
                                  : (values[middle - 1] + values[middle]) / 2;
}

// The estimator without the large-window path: no heap for its block.
double KELVARA_CALL quadraticCall(const double* samples, std::int32_t fromEnd,
                                  std::int32_t windowSize, std::int32_t sampleCount,
                                  std::int32_t startPosition) {
    const kelvara::WindowEstimator withoutBlock = kelvara::repeatedMedianSlope;
    return kelvara::evaluateRequest(
        {samples, fromEnd, windowSize, sampleCount, startPosition},
        kelvara::platformHeap(), withoutBlock);
}

constexpr std::int32_t kDefaultSingleSizes[] = {10000, 30000, 100000, 1000000};
// Largest windows the quadratic path and the reference are timed on.
constexpr std::int32_t kQuadraticMaxWindow = 100000;
constexpr std::int32_t kReferenceMaxWindow = 10000;

// Median seconds of rounds calls on the window at position 0, and the
// result (the same on every call).
Timing timeSingle(KelvaraRepeatedMedianFn call, const std::vector<double>& series,
                  std::int32_t n, int rounds) {
    std::vector<double> seconds;
    double result = 0.0;
    for (int round = 0; round < rounds; ++round) {
        const Timing once = slide(call, series, n, 1);
        seconds.push_back(once.seconds);
        result = once.checksum;
    }
    std::sort(seconds.begin(), seconds.end());
    return Timing{seconds[seconds.size() / 2], result};
}

int runSingleWindows(const std::vector<std::int32_t>& sizes,
                     KelvaraRepeatedMedianFn exported) {
    std::printf("%8s %12s %12s %8s %12s\n", "window", "export s", "quadratic s",
                "ratio", "reference s");
    for (const std::int32_t n : sizes) {
        const auto series = centsWalk(static_cast<std::size_t>(n) + 2);
        const int rounds = n <= 30000 ? 5 : 3;
        const Timing ours = timeSingle(exported, series, n, rounds);
        std::printf("%8d %12.4f", n, ours.seconds);
        if (n <= kQuadraticMaxWindow) {
            const Timing quadratic =
                timeSingle(quadraticCall, series, n, n <= 30000 ? rounds : 1);
            if (quadratic.checksum != ours.checksum) {
                std::fprintf(stderr, "\nwindow %d: results differ\n", n);
                return 1;
            }
            std::printf(" %12.4f %8.1f", quadratic.seconds, quadratic.seconds / ours.seconds);
        } else {
            std::printf(" %12s %8s", "-", "-");
        }
        if (n <= kReferenceMaxWindow) {
            const Timing plain = timeSingle(referenceCall, series, n, 1);
            if (plain.checksum != ours.checksum) {
                std::fprintf(stderr, "\nwindow %d: results differ\n", n);
                return 1;
            }
            std::printf(" %12.4f\n", plain.seconds);
        } else {
            std::printf(" %12s\n", "-");
        }
        std::fflush(stdout);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const bool single = argc > 1 && std::strcmp(argv[1], "--single") == 0;
    if (single) {
        --argc;
        ++argv;
    }
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultRounds;
    std::vector<std::int32_t> sizes(std::begin(kDefaultSizes), std::end(kDefaultSizes));
    if (single) {
        sizes.assign(std::begin(kDefaultSingleSizes), std::end(kDefaultSingleSizes));
        if (argc > 1) sizes.clear();
        for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
    } else if (argc > 2) {
        sizes.clear();
        for (int i = 2; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
    }

    const kelvara_host::LoadedModule module(KELVARA_HOST_MODULE);
    const KelvaraRepeatedMedianFn exported = module.repeatedMedian();
    if (exported == nullptr) {
        std::fprintf(stderr, "cannot load repeatedMedian from %s\n",
                     KELVARA_HOST_MODULE);
        return 1;
    }
    if (single) return runSingleWindows(sizes, exported);

    std::printf("%8s %8s %16s %16s %8s\n", "window", "calls", "export ns/call",
                "reference ns/call", "ratio");
    for (const std::int32_t n : sizes) {
        const double perCall = static_cast<double>(n) * n * (1 + std::log2(n));
        const auto calls = static_cast<std::int32_t>(
            std::clamp(kSlopesPerRound / perCall, 3.0, 200000.0));
        const auto series = centsWalk(static_cast<std::size_t>(calls + n + 1));
        std::vector<double> exportTimes, referenceTimes, ratios;
        for (int round = 0; round < rounds; ++round) {
            const Timing ours = slide(exported, series, n, calls);
            const Timing plain = slide(referenceCall, series, n, calls);
            if (ours.checksum != plain.checksum) {
                std::fprintf(stderr, "window %d: results differ\n", n);
                return 1;
            }
            exportTimes.push_back(ours.seconds);
            referenceTimes.push_back(plain.seconds);
            ratios.push_back(plain.seconds / ours.seconds);
        }
        std::printf("%8d %8d %16.0f %16.0f %8.1f\n", n, calls,
                    median(exportTimes) / calls * 1e9,
                    median(referenceTimes) / calls * 1e9, median(ratios));
        std::fflush(stdout);
    }
    return 0;
}
