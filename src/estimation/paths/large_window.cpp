#include "estimation/paths/large_window.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "estimation/paths/counted_median_sort.h"
#include "estimation/arithmetic/exact_slope_compare.h"
#include "estimation/arithmetic/exact_slope_counting.h"
#include "estimation/kernels/kernel_choice.h"
#include "estimation/order_statistics/selection.h"
#include "estimation/arithmetic/slope_arithmetic.h"
#include "estimation/order_statistics/sort.h"
#include "estimation/arithmetic/square_root.h"

// How the large-window path finds the exact repeated median.
//
// Comparable slopes. The window is taken when its samples are finite and
// of moderate magnitude (windowSlopesAreComparable): then every slope
// fl(fl(w[l] - w[j]) / (j - l)) can be compared exactly with a threshold
// (exact_slope_compare.h), rounded differences included.
//
// Counting slopes below a threshold t for every point at once, exactly, in
// O(n log n): exact_slope_counting.h.
//
// Ranks of point medians. Point j's median lies between the lower and the
// upper middle of its slopes, a_j <= m_j <= b_j. From the counts at t:
// b_j < t (the median is below t) and a_j >= t (it is not) are certain;
// only points with a_j < t <= b_j stay open. A threshold at which at most
// lowerTarget medians can be below it is a valid lower bound of the final
// middle; one with more than upperTarget certainly below it a valid upper
// bound. Points whose medians lie below the lower bound or at or above the
// upper bound are settled; the rest are candidates.
//
// Search. The first thresholds come from approximate medians (each from
// an evenly spread subset of the point's slopes) of a fixed pseudo-random
// sample of points, less than one standard deviation of the middle rank
// either side of it. Each later round places two thresholds (or only the
// farther one, when moving it alone likely leaves few enough candidates) a
// few standard deviations (in ranks: the square root of the candidates)
// outside the middle ranks, at the matching quantile of the sampled
// medians between the bounds while enough of them lie there, else by
// linear interpolation of the ranks between the bounds (a bound that keeps being kept pulls the
// estimate towards it, as in the Illinois variant of regula falsi). A
// round leaves about as many candidates as its spread.
//
// Finish. The medians of the remaining candidates are computed literally,
// as quotients of the rounded differences and by selection; those below the
// lower bound or at or above the upper one join the settled ones, and the
// final middle values are selected among the rest and combined as
// (upper + lower) * 0.5. A middle of zeros leaves the sign to the sort: the
// path gives up then, as it does when the ranks do not come out inside.

