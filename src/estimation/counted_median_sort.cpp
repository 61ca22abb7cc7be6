#include "estimation/counted_median_sort.h"

#include <cmath>

#include "estimation/exact_median.h"
#include "estimation/exact_slope_compare.h"
#include "estimation/slope_arithmetic.h"
#include "estimation/sort_to_middle.h"
#include "estimation/window_class.h"

namespace kelvara {
namespace {

// Ranges of at most this many points have all their medians computed
// rather than counted: about where two counting passes cost more.
constexpr std::int32_t kComputedRangeMaxPoints = 48;

// A point's median against the value of the last classification.
enum Order : unsigned char { kOrderOpen, kOrderBelow, kOrderEqual, kOrderAbove };

struct MedianOracle {
    const CountingPass* pass;
    WindowClass windowClass;
    bool noTinySlopes;
    std::int32_t pointLower;  // middle indices of a point's n - 1 slopes
    std::int32_t pointUpper;
    double* values;           // values[p], once known[p]: point p's median
    unsigned char* known;     // (the sign of a zero unspecified)
    unsigned char* orders;    // Order of each point against classifiedValue
    bool classified;
    double classifiedValue;
};

// A point of the sorted array; compares as its median does.
struct MedianHandle {
    MedianOracle* oracle;
    std::int32_t point;
};

double medianOf(MedianOracle* oracle, std::int32_t p) {
    if (oracle->known[p] == 0) {
        const CountingPass& pass = *oracle->pass;
        // The pass's keys are free between passes.
        oracle->values[p] = pointMedianValue(pass.window, pass.n, p, oracle->windowClass, pass.keys);
        oracle->known[p] = 1;
    }
    return oracle->values[p];
}

int compareValues(double a, double b) { return a < b ? -1 : (a > b ? 1 : 0); }

int orderSign(unsigned char order) {
    return order == kOrderBelow ? -1 : (order == kOrderAbove ? 1 : 0);
}

// Sign of median(p) - median(q), the zeros' signs aside.
int compareMedians(MedianOracle* oracle, std::int32_t p, std::int32_t q) {
    if (oracle->classified) {
        if (oracle->known[q] != 0 && oracle->values[q] == oracle->classifiedValue &&
            oracle->orders[p] != kOrderOpen) {
            return orderSign(oracle->orders[p]);
        }
        if (oracle->known[p] != 0 && oracle->values[p] == oracle->classifiedValue &&
            oracle->orders[q] != kOrderOpen) {
            return -orderSign(oracle->orders[q]);
        }
    }
    return compareValues(medianOf(oracle, p), medianOf(oracle, q));
}

bool operator<(MedianHandle a, MedianHandle b) {
    return compareMedians(a.oracle, a.point, b.point) < 0;
}
bool operator>(MedianHandle a, MedianHandle b) {
    return compareMedians(a.oracle, a.point, b.point) > 0;
}
bool operator<=(MedianHandle a, MedianHandle b) {
    return compareMedians(a.oracle, a.point, b.point) <= 0;
}

bool usableThreshold(double t) {
    return t == 0.0 || (std::fabs(t) >= kMinSlopeThreshold && std::fabs(t) <= kMaxSlopeThreshold);
}

// Flags of a point from the counts at a threshold: its lower and its upper
// middle slope below it.
constexpr unsigned char kLowerBelowV = 1;
constexpr unsigned char kUpperBelowV = 2;
constexpr unsigned char kLowerBelowNext = 4;
constexpr unsigned char kUpperBelowNext = 8;

bool countMiddlesBelow(MedianOracle* oracle, double t, unsigned char lowerFlag,
                       unsigned char upperFlag) {
    const CountedPoint* points = countSlopesBelow(*oracle->pass, t);
    if (points == nullptr) return false;
    for (std::int32_t k = 0; k < oracle->pass->n; ++k) {
        const CountedPoint point = points[k];
        unsigned char flags = oracle->orders[point.position];
        if (point.below > oracle->pointLower) flags |= lowerFlag;
        if (point.below > oracle->pointUpper) flags |= upperFlag;
        oracle->orders[point.position] = flags;
    }
    return true;
}

// Orders every point's median against v, from its middles a <= b: below v
// when b < v, above when a > v, equal when a = b = v; open otherwise. The
// next threshold above v stands for "at most v"; above 0 it is
// kMinSlopeThreshold, where no slope lies between the two.
void classify(MedianOracle* oracle, double v) {
    oracle->classified = false;
    if (v == 0.0 && !oracle->noTinySlopes) return;
    const double next = v == 0.0 ? kMinSlopeThreshold : nextAbove(v);
    if (!usableThreshold(v) || !usableThreshold(next)) return;
    const std::int32_t n = oracle->pass->n;
    for (std::int32_t p = 0; p < n; ++p) oracle->orders[p] = 0;
    if (!countMiddlesBelow(oracle, v, kLowerBelowV, kUpperBelowV) ||
        !countMiddlesBelow(oracle, next, kLowerBelowNext, kUpperBelowNext)) {
        return;
    }
    for (std::int32_t p = 0; p < n; ++p) {
        const unsigned char flags = oracle->orders[p];
        unsigned char order = kOrderOpen;
        if ((flags & kUpperBelowV) != 0) {
            order = kOrderBelow;
        } else if ((flags & kLowerBelowNext) == 0) {
            order = kOrderAbove;
        } else if ((flags & kLowerBelowV) == 0 && (flags & kUpperBelowNext) != 0) {
            order = kOrderEqual;
        }
        oracle->orders[p] = order;
    }
    oracle->classified = true;
    oracle->classifiedValue = v;
}

// Before each partition: a small range has its medians computed; a large
// one has every point ordered against its pivot, the median of three of
// its first, middle and last elements (sort_steps.h).
struct PreparePartition {
    MedianOracle* oracle;
    void operator()(MedianHandle* entries, sort_to_middle::Range range) const {
        if (range.high - range.low + 1 <= kComputedRangeMaxPoints) {
            for (std::int32_t i = range.low; i <= range.high; ++i) {
                medianOf(oracle, entries[i].point);
            }
            return;
        }
        const double first = medianOf(oracle, entries[range.low].point);
        const double middle =
            medianOf(oracle, entries[range.low + (range.high - range.low) / 2].point);
        const double last = medianOf(oracle, entries[range.high].point);
        const double low = first < middle ? first : middle;
        const double high = first < middle ? middle : first;
        const double pivot = last < low ? low : (last < high ? last : high);
        if (!(oracle->classified && oracle->classifiedValue == pivot)) classify(oracle, pivot);
    }
};

}  // namespace

std::size_t countedMedianSortBytes(std::int32_t n) {
    const auto count = static_cast<std::size_t>(n);
    const std::size_t flagBytes = (2 * count + 7) / 8 * 8;
    return count * (sizeof(MedianHandle) + sizeof(double)) + flagBytes;
}

double sortedMiddleOfCountedMedians(const CountingPass& pass, bool noTinySlopes,
                                    void* memory) {
    const std::int32_t n = pass.n;
    const auto count = static_cast<std::size_t>(n);
    auto* handles = static_cast<MedianHandle*>(memory);
    auto* values = reinterpret_cast<double*>(handles + count);
    auto* known = reinterpret_cast<unsigned char*>(values + count);
    MedianOracle oracle{&pass,           classifyWindow(pass.window, n),
                        noTinySlopes,    (n - 2) / 2,
                        (n - 1) / 2,     values,
                        known,           known + count,
                        false,           0.0};
    for (std::int32_t p = 0; p < n; ++p) {
        handles[p] = MedianHandle{&oracle, p};
        known[p] = 0;
    }
    const std::int32_t lower = (n - 1) / 2;
    const std::int32_t upper = n % 2 == 0 ? lower + 1 : lower;
    sort_to_middle::followSortToMiddle(handles, n, lower, upper, PreparePartition{&oracle});
    const double lowerMedian = pointMedian(pass.window, n, handles[lower].point,
                                           oracle.windowClass, pass.keys);
    if (upper == lower) return lowerMedian;
    const double upperMedian = pointMedian(pass.window, n, handles[upper].point,
                                           oracle.windowClass, pass.keys);
    return midpoint(upperMedian, lowerMedian);
}

}  // namespace kelvara
