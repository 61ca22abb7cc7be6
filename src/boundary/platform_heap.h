#ifndef KELVARA_BOUNDARY_PLATFORM_HEAP_H
#define KELVARA_BOUNDARY_PLATFORM_HEAP_H

#include "estimation/working_heap.h"

namespace kelvara {

// The heap the export uses: the process heap through KERNEL32 on Windows
// (no C runtime in the module), malloc and free elsewhere.
const Heap& platformHeap();

}  // namespace kelvara

#endif
