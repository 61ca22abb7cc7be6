/*
 * Splits the windows into contiguous chunks, builds one state per chunk, then lets threads slide
 * each state over its own windows. Neighbouring chunks read overlapping samples but write disjoint
 * ranges of slopes, so they share no output. All allocation checks and state construction come
 * before any slope is computed, which keeps the output untouched on failure.
 */
#include "rolling_slopes.h"

#include <pthread.h>

#include <algorithm>
#include <cstdlib>
#include <new>

#include "chunk_threads.h"
#include "core/series_core.h"
#include "adaptive_windows.h"

namespace kelvara {

namespace {

// Fewest windows worth a chunk of their own: at least this many, and at
// least n (building a chunk's state costs up to about n steps).
constexpr std::int32_t kMinimumChunkWindows = 64;

struct Chunk {
    AdaptiveWindows* state;
    const double* first;  // the chunk's first window
    double* slopes;       // the chunk's first slope
    std::int32_t windows;
};

// The first window builds the state, and each later one moves it on by one sample, so the windows
// must be taken in order. The chunk must hold at least one window, as slopes[0] is written
// unconditionally.
void computeChunk(const Chunk& chunk) {
    chunk.slopes[0] = chunk.state->first(chunk.first);
    for (std::int32_t k = 1; k < chunk.windows; ++k) {
        chunk.slopes[k] = chunk.state->next(chunk.first + k);
    }
}

// With n = 100 and 8 threads, 300 windows give min(8, 300 / 100) = 3 chunks; with n = 10 the floor
// of 64 applies and they give 4.
std::int32_t chunkCount(std::int32_t windows, std::int32_t n, std::int32_t threads) {
    const std::int32_t worthwhile = std::max(1, windows / std::max(n, kMinimumChunkWindows));
    return std::min(threads, worthwhile);
}

// Chunk c of chunks, its state constructed in place at state.
Chunk makeChunk(const double* series, std::int32_t windows, std::int32_t n,
                double* slopes, std::int32_t c, std::int32_t chunks,
                AdaptiveWindows* state) {
    // The product is taken in 64 bits because windows * c can exceed 32. One chunk's end is the
    // next one's begin: 10 windows in 3 chunks split into [0, 3), [3, 6) and [6, 10).
    const auto begin = static_cast<std::int32_t>(static_cast<std::int64_t>(windows) * c / chunks);
    const auto end =
        static_cast<std::int32_t>(static_cast<std::int64_t>(windows) * (c + 1) / chunks);
    return {new (state) AdaptiveWindows(n, end - begin), series + begin, slopes + begin,
            end - begin};
}

}  // namespace

RollingOutcome rollingSlopes(const double* series, std::int32_t windows,
                             std::int32_t n, std::int32_t threads, double* slopes) {
    const std::int32_t count = chunkCount(windows, n, threads);
    const auto size = static_cast<std::size_t>(count);
    auto* const states =
        static_cast<AdaptiveWindows*>(std::malloc(size * sizeof(AdaptiveWindows)));
    auto* const chunks = static_cast<Chunk*>(std::malloc(size * sizeof(Chunk)));
    auto* const workers = static_cast<pthread_t*>(std::malloc(size * sizeof(pthread_t)));
    auto* const started = static_cast<bool*>(std::malloc(size * sizeof(bool)));
    std::int32_t made = 0;
    bool ready = states != nullptr && chunks != nullptr && workers != nullptr &&
                 started != nullptr;
    // A state that reports not ready is still counted in made before the loop stops, so it is
    // destroyed below too.
    for (; ready && made < count; ++made) {
        chunks[made] = makeChunk(series, windows, n, slopes, made, count, &states[made]);
        ready = chunks[made].state->ready();
    }
    if (ready && made > 0) {
        computeChunksOnThreads<Chunk, computeChunk>(chunks, count, workers, started);
    }
    // Placement new needs explicit destructor calls, made while chunks and states are both still
    // allocated.
    for (std::int32_t c = 0; c < made; ++c) chunks[c].state->~AdaptiveWindows();
    std::free(started);
    std::free(workers);
    std::free(chunks);
    std::free(states);
    return ready ? RollingOutcome::done : RollingOutcome::outOfMemory;
}

}  // namespace kelvara
