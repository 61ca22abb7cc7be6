#ifndef KELVARA_SERIES_CHUNK_THREADS_H
#define KELVARA_SERIES_CHUNK_THREADS_H

// Chunks of a rolling call computed side by side: chunks[1, count) on
// worker threads, each in the default floating-point environment of its
// own MXCSR, and chunks[0] on the calling thread, whose environment the
// exported call has set; a chunk whose thread cannot be started is
// computed here after chunk 0. workers and started have room for count
// entries. Returns when every chunk is done.

#include <pthread.h>

#include <cstdint>

#include "core/series_core.h"

namespace kelvara {

template <typename Chunk, void (*compute)(const Chunk&)>
void* computeOnWorker(void* chunk) {
    const DefaultFloatEnvironment environment;
    compute(*static_cast<const Chunk*>(chunk));
    return nullptr;
}

template <typename Chunk, void (*compute)(const Chunk&)>
void computeChunksOnThreads(const Chunk* chunks, std::int32_t count, pthread_t* workers,
                            bool* started) {
    for (std::int32_t c = 1; c < count; ++c) {
        void* const argument = const_cast<Chunk*>(&chunks[c]);
        started[c] = pthread_create(&workers[c], nullptr, computeOnWorker<Chunk, compute>,
                                    argument) == 0;
    }
    compute(chunks[0]);
    for (std::int32_t c = 1; c < count; ++c) {
        if (started[c]) {
            pthread_join(workers[c], nullptr);
        } else {
            compute(chunks[c]);
        }
    }
}

}  // namespace kelvara

#endif
