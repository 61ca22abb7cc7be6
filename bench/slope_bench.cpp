// Speed of the shipped export against the plain reference estimator, side
// by side in one run, over the kinds of windows hosts pass (window_kinds.h).
// For each kind and window size it generates many distinct windows (so no
// branch predictor can learn one), calls both through the export's own
// checks, copy and heap, alternating the two in rounds, checks that every
// result has the same bits, and prints the median of the per-round ratios
// (reference time / export time) and the export's time per call.
//
// usage: kelvara_bench [rounds [windowSize...]]
//
// Single large windows: kelvara_bench --single [windowSize...] times one
// call per size on one window of each of a few kinds (a walk, returns
// around zero, a binade-crossing walk, three price levels), beside the
// estimator without its large-window path (the quadratic path) and the
// plain reference, each through the export's checks, copy and heap; the
// slower two only up to the sizes where they finish in reasonable time.
//
// Windows with gaps: kelvara_bench --marked [rounds [windowSize...]] times
// the export on cents walks and on the same walks with one or three
// samples replaced by NaN, the largest double or infinities, beside the
// reference on the marked ones, and prints the medians of the per-round
// ratios marked / clean and reference / export.
//
// Distance to the machine's limit: kelvara_bench --bound [rounds
// [windowSize...]] times the export, the reference and the slope-only
// bounds (slope_bound.h) on sliding windows of one cents walk, alternating
// them in rounds, and prints the medians of the per-round ratios
// reference / export, export / bound and, where AVX-512 runs, export /
// that wider bound.
//
// One kernel set: kelvara_bench --kernels NAME [--single | --bound] ...
// times, instead of the loaded module, the same call in process (the
// export's floating-point guard, checks, copy and heap) with the kernel
// set NAME forced (kernel_choice.h), which stands in for a machine that
// runs no wider set. The module itself always takes the machine's own
// choice.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "boundary/float_environment.h"
#include "boundary/platform_heap.h"
#include "boundary/window_call.h"
#include "estimation/kernels/kernel_choice.h"
#include "estimation/repeated_median.h"
#include "kelvara_loader.h"
#include "reference/reference_repeated_median.h"
#include "slope_bound.h"
#include "window_kinds.h"