namespace kelvara {
namespace {

// Approximate medians of one sampled point per kPointsPerSample (at least
// kMinSampleSize, at most kMaxSampleSize points), each from about
// kSamplePartners of its slopes, set the first thresholds. Up to a few
// thousand points more partners cost more in the sample's scalar slopes
// and selections than they save in counting passes; much fewer make the
// medians of windows of widely mixed magnitudes too rough.
constexpr std::int32_t kPointsPerSample = 16;
constexpr std::int32_t kMinSampleSize = 64;
constexpr std::int32_t kMaxSampleSize = 512;
constexpr std::int32_t kSamplePartners = 48;
// Larger windows give each sampled point at least n / this many partners:
// a sharper first bracket saves counting passes, each of which costs far
// more than the sample.
constexpr std::int32_t kPointsPerSamplePartner = 128;
// First thresholds: the sample's middle rank plus and minus this many
// standard deviations of that rank (sqrt(sample size) / 2). Less than one:
// a threshold beyond the middle costs one more pass but is a close bound
// on the other side, and a narrow bracket spares the rounds that a wide
// one needs after it.
constexpr double kSampleSigmas = 0.75;
// Later thresholds: the target ranks plus and minus this many times the
// square root of the candidate count.
constexpr double kSpreadPerRootCandidate = 2.0;
// Sampled medians between two bounds that are enough to place a threshold.
constexpr std::int32_t kMinSampleInside = 24;
// Candidates at which the search stops and their medians are computed: at
// least kFinalCandidates, and kFinalCandidatesPerLevel for each merge level
// of a counting pass (log2 n of them), where one more pass would cost
// about as much as the medians it spares.
constexpr std::int32_t kFinalCandidates = 96;
constexpr std::int32_t kFinalCandidatesPerLevel = 6;
// A round that removes less than 1 / kStallShare of the candidates stalls.
constexpr std::int32_t kStallShare = 8;
// Counting passes before the search counts as stalled.
constexpr int kMaxPasses = 40;
// A bound on the extra block's bytes per point, for the size check.
constexpr std::size_t kMaxExtraBytesPerPoint = 64;
// A stalled search still finishes when the candidates are at most n / this.
constexpr std::int32_t kStalledCandidateShare = 16;
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// A point's state: settled below or above (else a candidate), and whether
// its lower middle slope is known to be at least the lower bound and its
// upper middle below the upper bound (then its median lies between them).
enum : unsigned char {
    kSettledBelow = 1,
    kSettledAbove = 2,
    kSettled = kSettledBelow | kSettledAbove,
    kLowerMiddleInside = 4,
    kUpperMiddleInside = 8,
    kMiddlesInside = kLowerMiddleInside | kUpperMiddleInside,
};

// The slopes of point j in order of l, as the sort's callers compute them
// (no overflow at these magnitudes), and their median by selection. The sign
// of a zero median is not the sort's; callers treat zeros as undecided.
double literalPointMedian(const double* window, std::int32_t n, std::int32_t j,
                          double* slopes) {
    const double atJ = window[j];
    for (std::int32_t l = 0; l < j; ++l) {
        slopes[l] = (window[l] - atJ) / static_cast<double>(j - l);
    }
    for (std::int32_t l = j + 1; l < n; ++l) {
        slopes[l - 1] = (window[l] - atJ) / static_cast<double>(j - l);
    }
    const std::int32_t count = n - 1;
    const std::int32_t lower = (count - 1) / 2;
    selectNth(slopes, count, lower);
    if (count % 2 == 1) return slopes[lower];
    return midpoint(minimumOf(slopes + lower + 1, count - lower - 1), slopes[lower]);
}

// Point j's median as literalPointMedian gives it, found among its slopes
// in [low, high) (finite bounds) and by their count below low; false when a
// middle slope lies outside that range. The vector kernel keeps only the
// slopes inside.
bool boundedPointMedian(const double* window, std::int32_t n, std::int32_t j,
                        double low, double high, double* slopes, double* median) {
    const InsideSlopes inside = pointSlopesInside(window, n, j, low, high, slopes);
    const std::int32_t count = n - 1;
    const std::int32_t lower = (count - 1) / 2 - inside.below;
    const std::int32_t upper = count / 2 - inside.below;
    if (lower < 0 || upper >= inside.kept) return false;
    selectNth(slopes, inside.kept, lower);
    *median = upper == lower ? slopes[lower]
                             : midpoint(minimumOf(slopes + lower + 1, inside.kept - lower - 1),
                                        slopes[lower]);
    return true;
}

// Approximate median of point j's slopes, from about kSamplePartners (or
// n / kPointsPerSamplePartner) of them spread evenly over the window: good enough to place a threshold.
double approximatePointMedian(const double* window, std::int32_t n, std::int32_t j,
                              double* slopes) {
    const std::int32_t partners =
        n / kPointsPerSamplePartner > kSamplePartners ? n / kPointsPerSamplePartner : kSamplePartners;
    const std::int32_t stride = n > partners ? n / partners : 1;
    const double atJ = window[j];
    std::int32_t count = 0;
    // 64 bits: the last step may pass 2^31 - 1.
    for (std::int64_t l = j % stride; l < n; l += stride) {
        // j - l in 32 bits: a 64-bit conversion is a libgcc call on 32-bit x86.
        const auto steps = static_cast<double>(j - static_cast<std::int32_t>(l));
        if (l != j) slopes[count++] = (window[l] - atJ) / steps;
    }
    selectNth(slopes, count, count / 2);
    return slopes[count / 2];
}

// A threshold and the estimated number of point medians below it.
struct Anchor {
    double t;
    double rank;
};

struct Search {
    CountingPass pass;
    unsigned char* states;       // n, one per point
    std::int32_t pointLower;     // middle indices of a point's n - 1 slopes
    std::int32_t pointUpper;
    std::int32_t lowerTarget;    // middle ranks of the n point medians
    std::int32_t upperTarget;
    Anchor low;                  // at most lowerTarget medians below low.t
    Anchor high;                 // more than upperTarget medians below high.t
    Anchor inner;                // a threshold between that bounded neither
    bool hasInner;
    std::int32_t settledBelow;   // points whose medians are below low.t
    std::int32_t settledAbove;   // points whose medians are at least high.t
    int passes;
    int lowKept;                 // passes since low last moved
    int highKept;                // passes since high last moved
    const double* sample;        // approximate sampled medians, ascending
    std::int32_t sampleSize;
    bool noTinySlopes;           // no slope strictly between 0 and kMinSlopeThreshold
    std::int32_t finalCandidates;  // candidates the finish takes
};

std::int32_t finalCandidatesFor(std::int32_t n) {
    const std::int32_t perLevel = kFinalCandidatesPerLevel * countingLevels(n);
    return perLevel > kFinalCandidates ? perLevel : kFinalCandidates;
}

std::int32_t candidateCount(const Search& search) {
    return search.pass.n - search.settledBelow - search.settledAbove;
}

// Counts at t and tightens whichever bound t makes valid.
void tryThreshold(Search* search, double t) {
    const std::int32_t n = search->pass.n;
    const CountedPoint* points = countSlopesBelow(search->pass, t);
    ++search->passes;
    if (points == nullptr) return;  // t settles nothing; other thresholds will
    std::int32_t certainlyBelow = 0;  // points with b_j < t
    std::int32_t possiblyBelow = 0;   // points with a_j < t
    for (std::int32_t k = 0; k < n; ++k) {
        certainlyBelow += points[k].below > search->pointUpper ? 1 : 0;
        possiblyBelow += points[k].below > search->pointLower ? 1 : 0;
    }
    const Anchor anchor{t, 0.5 * (certainlyBelow + possiblyBelow)};
    unsigned char* states = search->states;
    if (possiblyBelow <= search->lowerTarget && t > search->low.t) {
        search->low = anchor;
        for (std::int32_t k = 0; k < n; ++k) {
            const CountedPoint point = points[k];
            unsigned char state = states[point.position];
            if (point.below > search->pointUpper && (state & kSettled) == 0) {
                state |= kSettledBelow;
                ++search->settledBelow;
            }
            state &= static_cast<unsigned char>(~kLowerMiddleInside);
            if (point.below <= search->pointLower) state |= kLowerMiddleInside;
            states[point.position] = state;
        }
        if (search->hasInner && search->inner.t <= t) search->hasInner = false;
        search->lowKept = 0;
        ++search->highKept;
    } else if (certainlyBelow > search->upperTarget && t < search->high.t) {
        search->high = anchor;
        for (std::int32_t k = 0; k < n; ++k) {
            const CountedPoint point = points[k];
            unsigned char state = states[point.position];
            if (point.below <= search->pointLower && (state & kSettled) == 0) {
                state |= kSettledAbove;
                ++search->settledAbove;
            }
            state &= static_cast<unsigned char>(~kUpperMiddleInside);
            if (point.below > search->pointUpper) state |= kUpperMiddleInside;
            states[point.position] = state;
        }
        if (search->hasInner && search->inner.t >= t) search->hasInner = false;
        search->highKept = 0;
        ++search->lowKept;
    } else if (t > search->low.t && t < search->high.t) {
        search->inner = anchor;
        search->hasInner = true;
    }
}

// t moved into the thresholds' range, or NaN when no threshold of that
// range lies strictly between low and high.
double usableThreshold(double t, double low, double high) {
    if (std::fabs(t) > kMaxSlopeThreshold) t = std::copysign(kMaxSlopeThreshold, t);
    if (t != 0.0 && std::fabs(t) < kMinSlopeThreshold) {
        t = (low < 0.0 && high > 0.0) ? 0.0 : std::copysign(kMinSlopeThreshold, t);
    }
    if (t > low && t < high) return t;
    return std::numeric_limits<double>::quiet_NaN();
}

// The value at share (0 to 1) of the way through the sampled medians
// strictly between a and b, when there are enough of them to follow the
// medians' distribution better than a straight line; else NaN.
double sampleQuantile(const double* sample, std::int32_t size, double a, double b,
                      double share) {
    std::int32_t first = 0;
    while (first < size && !(sample[first] > a)) ++first;
    std::int32_t last = first;
    while (last < size && sample[last] < b) ++last;
    const std::int32_t inside = last - first;
    if (inside < kMinSampleInside) return std::numeric_limits<double>::quiet_NaN();
    const auto k = static_cast<std::int32_t>(share * static_cast<double>(inside));
    return sample[first + (k < inside ? k : inside - 1)];
}

// A bound kept while the other moved again and again pulls the estimate
// towards itself (the Illinois variant of regula falsi): its rank distance
// from the middle counts half for every further move of the other bound.
double keptRank(const Anchor& bound, int kept, double middle) {
    double distance = bound.rank - middle;
    for (int k = 1; k < kept; ++k) distance *= 0.5;
    return middle + distance;
}

// The threshold where, by interpolation between the anchors around it,
// rank medians lie below; NaN when the anchors do not bracket rank.
double interpolatedThreshold(const Search& search, double rank) {
    const double middle = 0.5 * (search.lowerTarget + search.upperTarget + 1);
    Anchor low = search.low;
    Anchor high = search.high;
    if (!search.hasInner) {
        low.rank = keptRank(low, search.lowKept, middle);
        high.rank = keptRank(high, search.highKept, middle);
    }
    Anchor anchors[3] = {low, high, high};
    int count = 2;
    if (search.hasInner) {
        anchors[1] = search.inner;
        count = 3;
    }
    for (int k = 0; k + 1 < count; ++k) {
        const Anchor a = anchors[k];
        const Anchor b = anchors[k + 1];
        if (rank <= a.rank || rank >= b.rank) continue;
        if (std::isinf(a.t) || std::isinf(b.t)) return std::numeric_limits<double>::quiet_NaN();
        const double share = (rank - a.rank) / (b.rank - a.rank);
        const double fromSample = sampleQuantile(search.sample, search.sampleSize, a.t, b.t, share);
        if (!std::isnan(fromSample)) return usableThreshold(fromSample, a.t, b.t);
        double t = a.t + (b.t - a.t) * share;
        if (!(t > a.t && t < b.t)) t = a.t + (b.t - a.t) * 0.5;
        return usableThreshold(t, a.t, b.t);
    }
    return std::numeric_limits<double>::quiet_NaN();
}

// splitmix64: a fixed sequence, so the sample is the same on every call.
std::uint64_t nextRandom(std::uint64_t* state) {
    std::uint64_t z = (*state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30U)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27U)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31U);
}

