#include "estimation/order_statistics/sort_middle.h"

#include <cstring>
#include <new>

#include "estimation/order_statistics/sort_steps.h"
#include "estimation/order_statistics/sort_to_middle.h"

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

// A value whose zeros carry the index they started at: a zero is stored as
// a signalling NaN pattern that no arithmetic produces (every NaN value is
// first made the default quiet NaN), with the index in its payload, and
// compares as a zero.
struct TaggedValue {
    std::uint64_t bits;
};

constexpr std::uint64_t kTagMask = 0xFFFC000000000000u;
constexpr std::uint64_t kZeroTag = 0x7FF4000000000000u;
constexpr std::uint64_t kOriginMask = 0x0003FFFFFFFFFFFFu;
constexpr std::uint64_t kQuietNaN = 0x7FF8000000000000u;

bool isTaggedZero(TaggedValue v) { return (v.bits & kTagMask) == kZeroTag; }

double valueOf(TaggedValue v) {
    if (isTaggedZero(v)) return 0.0;
    double value = 0.0;
    std::memcpy(&value, &v.bits, sizeof value);
    return value;
}

TaggedValue tagged(double value, std::int32_t index) {
    if (value == 0.0) return TaggedValue{kZeroTag | static_cast<std::uint64_t>(index)};
    if (value != value) return TaggedValue{kQuietNaN};
    TaggedValue v{0};
    std::memcpy(&v.bits, &value, sizeof value);
    return v;
}

bool operator<(TaggedValue a, TaggedValue b) { return valueOf(a) < valueOf(b); }
bool operator>(TaggedValue a, TaggedValue b) { return valueOf(a) > valueOf(b); }
bool operator<=(TaggedValue a, TaggedValue b) { return valueOf(a) <= valueOf(b); }

MiddleEntry entryOf(TaggedValue v) {
    if (!isTaggedZero(v)) return MiddleEntry{valueOf(v), -1};
    return MiddleEntry{0.0, static_cast<std::int32_t>(v.bits & kOriginMask)};
}

}  // namespace

void sortMiddle(double* entries, std::int32_t n, std::int32_t lower,
                std::int32_t upper) {
    sort_to_middle::followSortToMiddle(entries, n, lower, upper);
}

MiddleEntries middleEntriesOfValues(double* values, std::int32_t count,
                                    std::int32_t lower, std::int32_t upper) {
    static_assert(sizeof(TaggedValue) == sizeof(double), "one TaggedValue per double");
    auto* entries = static_cast<TaggedValue*>(static_cast<void*>(values));
    for (std::int32_t i = 0; i < count; ++i) {
        const double value = values[i];
        new (entries + i) TaggedValue{tagged(value, i)};
    }
    sort_to_middle::followSortToMiddle(entries, count, lower, upper);
    return MiddleEntries{entryOf(entries[lower]), entryOf(entries[upper])};
}

MiddleOrigins middleOriginsOfEqualValues(std::int32_t count, std::int32_t lower,
                                         std::int32_t upper,
                                         double* scratch) {
    // So few values are sorted by insertion alone, which keeps equal ones in
    // their order.
    if (count <= sort_steps::kInsertionSortMaxElements) return MiddleOrigins{lower, upper};
    // The elements live in the scratch block's storage, half a double each.
    static_assert(sizeof(EqualValue) <= sizeof(double),
                  "scratch must hold one EqualValue per double");
    auto* values = static_cast<EqualValue*>(static_cast<void*>(scratch));
    for (std::int32_t i = 0; i < count; ++i) new (values + i) EqualValue{i};
    sort_to_middle::followSortToMiddle(values, count, lower, upper);
    return MiddleOrigins{values[lower].origin, values[upper].origin};
}

}  // namespace kelvara
