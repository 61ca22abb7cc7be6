/*
 * Computes the slope and level of one window in two stages. The rows that the policy keeps are
 * first copied into scratch; then the slope is taken from that copy, from the caller's known value
 * or from the original y, and the level always from the copy. The slope step must therefore leave
 * scratch.x and scratch.y intact.
 */
#include "siegel_window.h"

#include <cmath>
#include <cstdlib>
#include <limits>

#include "core/series_core.h"
#include "exact_window.h"

namespace kelvara {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

const Heap kCHeap{std::malloc, std::free};

// The points a window keeps, copied into scratch (x relative to row t when
// the series has no x), and whether a row held a NaN.
struct KeptPoints {
    std::int32_t count;
    bool sawNaN;
};

KeptPoints keepPoints(const PointSeries& series, NaNPolicy policy, std::int32_t first,
                      std::int32_t t, const SiegelWindowScratch& scratch) {
    KeptPoints kept{0, false};
    for (std::int32_t i = first; i <= t; ++i) {
        // Without x, a window of 4 rows gets x from -3 to 0. Shifting x changes no slope.
        const double x = series.x == nullptr ? static_cast<double>(i - t) : series.x[i];
        const bool hasNaN = std::isnan(x) || std::isnan(series.y[i]);
        kept.sawNaN |= hasNaN;
        // Other policies keep the row, so a count below the number of rows means that omit dropped
        // some.
        if (hasNaN && policy == NaNPolicy::omit) continue;
        scratch.x[kept.count] = x;
        scratch.y[kept.count] = series.y[i];
        ++kept.count;
    }
    return kept;
}

// The slope of the kept points: with x null and every row kept, the
// one-call export's (the rolling function's for a whole window).
double keptSlope(const PointSeries& series, const WindowRule& rule, std::int32_t first,
                 std::int32_t t, const KeptPoints& kept, double knownSlope,
                 const SiegelWindowScratch& scratch) {
    const std::int32_t rows = t - first + 1;
    if (series.x != nullptr || kept.count < rows) {
        return siegelSlope(scratch.x, scratch.y, kept.count, scratch.work, kCHeap);
    }
    // Only a full window has a known slope; shorter ones at the start of the series are computed
    // here.
    if (rows == rule.window) return knownSlope;
    const auto size = static_cast<std::ptrdiff_t>(rows);
    const ExactWindowScratch ordered{scratch.ordered, scratch.ordered + size,
                                     scratch.ordered + 2 * size};
    return exactWindowSlope(series.y + first, rows, ordered);
}

}  // namespace

std::size_t siegelWindowScratchDoubles(std::int32_t rows) {
    // One block each for x and y, two for work and three for ordered.
    return 7 * static_cast<std::size_t>(rows);
}

SiegelWindowScratch siegelWindowScratch(double* memory, std::int32_t rows) {
    const auto size = static_cast<std::ptrdiff_t>(rows);
    return {memory, memory + size, memory + 2 * size, memory + 4 * size};
}

WindowLevel siegelWindowLevel(const PointSeries& series, const WindowRule& rule,
                              std::int32_t t, double knownSlope,
                              const SiegelWindowScratch& scratch) {
    // With window 5, t = 2 gives first 0 and t = 9 gives first 5.
    const std::int32_t first = t + 1 >= rule.window ? t + 1 - rule.window : 0;
    const KeptPoints kept = keepPoints(series, rule.policy, first, t, scratch);
    const bool refused = kept.count < rule.minCount ||
                         (kept.sawNaN && rule.policy == NaNPolicy::propagate);
    // Returning here also keeps kept.count - 1 below from going negative, as minCount is at least
    // 2.
    if (refused) return {kNaN, kNaN};
    const double slope = keptSlope(series, rule, first, t, kept, knownSlope, scratch);
    // Under omit this may be the x of a row before t.
    const double newest = scratch.x[kept.count - 1];
    return {slope, levelAt(scratch.x, scratch.y, kept.count, slope, newest, scratch.work)};
}

}  // namespace kelvara
