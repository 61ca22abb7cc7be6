#ifndef KELVARA_ESTIMATION_SORT_H
#define KELVARA_ESTIMATION_SORT_H

#include <cstdint>

namespace kelvara {

// Sorts entries[0, n) ascending in place with the library's quicksort:
// median-of-three pivot, insertion sort for ranges of at most 7 elements,
// pending ranges on a fixed stack local to the call (so sorts are reentrant
// and may run on several threads at once).
// Without NaN the result is ascending; the exact placement of values that
// compare equal (+0.0 and -0.0) and of NaN follows from the documented steps
// and is part of the library's results. Allocates nothing, never fails.
// n <= 1 reads and writes nothing.
void sortAscending(double* entries, std::int32_t n);

}  // namespace kelvara

#endif