namespace {

constexpr int kDefaultRounds = 5;
constexpr std::int32_t kDefaultSizes[] = {2,  3,  4,  5,  6,  7,  8,   10,  12,   14,
                                          16, 18, 20, 24, 32, 40, 50,  64,  100,  128,
                                          200, 256, 1024, 4096};
// Work per round and estimator, in reference slope evaluations.
constexpr double kSlopesPerRound = 2e7;
constexpr std::int32_t kMaxWindowsPerRound = 20000;

// The reference, which takes no further block from the heap.
double referenceSlope(double* window, std::int32_t n, double* slopes,
                      double* pointMedians, const kelvara::Heap& /*heap*/) {
    return kelvara_reference::repeatedMedianSlope(window, n, slopes, pointMedians);
}

// The reference behind the export's own argument checks, window copy and
// heap, so both sides pay the same per-call overhead.
double KELVARA_CALL referenceCall(const double* samples, std::int32_t fromEnd,
                                  std::int32_t windowSize, std::int32_t sampleCount,
                                  std::int32_t startPosition) {
    return kelvara::evaluateRequest(
        {samples, fromEnd, windowSize, sampleCount, startPosition},
        kelvara::platformHeap(), referenceSlope);
}

// Distinct windows of one kind, each stored with one sample after it (an
// accepted window ends before the array's last element).
struct Windows {
    std::int32_t size;
    std::int32_t count;
    std::vector<double> samples;  // count blocks of size + 1
};

Windows makeWindows(const kelvara_test::WindowKind& kind, std::int32_t n,
                    std::int32_t count) {
    Windows windows{n, count, {}};
    std::mt19937_64 rng(static_cast<std::uint64_t>(n) * 7919u + 1);
    for (std::int32_t i = 0; i < count; ++i) {
        auto window = kind.generate(rng, static_cast<std::size_t>(n));
        windows.samples.insert(windows.samples.end(), window.begin(), window.end());
        windows.samples.push_back(0.0);
    }
    return windows;
}

// The host's array for sampleCount >= 6 must hold six samples at least.
std::int32_t blockSize(const Windows& windows) { return windows.size + 1; }

double runAll(KelvaraRepeatedMedianFn call, const Windows& windows,
              std::vector<double>* results) {
    const std::int32_t block = std::max(blockSize(windows), 6);
    const auto start = std::chrono::steady_clock::now();
    for (std::int32_t i = 0; i < windows.count; ++i) {
        const double* samples = windows.samples.data() +
                                static_cast<std::size_t>(i) * static_cast<std::size_t>(blockSize(windows));
        (*results)[static_cast<std::size_t>(i)] =
            call(samples, 0, windows.size, block, 0);
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count();
}

bool sameBits(double a, double b) {
    if (std::isnan(a) && std::isnan(b)) return true;
    return std::memcmp(&a, &b, sizeof a) == 0;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle]
                                  : (values[middle - 1] + values[middle]) / 2;
}

struct Measurement {
    double ratio;
    double exportNanoseconds;
    bool agree;
};

Measurement measure(KelvaraRepeatedMedianFn exported, const Windows& windows, int rounds) {
    std::vector<double> ours(static_cast<std::size_t>(windows.count));
    std::vector<double> plain(ours.size());
    std::vector<double> ratios;
    std::vector<double> exportTimes;
    bool agree = true;
    // One untimed round first: page faults, caches and clock ramp-up.
    runAll(exported, windows, &ours);
    runAll(referenceCall, windows, &plain);
    for (int round = 0; round < rounds; ++round) {
        const double ourTime = runAll(exported, windows, &ours);
        const double plainTime = runAll(referenceCall, windows, &plain);
        for (std::size_t i = 0; i < ours.size(); ++i) agree &= sameBits(ours[i], plain[i]);
        ratios.push_back(plainTime / ourTime);
        exportTimes.push_back(ourTime / windows.count * 1e9);
    }
    return Measurement{median(ratios), median(exportTimes), agree};
}

// The library's own estimator as the export calls it, behind the same
// checks, copy and heap, but without the export's floating-point
// environment guard.
double KELVARA_CALL unguardedCall(const double* samples, std::int32_t fromEnd,
                                  std::int32_t windowSize, std::int32_t sampleCount,
                                  std::int32_t startPosition) {
    const kelvara::WindowEstimator estimate = kelvara::repeatedMedianSlope;
    return kelvara::evaluateRequest(
        {samples, fromEnd, windowSize, sampleCount, startPosition},
        kelvara::platformHeap(), estimate);
}

// The export's own call (src/boundary/export.cpp) in process, with the
// kernel set that --kernels forced.
double KELVARA_CALL inProcessExport(const double* samples, std::int32_t fromEnd,
                                    std::int32_t windowSize, std::int32_t sampleCount,
                                    std::int32_t startPosition) {
    const kelvara::WindowEstimator estimate = kelvara::repeatedMedianSlope;
    const kelvara::DefaultFloatEnvironment environment;
    return kelvara::DefaultFloatEnvironment::settled(kelvara::evaluateRequest(
        {samples, fromEnd, windowSize, sampleCount, startPosition}, kelvara::platformHeap(),
        estimate));
}

// Forces the kernel set named name for inProcessExport; false, with a
// message, where there is none of that name or this machine does not run it.
bool forceKernelSet(const char* name) {
    int count = 0;
    const kelvara::KernelSet* sets = kelvara::kernelSets(&count);
    for (int s = 0; s < count; ++s) {
        if (std::strcmp(sets[s].name, name) != 0) continue;
        if (!sets[s].supported()) {
            std::fprintf(stderr, "this machine does not run the kernel set %s\n", name);
            return false;
        }
        kelvara::forceKernelSetForTesting(sets[s]);
        return true;
    }
    std::fprintf(stderr, "no kernel set named %s\n", name);
    return false;
}

// What the guard costs where it weighs most, on the smallest windows: per
// size, the median over rounds of the export's time per call, of
// unguardedCall's and of their ratio, at least 15 rounds (they are short).
constexpr std::int32_t kGuardWindows[] = {2, 3, 4, 5, 6, 7, 8};
constexpr int kGuardRounds = 15;

struct GuardMeasurement {
    double exportNanoseconds;
    double unguardedNanoseconds;
    double ratio;
    bool agree;
};

GuardMeasurement measureGuard(KelvaraRepeatedMedianFn exported,
                              const kelvara_test::WindowKind& kind, std::int32_t n,
                              int rounds) {
    const Windows windows = makeWindows(kind, n, kMaxWindowsPerRound);
    std::vector<double> guarded(static_cast<std::size_t>(windows.count));
    std::vector<double> plain(guarded.size());
    std::vector<double> ratios;
    std::vector<double> exportTimes;
    std::vector<double> unguardedTimes;
    bool agree = true;
    for (int round = 0; round < std::max(rounds, kGuardRounds); ++round) {
        const double guardedTime = runAll(exported, windows, &guarded);
        const double plainTime = runAll(unguardedCall, windows, &plain);
        for (std::size_t i = 0; i < guarded.size(); ++i) {
            agree &= sameBits(guarded[i], plain[i]);
        }
        ratios.push_back(guardedTime / plainTime);
        exportTimes.push_back(guardedTime / windows.count * 1e9);
        unguardedTimes.push_back(plainTime / windows.count * 1e9);
    }
    return GuardMeasurement{median(exportTimes), median(unguardedTimes), median(ratios),
                            agree};
}

// The fixed cost table; false when guarded and unguarded results differ.
bool printGuardTable(KelvaraRepeatedMedianFn exported,
                     const kelvara_test::WindowKind& kind, int rounds) {
    std::printf("floating-point guard, %s: ns/call\n", kind.name);
    std::printf("%6s %9s %11s %9s\n", "window", "export", "unguarded", "ratio");
    bool agree = true;
    for (const std::int32_t n : kGuardWindows) {
        const GuardMeasurement m = measureGuard(exported, kind, n, rounds);
        std::printf("%6d %9.1f %11.1f %9.3f\n", n, m.exportNanoseconds,
                    m.unguardedNanoseconds, m.ratio);
        std::fflush(stdout);
        if (!m.agree) {
            std::fprintf(stderr, "floating-point guard, window %d: results differ\n", n);
            agree = false;
        }
    }
    return agree;
}

// Keeps both sides busy for a while before anything is timed, so that the
// first cells of the table do not pay for the processor's clock ramp-up.
void warmUp(KelvaraRepeatedMedianFn exported, const kelvara_test::WindowKind& kind) {
    constexpr double kWarmUpSeconds = 0.5;
    const Windows windows = makeWindows(kind, 16, 1000);
    std::vector<double> results(static_cast<std::size_t>(windows.count));
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() <
           kWarmUpSeconds) {
        runAll(exported, windows, &results);
        runAll(referenceCall, windows, &results);
    }
}

