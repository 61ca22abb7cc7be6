#ifndef KELVARA_ESTIMATION_WORKING_HEAP_H
#define KELVARA_ESTIMATION_WORKING_HEAP_H

#include <cstddef>

namespace kelvara {

// Where a call's working memory comes from. allocate returns a block of the
// requested size or nullptr; release takes exactly the blocks it returned.
struct Heap {
    void* (*allocate)(std::size_t bytes);
    void (*release)(void* block);
};

// A heap that has nothing to give: every allocation fails.
const Heap& emptyHeap();

}  // namespace kelvara

#endif
