#include "estimation/arithmetic/exact_slope_counting.h"

#include <cmath>
#include <utility>

#include "estimation/arithmetic/exact_slope_compare.h"

namespace kelvara {
namespace {

// Double keys w[p] + t p differ from the exact ones w[p] + beta p by at
// most 3 * 2^-53 (max |w| + |t| n) (1 + 2^-52), and a rounded difference
// from the exact one by at most 2^-52 max |w|: two keys whose computed gap
// exceeds 2^-50 (max |w| + |t| n) are ordered as their pair's slope is to
// t. Keys closer than this multiple, twice that, are compared exactly.
constexpr double kKeyErrorBound = 0x1p-49;
// The band scan of one counting pass may take this many steps per point
// plus kBandStepsMin before the pass is dropped as too tied.
constexpr std::int64_t kBandStepsPerPoint = 4;
constexpr std::int64_t kBandStepsMin = 4096;
// Points whose merge levels run together, while their keys and counts
// (16 bytes a point, twice) stay in a core's cache.
constexpr std::int64_t kCacheBlockPoints = 16384;
// Points sorted by their pairwise orders before the first merge level: a
// group of this many costs about as much as kGroupLevels merge levels of
// one point, whose steps each carry far more work than one comparison.
constexpr std::int32_t kGroupLevels = 3;
constexpr std::int32_t kGroupPoints = 1 << kGroupLevels;

// How the merge orders two keys. Where the window's differences are exact
// (Exact), keys closer than margin are ordered by the exact comparison of
// their pair's slope with t: the order of the exact keys, a total order, so
// the merge's counts are exact and there is no band. Otherwise the order is
// the double keys' and equal keys are ordered by position as t's sign says
// (TiesBelow: t > 0; for equal samples that is right: their slope is a
// zero, below t exactly when t > 0, and then the exact keys rise with the
// position); the band settles the rest. Both are template parameters, so
// that the merge's one comparison compiles to a flag, not a branch.
// (cppcheck does not see members used only inside templates.)
struct MergeContext {
    // cppcheck-suppress unusedStructMember
    const double* window;
    SlopeThreshold threshold;
    // cppcheck-suppress unusedStructMember
    double margin;
};

// The arrays of one merge level: sorted runs in, merged runs out.
struct MergeArrays {
    // cppcheck-suppress unusedStructMember
    const double* keys;
    // cppcheck-suppress unusedStructMember
    const CountedPoint* points;
    // cppcheck-suppress unusedStructMember
    double* outKeys;
    // cppcheck-suppress unusedStructMember
    CountedPoint* outPoints;
};

// A merge of the runs [begin, middle) and [middle, end), each sorted by key,
// earlier positions on the left, into [begin, end) of the output. A right
// point gains the left points that go before it: those taken before it at
// the front, those not yet taken when it is taken at the back. Left points
// gain nothing (their earlier points are all in their own run).
//
// The merge runs from both ends at once, two independent chains of
// dependent loads: the front takes the first of the two runs' least
// unused keys, the back the last of their greatest. The merge's order of
// a left and a right point (leftFirst) is that of their exact keys, or of
// their double keys with ties broken by side, a total order either way, so
// both ends produce the same sequence and meet where their counts of
// outputs add up.
struct Merge {
    std::int32_t begin;
    std::int32_t middle;
    std::int32_t end;
    std::int32_t i;        // front cursors, left and right: next unused
    std::int32_t j;
    std::int32_t out;      // next output at the front
    std::int32_t iBack;    // back cursors: last unused (begin - 1, middle -
    std::int32_t jBack;    // 1 when that run is used up)
    std::int32_t outBack;  // next output at the back
};

Merge startMerge(std::int64_t begin, std::int64_t middle, std::int64_t end) {
    const auto b = static_cast<std::int32_t>(begin);
    const auto m = static_cast<std::int32_t>(middle);
    const auto e = static_cast<std::int32_t>(end);
    return Merge{b, m, e, b, m, b, m - 1, e - 1, e - 1};
}

// Whether the left key goes first (its earlier point l's slope with the
// right one's r counts as below t).
template <bool Exact, bool TiesBelow>
inline bool leftFirst(const MergeContext& context, double left, double right,
                      std::int32_t l, std::int32_t r) {
    if (Exact) {
        const double gap = right - left;
        if (__builtin_expect(static_cast<long>(std::fabs(gap) <= context.margin), 0) != 0) {
            return quotientBelow(context.threshold, context.window[l] - context.window[r], r - l);
        }
        return gap > 0.0;
    }
    return TiesBelow ? left <= right : left < right;
}

// leftFirst for the points at places il and jr of a merge's input; their
// positions are read only for the rare exact comparison.
template <bool Exact, bool TiesBelow>
inline bool leftFirstAt(const MergeContext& context, const MergeArrays& a, std::int32_t il,
                        std::int32_t jr) {
    const double left = a.keys[il];
    const double right = a.keys[jr];
    if (Exact) {
        const double gap = right - left;
        if (__builtin_expect(static_cast<long>(std::fabs(gap) <= context.margin), 0) != 0) {
            const std::int32_t l = a.points[il].position;
            const std::int32_t r = a.points[jr].position;
            return quotientBelow(context.threshold, context.window[l] - context.window[r], r - l);
        }
        return gap > 0.0;
    }
    return TiesBelow ? left <= right : left < right;
}

// Writes the front output of a merge, the left run's next point where
// takeLeft is 1, else the right run's, and advances the front cursors; a
// right point goes after every left one taken. No branch: the side is a
// mask.
inline void takeFront(const MergeArrays& a, Merge* m, std::int32_t takeLeft) {
    const std::int32_t i = m->i;
    const std::int32_t j = m->j;
    const std::int32_t mask = -takeLeft;
    const std::int32_t from = j ^ ((i ^ j) & mask);
    const std::int32_t add = (i - m->begin) & ~mask;
    a.outKeys[m->out] = a.keys[from];
    a.outPoints[m->out] = CountedPoint{a.points[from].position, a.points[from].below + add};
    ++m->out;
    m->i = i + takeLeft;
    m->j = j + 1 - takeLeft;
}

// Writes the back output of a merge, the right run's last unused point
// where takeRight is 1, else the left run's, and moves the back cursors; a
// right point goes after every left one not yet taken.
inline void takeBack(const MergeArrays& a, Merge* m, std::int32_t takeRight) {
    const std::int32_t i = m->iBack;
    const std::int32_t j = m->jBack;
    const std::int32_t mask = -takeRight;
    const std::int32_t from = i ^ ((i ^ j) & mask);
    const std::int32_t add = (i + 1 - m->begin) & mask;
    a.outKeys[m->outBack] = a.keys[from];
    a.outPoints[m->outBack] = CountedPoint{a.points[from].position, a.points[from].below + add};
    --m->outBack;
    m->iBack = i - 1 + takeRight;
    m->jBack = j - takeRight;
}

// One output at the front of a merge. No branch on the data but for the
// rare exact comparison (which side is taken is unpredictable): a cursor of
// a used-up run is clamped to a readable place and masked out.
template <bool Exact, bool TiesBelow>
inline void mergeStep(const MergeContext& context, const MergeArrays& a, Merge* m) {
    const std::int32_t i = m->i;
    const std::int32_t j = m->j;
    const std::int32_t il = i < m->middle ? i : m->middle - 1;
    // The last run of a level may have an empty right part.
    const std::int32_t jr = j < m->end ? j : m->end - 1;
    const bool below = leftFirstAt<Exact, TiesBelow>(context, a, il, jr);
    const std::int32_t leftLeft = i < m->middle ? 1 : 0;
    const std::int32_t rightDone = j >= m->end ? 1 : 0;
    takeFront(a, m, leftLeft & (rightDone | static_cast<std::int32_t>(below)));
}

// One output at the back of a merge, mirroring mergeStep: the right key
// goes last where the left one goes first. jBack never passes middle - 1,
// a readable place of the left run (the right run may be empty).
template <bool Exact, bool TiesBelow>
inline void mergeStepBack(const MergeContext& context, const MergeArrays& a, Merge* m) {
    const std::int32_t i = m->iBack;
    const std::int32_t j = m->jBack;
    const std::int32_t il = i >= m->begin ? i : m->begin;
    const bool below = leftFirstAt<Exact, TiesBelow>(context, a, il, j);
    const std::int32_t leftDone = i < m->begin ? 1 : 0;
    const std::int32_t rightLeft = j >= m->middle ? 1 : 0;
    takeBack(a, m, rightLeft & (leftDone | static_cast<std::int32_t>(below)));
}

// mergeStep for a merge of two runs of equal width that takes no more
// than width outputs from the front: before each, fewer than width are
// taken, so neither run is used up and no cursor needs a clamp.
template <bool Exact, bool TiesBelow>
inline void balancedStep(const MergeContext& context, const MergeArrays& a, Merge* m) {
    takeFront(a, m,
              static_cast<std::int32_t>(leftFirstAt<Exact, TiesBelow>(context, a, m->i, m->j)));
}

// mergeStepBack likewise: fewer than width taken from the back leaves
// both runs unused points.
template <bool Exact, bool TiesBelow>
inline void balancedStepBack(const MergeContext& context, const MergeArrays& a, Merge* m) {
    takeBack(a, m,
             static_cast<std::int32_t>(
                 leftFirstAt<Exact, TiesBelow>(context, a, m->iBack, m->jBack)));
}

// One level of the bottom-up merge sort over [first, last): runs of width
// merged pairwise, two merges at a time where there are two, each from
// both ends: up to four independent chains of dependent loads that overlap
// in the pipeline.
template <bool Exact, bool TiesBelow>
void mergeLevel(const MergeContext& context, const MergeArrays& a, std::int64_t first,
                std::int64_t last, std::int64_t width) {
    std::int64_t begin = first;
    for (; begin + 4 * width <= last; begin += 4 * width) {
        Merge x = startMerge(begin, begin + width, begin + 2 * width);
        Merge y = startMerge(begin + 2 * width, begin + 3 * width, begin + 4 * width);
        for (std::int64_t step = 0; step < width; ++step) {
            balancedStep<Exact, TiesBelow>(context, a, &x);
            balancedStepBack<Exact, TiesBelow>(context, a, &x);
            balancedStep<Exact, TiesBelow>(context, a, &y);
            balancedStepBack<Exact, TiesBelow>(context, a, &y);
        }
    }
    for (; begin < last; begin += 2 * width) {
        const std::int64_t middle = begin + width < last ? begin + width : last;
        const std::int64_t end = begin + 2 * width < last ? begin + 2 * width : last;
        Merge x = startMerge(begin, middle, end);
        const std::int64_t half = (end - begin) / 2;
        for (std::int64_t step = 0; step < half; ++step) {
            mergeStep<Exact, TiesBelow>(context, a, &x);
            mergeStepBack<Exact, TiesBelow>(context, a, &x);
        }
        if ((end - begin) % 2 != 0) mergeStepBack<Exact, TiesBelow>(context, a, &x);
    }
}

// Whether the left key of a group goes first: leftFirst, or where no two
// keys of the group lie within the margin (Screened), the plain order of
// the keys, which leftFirst then gives too.
template <bool Exact, bool TiesBelow, bool Screened>
inline bool groupOrder(const MergeContext& context, double left, double right, std::int32_t l,
                       std::int32_t r) {
    if (Exact && Screened) return right > left;
    return leftFirst<Exact, TiesBelow>(context, left, right, l, r);
}

// Sorts the group keys[0, Size) of the positions from start into
// [start, start + Size) of outKeys and outPoints by the ranks its pairwise
// orders give, every point counting the earlier points of the group that
// go before it.
// The orders are the merge's, so the group comes out as the merge levels
// would leave it. Size is a template parameter: a full group's loops unroll.
template <bool Exact, bool TiesBelow, bool Screened, std::int32_t Size>
void rankGroup(const MergeContext& context, const double* keys, std::int32_t start,
               const MergeArrays& a) {
    std::int32_t below[kGroupPoints] = {};
    std::int32_t rank[kGroupPoints] = {};
    for (std::int32_t l = 0; l < Size; ++l) {
        for (std::int32_t r = l + 1; r < Size; ++r) {
            const auto ordered = static_cast<std::int32_t>(groupOrder<Exact, TiesBelow, Screened>(
                context, keys[l], keys[r], start + l, start + r));
            below[r] += ordered;
            rank[r] += ordered;
            rank[l] += 1 - ordered;
        }
    }
    for (std::int32_t k = 0; k < Size; ++k) {
        a.outKeys[start + rank[k]] = keys[k];
        a.outPoints[start + rank[k]] = CountedPoint{start + k, below[k]};
    }
}

// Whether two of the keys[0, kGroupPoints) lie within margin of each other.
bool groupHasNearPair(const double* keys, double margin) {
    bool near = false;
    for (std::int32_t l = 0; l < kGroupPoints; ++l) {
        for (std::int32_t r = l + 1; r < kGroupPoints; ++r) {
            near |= std::fabs(keys[r] - keys[l]) <= margin;
        }
    }
    return near;
}

// rankGroup for a group of Size < kGroupPoints points, the last of a pass.
template <bool Exact, bool TiesBelow, std::int32_t Size>
void rankShortGroup(const MergeContext& context, const double* keys, std::int32_t start,
                    std::int32_t size, const MergeArrays& a) {
    if (size == Size) {
        rankGroup<Exact, TiesBelow, false, Size>(context, keys, start, a);
    } else if constexpr (Size > 1) {
        rankShortGroup<Exact, TiesBelow, Size - 1>(context, keys, start, size, a);
    }
}

// The first kGroupLevels levels at once: the keys w[p] + t p of [first,
// last) in groups of kGroupPoints consecutive positions (the last may be
// shorter), each ranked by rankGroup.
template <bool Exact, bool TiesBelow>
void sortGroups(const MergeContext& context, double t, const MergeArrays& a, std::int64_t first,
                std::int64_t last) {
    for (std::int64_t begin = first; begin < last; begin += kGroupPoints) {
        const auto start = static_cast<std::int32_t>(begin);
        const std::int32_t size =
            last - begin < kGroupPoints ? static_cast<std::int32_t>(last - begin) : kGroupPoints;
        double keys[kGroupPoints];
        for (std::int32_t k = 0; k < size; ++k) {
            keys[k] = context.window[start + k] + t * static_cast<double>(start + k);
        }
        if (size < kGroupPoints) {
            rankShortGroup<Exact, TiesBelow, kGroupPoints - 1>(context, keys, start, size, a);
        } else if (!Exact || !groupHasNearPair(keys, context.margin)) {
            rankGroup<Exact, TiesBelow, true, kGroupPoints>(context, keys, start, a);
        } else {
            rankGroup<Exact, TiesBelow, false, kGroupPoints>(context, keys, start, a);
        }
    }
}

// sortGroups for the window's kind of differences and t's sign.
void sortGroupsAs(bool differencesExact, bool tiesBelow, const MergeContext& context, double t,
                  const MergeArrays& arrays, std::int64_t first, std::int64_t last) {
    if (differencesExact) {
        sortGroups<true, false>(context, t, arrays, first, last);
    } else if (tiesBelow) {
        sortGroups<false, true>(context, t, arrays, first, last);
    } else {
        sortGroups<false, false>(context, t, arrays, first, last);
    }
}

// mergeLevel for the window's kind of differences and t's sign.
void mergeLevelAs(bool differencesExact, bool tiesBelow, const MergeContext& context,
                  const MergeArrays& arrays, std::int64_t first, std::int64_t last,
                  std::int64_t width) {
    if (differencesExact) {
        mergeLevel<true, false>(context, arrays, first, last, width);
    } else if (tiesBelow) {
        mergeLevel<false, true>(context, arrays, first, last, width);
    } else {
        mergeLevel<false, false>(context, arrays, first, last, width);
    }
}

// The pairs whose order by double keys may differ from their slopes' order
// to t: those whose sorted keys lie within margin of each other.
struct Band {
    const double* window;
    SlopeThreshold threshold;
    double margin;
    std::int64_t budget;  // steps of the scan left before it gives up
};

// Settles the band of the sorted keys[0, n) with points[0, n): every pair
// of unequal samples within the margin is compared exactly, and where the
// order said otherwise both counts are corrected. Equal samples keep the
// merge's order, which is right for them. False when the scan runs out of
// budget (a window with too many near ties at this t): the counts are then
// unusable.
bool settleBand(Band* band, std::int32_t n, const double* keys, CountedPoint* points) {
    const double* window = band->window;
    std::int32_t runStart = 0;
    while (runStart < n) {
        // A run: neighbouring keys of equal samples, all ordered right
        // among themselves. Their keys may differ (by t p, for a tiny t):
        // each is scanned from its own key.
        const double sample = window[points[runStart].position];
        std::int32_t runEnd = runStart + 1;
        while (runEnd < n && window[points[runEnd].position] == sample) ++runEnd;
        band->budget -= runEnd - runStart;
        for (std::int32_t a = runStart; a < runEnd; ++a) {
            const std::int32_t at = points[a].position;
            const double key = keys[a];
            for (std::int32_t b = runEnd; b < n && keys[b] - key <= band->margin; ++b) {
                if (--band->budget < 0) return false;
                const std::int32_t other = points[b].position;
                if (window[other] == sample) continue;
                // a precedes b: the merge counted their slope below t
                // exactly when the earlier point came first.
                const std::int32_t l = at < other ? at : other;
                const std::int32_t j = at < other ? other : at;
                const bool counted = at < other;
                const bool below = quotientBelow(band->threshold, window[l] - window[j], j - l);
                if (below != counted) {
                    const std::int32_t change = below ? 1 : -1;
                    points[a].below += change;
                    points[b].below += change;
                }
            }
        }
        if (band->budget < 0) return false;
        runStart = runEnd;
    }
    return true;
}

}  // namespace

std::int32_t countingLevels(std::int32_t n) {
    std::int32_t levels = 0;
    for (std::int64_t width = 1; width < n; width *= 2) ++levels;
    return levels;
}

const CountedPoint* countSlopesBelow(const CountingPass& pass, double t) {
    const std::int32_t n = pass.n;
    const double margin = kKeyErrorBound * (pass.magnitude + std::fabs(t) * n);
    const MergeContext context{pass.window, makeSlopeThreshold(t), margin};
    const bool tiesBelow = t > 0.0;
    double* keys = pass.keys;
    double* outKeys = pass.spareKeys;
    CountedPoint* points = pass.points;
    CountedPoint* outPoints = pass.sparePoints;
    const auto count = static_cast<std::int64_t>(n);
    sortGroupsAs(pass.differencesExact, tiesBelow, context, t,
                 MergeArrays{keys, points, keys, points}, 0, count);
    // The levels from kGroupPoints up to kCacheBlockPoints run block by
    // block, each block while it is in the cache; every block takes as many
    // levels, so all end in the same array. The levels above run over the
    // whole window.
    std::int64_t blockLevels = 0;
    for (std::int64_t width = kGroupPoints; width < count && width < kCacheBlockPoints;
         width *= 2) {
        ++blockLevels;
    }
    for (std::int64_t first = 0; first < count; first += kCacheBlockPoints) {
        const std::int64_t last = first + kCacheBlockPoints < count ? first + kCacheBlockPoints : count;
        double* inKeys = keys;
        double* toKeys = outKeys;
        CountedPoint* inPoints = points;
        CountedPoint* toPoints = outPoints;
        for (std::int64_t level = 0, width = kGroupPoints; level < blockLevels;
             ++level, width *= 2) {
            mergeLevelAs(pass.differencesExact, tiesBelow, context,
                         MergeArrays{inKeys, inPoints, toKeys, toPoints}, first, last, width);
            std::swap(inKeys, toKeys);
            std::swap(inPoints, toPoints);
        }
    }
    if (blockLevels % 2 == 1) {
        std::swap(keys, outKeys);
        std::swap(points, outPoints);
    }
    for (std::int64_t width = kGroupPoints << blockLevels; width < count; width *= 2) {
        mergeLevelAs(pass.differencesExact, tiesBelow, context,
                     MergeArrays{keys, points, outKeys, outPoints}, 0, count, width);
        std::swap(keys, outKeys);
        std::swap(points, outPoints);
    }
    // A point at rank k in the order, at position p, with e earlier points
    // before it has k - e later points before it, so n - 1 - p - (k - e)
    // later ones after it: its slopes below t number e + n - 1 - p - k + e.
    for (std::int32_t k = 0; k < n; ++k) {
        points[k].below = 2 * points[k].below + (n - 1 - points[k].position) - k;
    }
    // At t = 0 the keys are the samples, whose order is the slopes' signs
    // exactly: there is no band.
    if (pass.differencesExact || t == 0.0) return points;
    Band band{pass.window, context.threshold, margin,
              kBandStepsPerPoint * static_cast<std::int64_t>(n) + kBandStepsMin};
    return settleBand(&band, n, keys, points) ? points : nullptr;
}

}  // namespace kelvara