std::int32_t windowsPerRound(std::int32_t n) {
    const double perWindow = static_cast<double>(n) * n * (1 + std::log2(n));
    return static_cast<std::int32_t>(
        std::clamp(kSlopesPerRound / perWindow, 3.0, static_cast<double>(kMaxWindowsPerRound)));
}

// The estimator without the large-window path: no heap for its block.
double withoutBlock(double* window, std::int32_t n, double* slopes,
                    double* pointMedians, const kelvara::Heap& /*heap*/) {
    return kelvara::repeatedMedianSlope(window, n, slopes, pointMedians);
}

double KELVARA_CALL quadraticCall(const double* samples, std::int32_t fromEnd,
                                  std::int32_t windowSize, std::int32_t sampleCount,
                                  std::int32_t startPosition) {
    return kelvara::evaluateRequest(
        {samples, fromEnd, windowSize, sampleCount, startPosition},
        kelvara::platformHeap(), withoutBlock);
}

constexpr std::int32_t kDefaultSingleSizes[] = {10000, 30000, 100000, 1000000};
// Largest windows the quadratic path and the reference are timed on.
constexpr std::int32_t kQuadraticMaxWindow = 30000;
constexpr std::int32_t kReferenceMaxWindow = 10000;

struct SingleTiming {
    double seconds;
    double result;
};