// First bounds from the exact medians of sampled points. False when the
// sample runs out before both bounds are finite.
bool boundFromSample(Search* search, double* sample, double* slopes) {
    const CountingPass& pass = search->pass;
    const std::int32_t size = search->sampleSize;
    // At least 3: the sample has at least 64 points.
    const auto offset = static_cast<std::int32_t>(kSampleSigmas * 0.5 * squareRootFloor(size));
    std::uint64_t state = 0x4B656C76617261ULL ^ static_cast<std::uint32_t>(pass.n);
    for (std::int32_t k = 0; k < size; ++k) {
        const auto draw = static_cast<std::uint32_t>(nextRandom(&state) >> 32U);
        const auto j = static_cast<std::int32_t>(
            (static_cast<std::uint64_t>(draw) * static_cast<std::uint64_t>(pass.n)) >> 32U);
        sample[k] = approximatePointMedian(pass.window, pass.n, j, slopes);
    }
    sortAscending(sample, size);
    const std::int64_t centre = static_cast<std::int64_t>(search->lowerTarget) * size / pass.n;
    for (std::int64_t k = centre - offset; std::isinf(search->low.t); k -= offset) {
        if (k < 0) return false;
        const double t = usableThreshold(sample[k], search->low.t, search->high.t);
        if (!std::isnan(t)) tryThreshold(search, t);
    }
    for (std::int64_t k = centre + offset; std::isinf(search->high.t); k += offset) {
        if (k >= size) return false;
        // A sample tied with the lower bound suggests the next double.
        const double value = sample[k] > search->low.t ? sample[k] : nextAbove(search->low.t);
        const double t = usableThreshold(value, search->low.t, search->high.t);
        if (!std::isnan(t)) tryThreshold(search, t);
    }
    return true;
}

