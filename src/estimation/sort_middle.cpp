#include "estimation/sort_middle.h"

#include <new>

#include "estimation/sort_to_middle.h"

namespace kelvara {
namespace {

// An element of an array whose values all compare equal, known by where it
// started. The comparisons are those of equal doubles.
struct EqualValue {
    std::int32_t origin;
};
bool operator<(EqualValue /*a*/, EqualValue /*b*/) { return false; }
bool operator>(EqualValue /*a*/, EqualValue /*b*/) { return false; }
bool operator<=(EqualValue /*a*/, EqualValue /*b*/) { return true; }

}  // namespace

void sortMiddle(double* entries, std::int32_t n, std::int32_t lower,
                std::int32_t upper) {
    sort_to_middle::followSortToMiddle(entries, n, lower, upper);
}

MiddleOrigins middleOriginsOfEqualValues(std::int32_t count, std::int32_t lower,
                                         std::int32_t upper,
                                         double* scratch) {
    // The elements live in the scratch block's storage, half a double each.
    static_assert(sizeof(EqualValue) <= sizeof(double),
                  "scratch must hold one EqualValue per double");
    auto* values = static_cast<EqualValue*>(static_cast<void*>(scratch));
    for (std::int32_t i = 0; i < count; ++i) new (values + i) EqualValue{i};
    sort_to_middle::followSortToMiddle(values, count, lower, upper);
    return MiddleOrigins{values[lower].origin, values[upper].origin};
}

}  // namespace kelvara
