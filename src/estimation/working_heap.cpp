#include "estimation/working_heap.h"

namespace kelvara {
namespace {

void* allocateNothing(std::size_t /*bytes*/) { return nullptr; }
void releaseNothing(void* /*block*/) {}

constexpr Heap kEmptyHeap{allocateNothing, releaseNothing};

}  // namespace

const Heap& emptyHeap() { return kEmptyHeap; }

}  // namespace kelvara