// True when low.t is the only value a median in [low.t, high.t) can take:
// every candidate whose middles both lie there has the median low.t. That
// is so when high.t is the next double, and for [0, kMinSlopeThreshold)
// when no slope lies strictly between the two.
bool boundsHoldOneValue(const Search& search) {
    if (std::isinf(search.low.t)) return false;
    if (search.low.t == 0.0 && search.noTinySlopes) return search.high.t == kMinSlopeThreshold;
    return search.high.t == nextAbove(search.low.t);
}

// Candidates whose medians the finish must compute.
std::int32_t openCandidates(const Search& search) {
    if (!boundsHoldOneValue(search)) return candidateCount(search);
    std::int32_t open = 0;
    for (std::int32_t j = 0; j < search.pass.n; ++j) {
        const unsigned char state = search.states[j];
        open += ((state & kSettled) == 0 && (state & kMiddlesInside) != kMiddlesInside) ? 1 : 0;
    }
    return open;
}

// When interpolation stalls, the middle is likely a value that many points
// share as their median (an exact line, say): bound it by that value and
// the next double, taken from the literal median of a candidate.
void boundTiedValue(Search* search, double* slopes) {
    const CountingPass& pass = search->pass;
    for (std::int32_t j = 0; j < pass.n; ++j) {
        if ((search->states[j] & kSettled) != 0) continue;
        const double value = literalPointMedian(pass.window, pass.n, j, slopes);
        if (!(value >= search->low.t && value < search->high.t)) continue;
        const double low = usableThreshold(value, search->low.t, search->high.t);
        if (!std::isnan(low)) tryThreshold(search, low);
        const double high = usableThreshold(nextAbove(value), search->low.t, search->high.t);
        if (!std::isnan(high)) tryThreshold(search, high);
        return;
    }
}