// Median seconds of rounds calls on one window, and its result.
SingleTiming timeSingle(KelvaraRepeatedMedianFn call, const std::vector<double>& series,
                        std::int32_t n, int rounds) {
    std::vector<double> seconds;
    double result = 0.0;
    for (int round = 0; round < rounds; ++round) {
        const auto start = std::chrono::steady_clock::now();
        result = call(series.data(), 0, n, static_cast<std::int32_t>(series.size()), 0);
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        seconds.push_back(elapsed.count());
    }
    return SingleTiming{median(seconds), result};
}

const kelvara_test::WindowKind kSingleKinds[] = {
    {"walk", kelvara_test::window_kinds::centsWalk},
    {"returns", kelvara_test::window_kinds::returnsAroundZero},
    {"binade walk", kelvara_test::window_kinds::binadeCrossingWalk},
    {"three levels", kelvara_test::window_kinds::threePriceLevels},
};

// Times one kind at one size; false when the results differ.
bool timeSingleWindow(const kelvara_test::WindowKind& kind, std::int32_t n,
                      KelvaraRepeatedMedianFn exported) {
    std::mt19937_64 rng(42);
    const auto series = kind.generate(rng, static_cast<std::size_t>(n) + 2);
    const int rounds = n <= 30000 ? 5 : 3;
    const SingleTiming ours = timeSingle(exported, series, n, rounds);
    std::printf("%-13s %8d %12.4f", kind.name, n, ours.seconds);
    if (n <= kQuadraticMaxWindow) {
        const SingleTiming quadratic = timeSingle(quadraticCall, series, n, n <= 10000 ? rounds : 1);
        if (!sameBits(quadratic.result, ours.result)) {
            std::fprintf(stderr, "\n%s, window %d: results differ\n", kind.name, n);
            return false;
        }
        std::printf(" %12.4f %8.1f", quadratic.seconds, quadratic.seconds / ours.seconds);
    } else {
        std::printf(" %12s %8s", "-", "-");
    }
    if (n <= kReferenceMaxWindow) {
        const SingleTiming plain = timeSingle(referenceCall, series, n, 1);
        if (!sameBits(plain.result, ours.result)) {
            std::fprintf(stderr, "\n%s, window %d: results differ\n", kind.name, n);
            return false;
        }
        std::printf(" %12.4f\n", plain.seconds);
    } else {
        std::printf(" %12s\n", "-");
    }
    std::fflush(stdout);
    return true;
}

int runSingleWindows(const std::vector<std::int32_t>& sizes,
                     KelvaraRepeatedMedianFn exported) {
    std::printf("%-13s %8s %12s %12s %8s %12s\n", "kind", "window", "export s",
                "quadratic s", "ratio", "reference s");
    for (const auto& kind : kSingleKinds) {
        for (const std::int32_t n : sizes) {
            if (!timeSingleWindow(kind, n, exported)) return 1;
        }
    }
    return 0;
}

constexpr std::int32_t kDefaultBoundSizes[] = {8,  16, 24,  32,  48,  64,
                                               65, 100, 128, 200, 256, 1024};

// count + n + 1 samples of a cents walk: windows start at 0 ... count - 1,
// each ending before the last sample.
struct SlidingWindows {
    std::int32_t size;
    std::int32_t count;
    std::vector<double> series;
};

SlidingWindows makeSlidingWindows(std::int32_t n, std::int32_t count) {
    std::mt19937_64 rng(static_cast<std::uint64_t>(n) * 104729u + 3);
    return SlidingWindows{
        n, count,
        kelvara_test::window_kinds::centsWalk(rng, static_cast<std::size_t>(count + n + 1))};
}

