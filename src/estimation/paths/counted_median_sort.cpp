#include "estimation/paths/counted_median_sort.h"

#include <cmath>

#include "estimation/order_statistics/exact_median.h"
#include "estimation/arithmetic/exact_slope_compare.h"
#include "estimation/arithmetic/slope_arithmetic.h"
#include "estimation/order_statistics/sort_to_middle.h"
#include "estimation/window_class.h"

namespace kelvara {
namespace {

// A partition with at most this many undecided points per merge level of
// a counting pass (log2 n of them) has their medians computed rather than
// counted: about where two counting passes cost more.
constexpr std::int32_t kComputedPointsPerLevel = 8;

// A point's median against the value of the last classification.
enum Order : unsigned char { kOrderOpen, kOrderBelow, kOrderEqual, kOrderAbove };

struct MedianOracle {
    const CountingPass* pass;
    WindowClass windowClass;
    bool noTinySlopes;
    MedianSeeds seeds;
    std::int32_t pointLower;  // middle indices of a point's n - 1 slopes
    std::int32_t pointUpper;
    unsigned char* orders;    // Order of each point against classifiedValue
    bool classified;
    double classifiedValue;
    std::int32_t computedMaxPoints;  // undecided points worth computing
};

std::int32_t computedMaxPoints(std::int32_t n) {
    return kComputedPointsPerLevel * countingLevels(n);
}

// A point of the sorted array; compares as its median does.
struct MedianHandle {
    MedianOracle* oracle;
    std::int32_t point;
};

double medianOf(MedianOracle* oracle, std::int32_t p) {
    if (oracle->seeds.known[p] == 0) {
        const CountingPass& pass = *oracle->pass;
        // The pass's keys are free between passes.
        oracle->seeds.values[p] =
            pointMedianValue(pass.window, pass.n, p, oracle->windowClass, pass.keys);
        oracle->seeds.known[p] = 1;
    }
    return oracle->seeds.values[p];
}

int compareValues(double a, double b) { return a < b ? -1 : (a > b ? 1 : 0); }

int orderSign(unsigned char order) {
    return order == kOrderBelow ? -1 : (order == kOrderAbove ? 1 : 0);
}

// Sign of median(p) - v from the seeds or the classification alone, or 2
// when neither decides it. v is a median whose value is known.
int seededSign(const MedianOracle* oracle, std::int32_t p, double v) {
    const MedianSeeds& seeds = oracle->seeds;
    if (seeds.seeds[p] == kSeedBelowLow && v >= seeds.low) return -1;
    if (seeds.seeds[p] == kSeedAtOrAboveHigh && v < seeds.high) return 1;
    if (oracle->classified && v == oracle->classifiedValue && oracle->orders[p] != kOrderOpen) {
        return orderSign(oracle->orders[p]);
    }
    return 2;
}

// Sign of median(p) - median(q), the zeros' signs aside.
int compareMedians(MedianOracle* oracle, std::int32_t p, std::int32_t q) {
    const unsigned char* known = oracle->seeds.known;
    const double* values = oracle->seeds.values;
    if (known[p] != 0 && known[q] != 0) return compareValues(values[p], values[q]);
    if (known[q] != 0) {
        const int sign = seededSign(oracle, p, values[q]);
        if (sign != 2) return sign;
    } else if (known[p] != 0) {
        const int sign = seededSign(oracle, q, values[p]);
        if (sign != 2) return -sign;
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

// Before each partition of a range: its pivot is the median of three of
// its first, middle and last elements (sort_steps.h). Where too few of its
// points are undecided against the pivot to pay for two counting passes,
// their medians are computed; otherwise every point is ordered against it.
struct PreparePartition {
    MedianOracle* oracle;
    void operator()(MedianHandle* entries, sort_to_middle::Range range) const {
        const double first = medianOf(oracle, entries[range.low].point);
        const double middle =
            medianOf(oracle, entries[range.low + (range.high - range.low) / 2].point);
        const double last = medianOf(oracle, entries[range.high].point);
        const double low = first < middle ? first : middle;
        const double high = first < middle ? middle : first;
        const double pivot = last < low ? low : (last < high ? last : high);
        std::int32_t undecided = 0;
        for (std::int32_t i = range.low; i <= range.high; ++i) {
            const std::int32_t p = entries[i].point;
            undecided += (oracle->seeds.known[p] == 0 && seededSign(oracle, p, pivot) == 2) ? 1 : 0;
        }
        if (undecided > oracle->computedMaxPoints) {
            classify(oracle, pivot);
            return;
        }
        for (std::int32_t i = range.low; i <= range.high; ++i) {
            const std::int32_t p = entries[i].point;
            if (seededSign(oracle, p, pivot) == 2) medianOf(oracle, p);
        }
    }
};

}  // namespace

std::size_t countedMedianSortBytes(std::int32_t n) {
    const auto count = static_cast<std::size_t>(n);
    const std::size_t flagBytes = (3 * count + 7) / 8 * 8;
    return count * (sizeof(MedianHandle) + sizeof(double)) + flagBytes;
}

MedianSeeds seedsIn(void* memory, std::int32_t n, double low, double high) {
    const auto count = static_cast<std::size_t>(n);
    auto* values = reinterpret_cast<double*>(static_cast<MedianHandle*>(memory) + count);
    auto* flags = reinterpret_cast<unsigned char*>(values + count);
    for (std::size_t p = 0; p < 2 * count; ++p) flags[p] = 0;
    return MedianSeeds{low, high, flags, values, flags + count};
}

double sortedMiddleOfCountedMedians(const CountingPass& pass, bool noTinySlopes,
                                    const MedianSeeds& seeds, void* memory) {
    const std::int32_t n = pass.n;
    auto* handles = static_cast<MedianHandle*>(memory);
    // The orders follow the seeds' two flag arrays.
    unsigned char* orders = seeds.known + n;
    MedianOracle oracle{&pass, classifyWindow(pass.window, n), noTinySlopes, seeds, (n - 2) / 2,
                        (n - 1) / 2, orders, false, 0.0, computedMaxPoints(n)};
    for (std::int32_t p = 0; p < n; ++p) handles[p] = MedianHandle{&oracle, p};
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
