#include "boundary/platform_heap.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <cstdlib>
#endif

namespace kelvara {
namespace {

#if defined(_WIN32)
void* allocateBlock(std::size_t bytes) {
    return HeapAlloc(GetProcessHeap(), 0, bytes);
}
void releaseBlock(void* block) { HeapFree(GetProcessHeap(), 0, block); }
#else
void* allocateBlock(std::size_t bytes) { return std::malloc(bytes); }
void releaseBlock(void* block) { std::free(block); }
#endif

constexpr Heap kPlatformHeap{allocateBlock, releaseBlock};

}  // namespace

const Heap& platformHeap() { return kPlatformHeap; }

}  // namespace kelvara
