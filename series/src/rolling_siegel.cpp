#include "rolling_siegel.h"

#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "chunk_threads.h"
#include "core/series_core.h"

namespace kelvara {

namespace {

// Fewest window ends worth a thread of their own.
constexpr std::int32_t kMinimumChunkEnds = 32;

struct Chunk {
    const PointSeries* series;
    const WindowRule* rule;
    std::int32_t begin;  // first window end
    std::int32_t end;    // one past the last
    double* slopes;
    double* levels;
    double* scratch;  // siegelWindowScratchDoubles(rows) doubles
    std::int32_t rows;  // most rows a window holds
};

// The known slope of a whole window ending at t sits in slopes[t] already
// (with x null); every other entry is only written.
void computeChunk(const Chunk& chunk) {
    const SiegelWindowScratch scratch = siegelWindowScratch(chunk.scratch, chunk.rows);
    for (std::int32_t t = chunk.begin; t < chunk.end; ++t) {
        const WindowLevel result =
            siegelWindowLevel(*chunk.series, *chunk.rule, t, chunk.slopes[t], scratch);
        chunk.slopes[t] = result.slope;
        chunk.levels[t] = result.level;
    }
}

std::int32_t chunkCount(std::int32_t ends, std::int32_t threads) {
    return std::max(1, std::min(threads, ends / kMinimumChunkEnds));
}

// With x null: the rolling function's slope of every whole window into
// slopes[window - 1, count), every window that needs it. As the export
// would give it, all of them; under the other policies a window that holds
// a NaN is refused or computed from its kept points, so only the stretches
// of rows without a NaN are rolled over (a window with a NaN is the one
// path's slowest).
RollingOutcome wholeWindowSlopes(const PointSeries& series, const WindowRule& rule,
                                 std::int32_t threads, double* slopes) {
    if (series.x != nullptr || series.count < rule.window) return RollingOutcome::done;
    if (rule.policy == NaNPolicy::asExport) {
        return rollingSlopes(series.y, series.count - rule.window + 1, rule.window, threads,
                             slopes + rule.window - 1);
    }
    std::int32_t begin = 0;
    while (begin < series.count) {
        std::int32_t end = begin;
        while (end < series.count && !std::isnan(series.y[end])) ++end;
        if (end - begin >= rule.window &&
            rollingSlopes(series.y + begin, end - begin - rule.window + 1, rule.window, threads,
                          slopes + begin + rule.window - 1) != RollingOutcome::done) {
            return RollingOutcome::outOfMemory;
        }
        begin = end + 1;
    }
    return RollingOutcome::done;
}

}  // namespace

RollingOutcome rollingSiegel(const PointSeries& series, const WindowRule& rule,
                             std::int32_t threads, double* slopes, double* levels) {
    if (wholeWindowSlopes(series, rule, threads, slopes) != RollingOutcome::done) {
        return RollingOutcome::outOfMemory;
    }
    const std::int32_t count = chunkCount(series.count, threads);
    const auto size = static_cast<std::size_t>(count);
    const std::int32_t rows = std::min(rule.window, series.count);
    const std::size_t scratchDoubles = siegelWindowScratchDoubles(rows);
    auto* const scratch = static_cast<double*>(std::malloc(size * scratchDoubles * sizeof(double)));
    auto* const chunks = static_cast<Chunk*>(std::malloc(size * sizeof(Chunk)));
    auto* const workers = static_cast<pthread_t*>(std::malloc(size * sizeof(pthread_t)));
    auto* const started = static_cast<bool*>(std::malloc(size * sizeof(bool)));
    const bool ready = scratch != nullptr && chunks != nullptr && workers != nullptr &&
                       started != nullptr;
    if (ready) {
        for (std::int32_t c = 0; c < count; ++c) {
            const auto begin = static_cast<std::int32_t>(
                static_cast<std::int64_t>(series.count) * c / count);
            const auto end = static_cast<std::int32_t>(
                static_cast<std::int64_t>(series.count) * (c + 1) / count);
            chunks[c] = {&series, &rule, begin, end, slopes, levels,
                         scratch + static_cast<std::size_t>(c) * scratchDoubles, rows};
        }
        computeChunksOnThreads<Chunk, computeChunk>(chunks, count, workers, started);
    }
    std::free(started);
    std::free(workers);
    std::free(chunks);
    std::free(scratch);
    return ready ? RollingOutcome::done : RollingOutcome::outOfMemory;
}

}  // namespace kelvara