// The bounds a round moves.
struct RoundSides {
    bool low;
    bool high;
};

// Both bounds, unless moving only the one with more candidates between it
// and the middle ranks, to spread ranks from them, leaves few enough
// candidates even when it lands twice as far out: then one pass does the
// round's work.
RoundSides roundSides(const Search& search, double spread) {
    const std::int32_t candidates = candidateCount(search);
    const std::int32_t lowSide = search.lowerTarget - search.settledBelow;
    const std::int32_t highSide = search.pass.n - 1 - search.upperTarget - search.settledAbove;
    const std::int32_t farSide = lowSide > highSide ? lowSide : highSide;
    if (static_cast<double>(candidates - farSide) + 2.0 * spread > search.finalCandidates) {
        return RoundSides{true, true};
    }
    return RoundSides{lowSide >= highSide, lowSide < highSide};
}

// Narrows the bounds until few candidates are left or the bounds hold one
// value; gives up after kMaxPasses passes or two rounds without progress.
void narrow(Search* search, double* slopes) {
    int stalledRounds = 0;
    while (candidateCount(*search) > search->finalCandidates && !boundsHoldOneValue(*search) &&
           search->passes < kMaxPasses && stalledRounds < 2) {
        const std::int32_t before = candidateCount(*search);
        const double spread =
            kSpreadPerRootCandidate * static_cast<double>(squareRootFloor(before) + 1);
        const RoundSides sides = roundSides(*search, spread);
        if (sides.low) {
            const double lowT = interpolatedThreshold(*search, search->lowerTarget - spread);
            if (!std::isnan(lowT)) tryThreshold(search, lowT);
        }
        if (sides.high) {
            const double highT =
                interpolatedThreshold(*search, search->upperTarget + 1 + spread);
            if (!std::isnan(highT)) tryThreshold(search, highT);
        }
        if (candidateCount(*search) < before - before / kStallShare) {
            stalledRounds = 0;
        } else {
            boundTiedValue(search, slopes);
            ++stalledRounds;
        }
    }
}

enum class Finish { kFound, kZeroMiddle, kUndecided };

// The final middle from the candidates' literal medians: found, a zero
// (whose sign the sort of all medians decides), or undecided when a middle
// rank falls outside the candidates inside the bounds. What it learns of
// every point goes to seeds, for that sort.
Finish finish(const Search& search, double* slopes, double* medians, MedianSeeds* seeds,
              double* slope) {
    const CountingPass& pass = search.pass;
    std::int32_t below = search.settledBelow;
    std::int32_t inside = 0;
    const bool oneValue = boundsHoldOneValue(search);
    for (std::int32_t j = 0; j < pass.n; ++j) {
        const unsigned char state = search.states[j];
        if ((state & kSettledBelow) != 0) seeds->seeds[j] = kSeedBelowLow;
        if ((state & kSettledAbove) != 0) seeds->seeds[j] = kSeedAtOrAboveHigh;
        if ((state & kSettled) != 0) continue;
        double median = search.low.t;
        if (!(oneValue && (state & kMiddlesInside) == kMiddlesInside) &&
            !boundedPointMedian(pass.window, pass.n, j, search.low.t, search.high.t,
                                slopes, &median)) {
            median = literalPointMedian(pass.window, pass.n, j, slopes);
        }
        seeds->values[j] = median;
        seeds->known[j] = 1;
        if (median < search.low.t) {
            ++below;
        } else if (median < search.high.t) {
            medians[inside++] = median;
        }
    }
    const std::int32_t lowerRank = search.lowerTarget - below;
    const std::int32_t upperRank = search.upperTarget - below;
    if (lowerRank < 0 || upperRank >= inside) return Finish::kUndecided;
    selectNth(medians, inside, lowerRank);
    const double lower = medians[lowerRank];
    if (upperRank == lowerRank) {
        if (lower == 0.0) return Finish::kZeroMiddle;
        *slope = lower;
        return Finish::kFound;
    }
    const double upper = minimumOf(medians + lowerRank + 1, inside - lowerRank - 1);
    if (lower == 0.0 && upper == 0.0) return Finish::kZeroMiddle;
    *slope = midpoint(upper, lower);
    return Finish::kFound;
}

