#include "estimation/timestamped/slope_counting.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "estimation/arithmetic/exact_slope_compare.h"

namespace kelvara {

namespace {

// Bounds of countable points and thresholds (see the header).
constexpr double kMaxCountableMagnitude = 0x1p400;
constexpr int kLowestCountableBit = -400;
constexpr double kMinCountableThreshold = 0x1p-399;
constexpr double kMaxCountableThreshold = 0x1p399;

// Where a difference may be rounded, a slope is its quotient times a factor
// within 3.0001 * 2^-53 of 1: quotients at least this many doubles away
// from t are surely on their side of it.
constexpr int kRoundingSteps = 8;

// Doubles of a point's key y - beta * x: y, -p, -e, h with p + e = t * x.
constexpr int kKeyTerms = 4;

// Veltkamp's splitter for 53-bit significands: halves of 26 bits.
constexpr double kSplitter = 0x1p27 + 1.0;

// Whether values are within the bounds, and *exact whether their
// differences are all exact.
bool countable(const double* values, std::int32_t n, bool* exact) {
    ComparableWindow comparable{};
    const bool bounded = windowSlopesAreComparable(values, n, &comparable) &&
                         comparable.magnitude <= kMaxCountableMagnitude &&
                         comparable.lowestBit >= kLowestCountableBit;
    *exact = bounded && comparable.differencesExact;
    return bounded;
}

// t moved kRoundingSteps doubles up (upwards) or down.
double stepped(double t, bool upwards) {
    double v = t;
    for (int i = 0; i < kRoundingSteps; ++i) v = upwards ? nextAbove(v) : -nextAbove(-v);
    return v;
}

// The threshold of the real quotients below t itself (no rounding to t).
SlopeThreshold quotientThreshold(double t, bool orEqual) {
    SlopeThreshold threshold = makeSlopeThreshold(t);
    threshold.halfGap = 0.0;
    threshold.tieRoundsDown = orEqual;
    return threshold;
}

std::size_t alignedBytes(std::size_t bytes) {
    constexpr std::size_t kAlignment = alignof(double);
    return (bytes + kAlignment - 1) / kAlignment * kAlignment;
}

}  // namespace

struct SlopeCounter {
    const double* y;
    std::int32_t n;
    bool exactDifferences;    // every fl(x[j] - x[l]) and fl(y[j] - y[l]) exact
    double* centered;         // x[i] - x[0] where that is exact, else x[i]
    double* keys;             // kKeyTerms doubles a point
    std::int32_t* byX;        // points in ascending x
    std::int32_t* groupEnd;   // by position in byX: one past its equal-x group
    std::int32_t* byKey;      // points in ascending key
    std::int32_t* rank;       // dense rank of each point's key
    std::int32_t* tree;       // Fenwick tree over ranks, n + 1 counts
};

namespace {

// Exactly whether point a's key is below point b's.
bool keyBelow(const double* keys, std::int32_t a, std::int32_t b) {
    const double* ka = keys + static_cast<std::ptrdiff_t>(a) * kKeyTerms;
    const double* kb = keys + static_cast<std::ptrdiff_t>(b) * kKeyTerms;
    const double terms[2 * kKeyTerms] = {ka[0], ka[1], ka[2], ka[3],
                                         -kb[0], -kb[1], -kb[2], -kb[3]};
    return exactSumSign(terms, 2 * kKeyTerms) < 0;
}

// Each point's key at threshold: y - (p + e) + halfGap * x, p + e = t * x
// exactly (Dekker's product over Veltkamp's halves).
void fillKeys(SlopeCounter* counter, const SlopeThreshold& threshold) {
    for (std::int32_t i = 0; i < counter->n; ++i) {
        const double x = counter->centered[i];
        const double split = kSplitter * x;
        const double xHigh = split - (split - x);
        const double xLow = x - xHigh;
        const double product = threshold.value * x;
        const double error = ((threshold.high * xHigh - product) + threshold.high * xLow +
                              threshold.low * xHigh) +
                             threshold.low * xLow;
        double* key = counter->keys + static_cast<std::ptrdiff_t>(i) * kKeyTerms;
        key[0] = counter->y[i];
        key[1] = -product;
        key[2] = -error;
        key[3] = threshold.halfGap * x;
    }
}

void rankKeys(SlopeCounter* counter) {
    const double* keys = counter->keys;
    std::int32_t* const byKey = counter->byKey;
    for (std::int32_t i = 0; i < counter->n; ++i) byKey[i] = i;
    std::sort(byKey, byKey + counter->n,
              [keys](std::int32_t a, std::int32_t b) { return keyBelow(keys, a, b); });
    std::int32_t rank = 0;
    counter->rank[byKey[0]] = 0;
    for (std::int32_t i = 1; i < counter->n; ++i) {
        if (keyBelow(keys, byKey[i - 1], byKey[i])) ++rank;
        counter->rank[byKey[i]] = rank;
    }
}

// Fenwick tree over ranks 0 .. n - 1.
void clearTree(SlopeCounter* counter) {
    std::fill(counter->tree, counter->tree + counter->n + 1, 0);
}

void enter(SlopeCounter* counter, std::int32_t rank) {
    for (std::int32_t i = rank + 1; i <= counter->n; i += i & -i) ++counter->tree[i];
}

// How many entered ranks are at most rank (rank >= -1).
std::int32_t enteredUpTo(const SlopeCounter* counter, std::int32_t rank) {
    std::int32_t count = 0;
    for (std::int32_t i = rank + 1; i > 0; i -= i & -i) count += counter->tree[i];
    return count;
}

}  // namespace

std::size_t slopeCounterBytes(std::int32_t n) {
    const auto size = static_cast<std::size_t>(n);
    return alignedBytes(sizeof(SlopeCounter)) + (1 + kKeyTerms) * size * sizeof(double) +
           alignedBytes((5 * size + 1) * sizeof(std::int32_t));
}

SlopeCounter* makeSlopeCounter(const double* x, const double* y, std::int32_t n,
                               void* memory) {
    bool exactX = false;
    bool exactY = false;
    if (n < 2 || !countable(x, n, &exactX) || !countable(y, n, &exactY)) return nullptr;
    auto* const doubles = static_cast<double*>(static_cast<void*>(
        static_cast<char*>(memory) + alignedBytes(sizeof(SlopeCounter))));
    const auto size = static_cast<std::ptrdiff_t>(n);
    auto* const ints =
        static_cast<std::int32_t*>(static_cast<void*>(doubles + (1 + kKeyTerms) * size));
    auto* const counter = new (memory)
        SlopeCounter{y,    n,           exactX && exactY, doubles,         doubles + size,
                     ints, ints + size, ints + 2 * size,  ints + 3 * size, ints + 4 * size};
    for (std::int32_t i = 0; i < n; ++i) counter->centered[i] = exactX ? x[i] - x[0] : x[i];
    bool exactCentered = false;
    if (!countable(counter->centered, n, &exactCentered)) return nullptr;
    const double* centered = counter->centered;
    for (std::int32_t i = 0; i < n; ++i) counter->byX[i] = i;
    std::sort(counter->byX, counter->byX + n, [centered](std::int32_t a, std::int32_t b) {
        return centered[a] < centered[b];
    });
    std::int32_t end = n;
    for (std::int32_t p = n - 1; p >= 0; --p) {
        if (p + 1 < n && centered[counter->byX[p]] != centered[counter->byX[p + 1]]) end = p + 1;
        counter->groupEnd[p] = end;
    }
    return counter;
}

bool thresholdIsCountable(double t) {
    const double magnitude = std::fabs(t);
    return t == 0.0 ||
           (magnitude >= kMinCountableThreshold && magnitude <= kMaxCountableThreshold);
}

namespace {

// below[j] = point j's slopes below threshold.value, or on it too where
// threshold.tieRoundsDown is set for t = 0.
void countAgainst(SlopeCounter* counter, const SlopeThreshold& threshold,
                  std::int32_t* below) {
    fillKeys(counter, threshold);
    rankKeys(counter);
    const bool tieBelow = threshold.tieRoundsDown;
    const std::int32_t n = counter->n;
    // Partners to the left (smaller x): below when their key is greater.
    clearTree(counter);
    for (std::int32_t start = 0, entered = 0; start < n;) {
        const std::int32_t end = counter->groupEnd[start];
        for (std::int32_t p = start; p < end; ++p) {
            const std::int32_t j = counter->byX[p];
            const std::int32_t r = counter->rank[j];
            below[j] = entered - enteredUpTo(counter, tieBelow ? r - 1 : r);
        }
        for (std::int32_t p = start; p < end; ++p) enter(counter, counter->rank[counter->byX[p]]);
        entered += end - start;
        start = end;
    }
    // Partners to the right (greater x): below when their key is smaller.
    clearTree(counter);
    for (std::int32_t end = n; end > 0;) {
        std::int32_t start = end - 1;
        while (start > 0 && counter->groupEnd[start - 1] == end) --start;
        for (std::int32_t p = start; p < end; ++p) {
            const std::int32_t j = counter->byX[p];
            const std::int32_t r = counter->rank[j];
            below[j] += enteredUpTo(counter, tieBelow ? r : r - 1);
        }
        for (std::int32_t p = start; p < end; ++p) enter(counter, counter->rank[counter->byX[p]]);
        end = start;
    }
}

}  // namespace

void countSlopesBelow(SlopeCounter* counter, double t, std::int32_t* below) {
    if (counter->exactDifferences) {
        countAgainst(counter, makeSlopeThreshold(t), below);
    } else {
        countAgainst(counter, quotientThreshold(t == 0.0 ? 0.0 : stepped(t, false), false), below);
    }
}

bool countsAreExact(const SlopeCounter* counter) { return counter->exactDifferences; }

bool upToIsCountable(double t) {
    return t == 0.0 || thresholdIsCountable(nextAbove(t));
}

void countSlopesUpTo(SlopeCounter* counter, double t, std::int32_t* upTo) {
    // No nonzero slope of countable points rounds to zero: a slope is at
    // most 0 exactly when its quotient is.
    if (t == 0.0) {
        countAgainst(counter, quotientThreshold(0.0, true), upTo);
    } else if (counter->exactDifferences) {
        countAgainst(counter, makeSlopeThreshold(nextAbove(t)), upTo);
    } else {
        countAgainst(counter, quotientThreshold(stepped(t, true), false), upTo);
    }
}

void countPartners(const SlopeCounter* counter, std::int32_t* partners) {
    for (std::int32_t start = 0; start < counter->n;) {
        const std::int32_t end = counter->groupEnd[start];
        for (std::int32_t p = start; p < end; ++p) {
            partners[counter->byX[p]] = counter->n - (end - start);
        }
        start = end;
    }
}

}  // namespace kelvara