double runSliding(KelvaraRepeatedMedianFn call, const SlidingWindows& windows,
                  std::vector<double>* results) {
    const auto sampleCount = static_cast<std::int32_t>(windows.series.size());
    const auto start = std::chrono::steady_clock::now();
    for (std::int32_t i = 0; i < windows.count; ++i) {
        (*results)[static_cast<std::size_t>(i)] =
            call(windows.series.data(), 0, windows.size, sampleCount, i);
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count();
}

using SlopeSum = double (*)(const double* window, std::int32_t n);

// Seconds of a slope-only bound over every window; *sum receives the sum
// of all their slope sums.
double runBound(SlopeSum slopeSum, const SlidingWindows& windows, double* sum) {
    double total = 0.0;
    const auto start = std::chrono::steady_clock::now();
    for (std::int32_t i = 0; i < windows.count; ++i) {
        total += slopeSum(windows.series.data() + i, windows.size);
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    *sum = total;
    return elapsed.count();
}

struct BoundMeasurement {
    double exportNanoseconds;
    double referenceOverExport;
    double exportOverBound;
    double exportOverWideBound;
    bool agree;
};

// One bound's per-round ratios export time / bound time, where it runs;
// each round's sum must be the first one's.
struct BoundRounds {
    SlopeSum slopeSum;
    bool runs;
    double firstSum;
    std::vector<double> ratios;

    void warmUp(const SlidingWindows& windows) {
        if (runs) runBound(slopeSum, windows, &firstSum);
    }
    bool addRound(const SlidingWindows& windows, double exportTime) {
        if (!runs) return true;
        double sum = 0.0;
        const double boundTime = runBound(slopeSum, windows, &sum);
        ratios.push_back(exportTime / boundTime);
        return sameBits(sum, firstSum);
    }
    // NaN where the bound does not run, printed as such.
    double medianRatio() const {
        return runs ? median(ratios) : std::numeric_limits<double>::quiet_NaN();
    }
};

BoundMeasurement measureBound(KelvaraRepeatedMedianFn exported,
                              const SlidingWindows& windows, int rounds) {
    std::vector<double> ours(static_cast<std::size_t>(windows.count));
    std::vector<double> plain(ours.size());
    std::vector<double> exportTimes;
    std::vector<double> referenceRatios;
    BoundRounds bound{kelvara_bench::slopeSum, kelvara_bench::slopeBoundRuns(), 0.0, {}};
    BoundRounds wideBound{kelvara_bench::wideSlopeSum, kelvara_bench::wideSlopeBoundRuns(),
                          0.0, {}};
    bool agree = true;
    // One untimed round first: page faults, caches and clock ramp-up.
    runSliding(exported, windows, &ours);
    runSliding(referenceCall, windows, &plain);
    bound.warmUp(windows);
    wideBound.warmUp(windows);
    for (int round = 0; round < rounds; ++round) {
        const double ourTime = runSliding(exported, windows, &ours);
        const double plainTime = runSliding(referenceCall, windows, &plain);
        for (std::size_t i = 0; i < ours.size(); ++i) agree &= sameBits(ours[i], plain[i]);
        exportTimes.push_back(ourTime / windows.count * 1e9);
        referenceRatios.push_back(plainTime / ourTime);
        agree &= bound.addRound(windows, ourTime);
        agree &= wideBound.addRound(windows, ourTime);
    }
    return BoundMeasurement{median(exportTimes), median(referenceRatios), bound.medianRatio(),
                            wideBound.medianRatio(), agree};
}

int runBoundTable(const std::vector<std::int32_t>& sizes, KelvaraRepeatedMedianFn exported,
                  int rounds) {
    const auto& kinds = kelvara_test::hostWindowKinds();
    warmUp(exported, kinds.front());
    std::printf("Sliding windows of a cents walk, medians of %d rounds\n", rounds);
    std::printf("%6s %11s %18s %15s %22s\n", "window", "export ns", "reference/export",
                "export/bound", "export/AVX-512 bound");
    bool allAgree = true;
    for (const std::int32_t n : sizes) {
        const SlidingWindows windows = makeSlidingWindows(n, windowsPerRound(n));
        const BoundMeasurement m = measureBound(exported, windows, rounds);
        std::printf("%6d %11.0f %18.1f %15.2f %22.2f\n", n, m.exportNanoseconds,
                    m.referenceOverExport, m.exportOverBound, m.exportOverWideBound);
        std::fflush(stdout);
        if (!m.agree) {
            std::fprintf(stderr, "window %d: results differ\n", n);
            allAgree = false;
        }
    }
    return allAgree ? 0 : 1;
}

// Windows with gaps: the same cents walks with a few samples replaced by a
// NaN, the largest double (a host's empty value) or infinities.
struct Marker {
    const char* name;
    double values[3];  // placed at distinct random positions
    int count;
};

const Marker kMarkers[] = {
    {"1 NaN", {std::numeric_limits<double>::quiet_NaN()}, 1},
    {"3 NaN",
     {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN(),
      std::numeric_limits<double>::quiet_NaN()},
     3},
    {"1 DBL_MAX", {std::numeric_limits<double>::max()}, 1},
    {"3 DBL_MAX",
     {std::numeric_limits<double>::max(), std::numeric_limits<double>::max(),
      std::numeric_limits<double>::max()},
     3},
    {"1 +inf", {std::numeric_limits<double>::infinity()}, 1},
    {"+inf -inf +inf",
     {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
      std::numeric_limits<double>::infinity()},
     3},
};

constexpr std::int32_t kDefaultMarkedSizes[] = {8, 16, 32, 64, 128, 256, 1024};

Windows markedCopy(const Windows& clean, const Marker& marker) {
    Windows marked = clean;
    std::mt19937_64 rng(static_cast<std::uint64_t>(clean.size) * 31u + 5);
    for (std::int32_t i = 0; i < clean.count; ++i) {
        double* window = marked.samples.data() +
                         static_cast<std::size_t>(i) * static_cast<std::size_t>(blockSize(clean));
        std::int32_t placed[3] = {-1, -1, -1};
        for (int k = 0; k < marker.count && k < clean.size; ++k) {
            std::int32_t at = 0;
            do {
                at = static_cast<std::int32_t>(rng() % static_cast<std::uint64_t>(clean.size));
            } while (at == placed[0] || at == placed[1]);
            placed[k] = at;
            window[at] = marker.values[k];
        }
    }
    return marked;
}

struct MarkedMeasurement {
    double markedOverClean;
    double referenceOverExport;
    bool agree;
};

// Rounds alternate the export on the clean windows, the export on the
// marked ones and the reference on the marked ones.
MarkedMeasurement measureMarked(KelvaraRepeatedMedianFn exported, const Windows& clean,
                                const Windows& marked, int rounds) {
    std::vector<double> ours(static_cast<std::size_t>(clean.count));
    std::vector<double> plain(ours.size());
    std::vector<double> markedRatios;
    std::vector<double> referenceRatios;
    bool agree = true;
    runAll(exported, clean, &ours);
    runAll(exported, marked, &ours);
    runAll(referenceCall, marked, &plain);
    for (int round = 0; round < rounds; ++round) {
        const double cleanTime = runAll(exported, clean, &ours);
        const double markedTime = runAll(exported, marked, &ours);
        const double plainTime = runAll(referenceCall, marked, &plain);
        for (std::size_t i = 0; i < ours.size(); ++i) agree &= sameBits(ours[i], plain[i]);
        markedRatios.push_back(markedTime / cleanTime);
        referenceRatios.push_back(plainTime / markedTime);
    }
    return MarkedMeasurement{median(markedRatios), median(referenceRatios), agree};
}

int runMarkedTable(const std::vector<std::int32_t>& sizes, KelvaraRepeatedMedianFn exported,
                   int rounds) {
    const auto& kinds = kelvara_test::hostWindowKinds();
    warmUp(exported, kinds.front());
    std::printf("Cents walks with gaps, medians of %d rounds: marked time / clean time, "
                "and reference / export on the marked windows\n",
                rounds);
    std::printf("%6s", "window");
    for (const auto& marker : kMarkers) std::printf(" %21s", marker.name);
    std::printf("\n%6s", "");
    for (std::size_t k = 0; k < std::size(kMarkers); ++k) std::printf(" %10s %10s", "m/clean", "ref/exp");
    std::printf("\n");
    bool allAgree = true;
    for (const std::int32_t n : sizes) {
        const Windows clean = makeWindows(kinds.front(), n, windowsPerRound(n));
        std::printf("%6d", n);
        for (const auto& marker : kMarkers) {
            const MarkedMeasurement m = measureMarked(exported, clean, markedCopy(clean, marker), rounds);
            std::printf(" %10.2f %10.1f", m.markedOverClean, m.referenceOverExport);
            std::fflush(stdout);
            if (!m.agree) {
                std::fprintf(stderr, "window %d, %s: results differ\n", n, marker.name);
                allAgree = false;
            }
        }
        std::printf("\n");
    }
    return allAgree ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const char* kernelSet = nullptr;
    if (argc > 2 && std::strcmp(argv[1], "--kernels") == 0) {
        kernelSet = argv[2];
        argc -= 2;
        argv += 2;
    }
    const bool single = argc > 1 && std::strcmp(argv[1], "--single") == 0;
    const bool bound = argc > 1 && std::strcmp(argv[1], "--bound") == 0;
    const bool marked = argc > 1 && std::strcmp(argv[1], "--marked") == 0;
    if (single || bound || marked) {
        --argc;
        ++argv;
    }
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultRounds;
    std::vector<std::int32_t> sizes(std::begin(kDefaultSizes), std::end(kDefaultSizes));
    if (bound) sizes.assign(std::begin(kDefaultBoundSizes), std::end(kDefaultBoundSizes));
    if (marked) sizes.assign(std::begin(kDefaultMarkedSizes), std::end(kDefaultMarkedSizes));
    if (single) {
        sizes.assign(std::begin(kDefaultSingleSizes), std::end(kDefaultSingleSizes));
        if (argc > 1) sizes.clear();
        for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
    } else if (argc > 2) {
        sizes.clear();
        for (int i = 2; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
    }

    const kelvara_host::LoadedModule module(KELVARA_HOST_MODULE);
    KelvaraRepeatedMedianFn exported = module.repeatedMedian();
    if (exported == nullptr) {
        std::fprintf(stderr, "cannot load repeatedMedian from %s\n", KELVARA_HOST_MODULE);
        return 1;
    }
    if (kernelSet != nullptr) {
        if (!forceKernelSet(kernelSet)) return 1;
        exported = inProcessExport;
        std::printf("The export in process, kernel set %s\n", kernelSet);
    }
    if (single) return runSingleWindows(sizes, exported);
    if (bound) return runBoundTable(sizes, exported, rounds);
    if (marked) return runMarkedTable(sizes, exported, rounds);

    const auto& kinds = kelvara_test::hostWindowKinds();
    warmUp(exported, kinds.front());
    std::printf("Median ratio reference time / export time (%d rounds); walk ns/call\n",
                rounds);
    std::printf("%6s %9s", "window", "walk ns");
    for (const auto& kind : kinds) std::printf(" %14s", kind.name);
    std::printf("\n");
    bool allAgree = true;
    for (const std::int32_t n : sizes) {
        std::string row;
        double walkNanoseconds = 0.0;
        for (const auto& kind : kinds) {
            const Windows windows = makeWindows(kind, n, windowsPerRound(n));
            const Measurement m = measure(exported, windows, rounds);
            if (!m.agree) {
                std::fprintf(stderr, "window %d, %s: results differ\n", n, kind.name);
                allAgree = false;
            }
            if (&kind == &kinds.front()) walkNanoseconds = m.exportNanoseconds;
            char cell[32];
            std::snprintf(cell, sizeof cell, " %14.1f", m.ratio);
            row += cell;
        }
        std::printf("%6d %9.0f%s\n", n, walkNanoseconds, row.c_str());
        std::fflush(stdout);
    }
    allAgree &= printGuardTable(exported, kinds.front(), rounds);
    return allAgree ? 0 : 1;
}