// The extra block: the memory of the sort over counted medians, the two
// point arrays and the states.
struct ExtraBlock {
    void* sortMemory;
    CountedPoint* points;
    unsigned char* states;
};


ExtraBlock layOut(void* block, std::int32_t n) {
    auto* bytes = static_cast<unsigned char*>(block);
    // countedMedianSortBytes is a multiple of 8: the points stay aligned.
    auto* points = reinterpret_cast<CountedPoint*>(bytes + countedMedianSortBytes(n));
    return ExtraBlock{block, points,
                      reinterpret_cast<unsigned char*>(points + 2 * static_cast<std::size_t>(n))};
}

// Windows whose samples have no set bit below 2^-869: every nonzero slope
// is at least 2^(g - 31) >= kMinSlopeThreshold in magnitude.
constexpr int kNoTinySlopesLowestBit = -869;

}  // namespace

std::size_t largeWindowExtraBytes(std::int32_t n) {
    return countedMedianSortBytes(n) + static_cast<std::size_t>(n) * (2 * sizeof(CountedPoint) + 1);
}

bool largeWindowRepeatedMedian(const double* window, std::int32_t n,
                               double* slopes, double* pointMedians,
                               const Heap& heap, double* slope) {
    ComparableWindow comparable{0.0, false, 0};
    if (n < 3 || !windowSlopesAreComparable(window, n, &comparable)) return false;
    if (static_cast<std::size_t>(n) > static_cast<std::size_t>(-1) / kMaxExtraBytesPerPoint) {
        return false;  // the block's size would not fit in size_t
    }
    void* block = heap.allocate(largeWindowExtraBytes(n));
    if (block == nullptr) return false;
    const ExtraBlock extra = layOut(block, n);
    CountedPoint* points = extra.points;
    unsigned char* states = extra.states;
    // Every median lies in (-infinity, infinity): both middles inside.
    for (std::int32_t p = 0; p < n; ++p) states[p] = kMiddlesInside;

    const std::int32_t h1 = (n - 1) / 2;
    const std::int32_t h2 = (n - 2) / 2;
    Search search{
        CountingPass{window, n, comparable.magnitude, comparable.differencesExact, slopes,
                     pointMedians, points, points + n},
        states,
        h2,
        n % 2 == 1 ? h2 + 1 : h2,
        h1,
        n % 2 == 0 ? h1 + 1 : h1,
        Anchor{-kInfinity, 0.0},
        Anchor{kInfinity, static_cast<double>(n)},
        Anchor{0.0, 0.0},
        false,
        0,
        0,
        0,
        0,
        0,
        nullptr,
        0,
        comparable.lowestBit >= kNoTinySlopesLowestBit,
        finalCandidatesFor(n)};
    double sample[kMaxSampleSize];
    search.sample = sample;
    search.sampleSize = n / kPointsPerSample < kMinSampleSize   ? kMinSampleSize
                        : n / kPointsPerSample > kMaxSampleSize ? kMaxSampleSize
                                                                : n / kPointsPerSample;
    bool found = boundFromSample(&search, sample, slopes);
    if (found) {
        narrow(&search, slopes);
        const std::int32_t open = openCandidates(search);
        found = open <= search.finalCandidates || open <= n / kStalledCandidateShare;
    }
    MedianSeeds seeds = seedsIn(extra.sortMemory, n, search.low.t, search.high.t);
    const Finish finished =
        found ? finish(search, slopes, pointMedians, &seeds, slope) : Finish::kUndecided;
    if (finished == Finish::kZeroMiddle) {
        *slope = sortedMiddleOfCountedMedians(search.pass, search.noTinySlopes, seeds,
                                              extra.sortMemory);
    }
    heap.release(block);
    return finished != Finish::kUndecided;
}

}  // namespace kelvara
