#ifndef KELVARA_ESTIMATION_SORT_MIDDLE_H
#define KELVARA_ESTIMATION_SORT_MIDDLE_H

#include <cstdint>

namespace kelvara {

// The library's sort, run only as far as the middle needs it.
//
// The sort never moves an element out of a range it has split off, so the
// values that end at an index depend only on the steps taken on the ranges
// that hold that index. Following just those ranges (one partition chain,
// two where the two middle indices part ways) leaves exactly what the full
// sort would leave there, NaN and the signs of zeros included, in expected
// linear time instead of n log n.

// Rearranges entries[0, n) so that entries[lower] and entries[upper]
// (0 <= lower <= upper < n) hold what sortAscending(entries, n) would put
// there. Every value is kept; where the others end is unspecified.
void sortMiddle(double* entries, std::int32_t n, std::int32_t lower,
                std::int32_t upper);

// Which elements the sort takes to lower and upper when all count values
// compare equal (a constant window's zeros, whatever their signs): the sort
// then applies a permutation that depends on count alone.
struct MiddleOrigins {
    std::int32_t lower;  // index, before the sort, of what ends at lower
    std::int32_t upper;  // the same for upper
};

// scratch has room for count doubles and is overwritten.
MiddleOrigins middleOriginsOfEqualValues(std::int32_t count, std::int32_t lower,
                                         std::int32_t upper, double* scratch);

// What the sort takes to an index of an array of values whose zeros' signs
// are not yet known: the value, and for a zero the index it started at
// (whose sign the caller then works out; no other result depends on it).
struct MiddleEntry {
    double value;            // a zero's sign unspecified; any NaN for NaN
    std::int32_t zeroOrigin; // for a zero, its index before the sort; else -1
};

struct MiddleEntries {
    MiddleEntry lower;
    MiddleEntry upper;
};

// The entries that sortAscending(values, count) would leave at lower and
// upper (0 <= lower <= upper < count): the sort's comparisons treat +0.0
// and -0.0 alike, so which zero lands there does not depend on their signs.
// values is rearranged.
MiddleEntries middleEntriesOfValues(double* values, std::int32_t count,
                                    std::int32_t lower, std::int32_t upper);

}  // namespace kelvara

#endif
