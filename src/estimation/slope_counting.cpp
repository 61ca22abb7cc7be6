#include "estimation/slope_counting.h"

#include <cmath>
#include <utility>

#include "estimation/exact_slope_compare.h"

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
// earlier positions on the left, into [begin, end) of the output. Every
// point gains the slopes below the threshold that it has with the other
// run: a left point below a right one is below every later right one, and
// a right point above a left one is above every earlier left one.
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

// One output at the front of a merge. No branch on the data but for the
// rare exact comparison (which side is taken is unpredictable): the side is
// a mask, and a cursor of a used-up run is clamped to a readable place and
// masked out.
template <bool Exact, bool TiesBelow>
inline void mergeStep(const MergeContext& context, const MergeArrays& a, Merge* m) {
    const std::int32_t i = m->i;
    const std::int32_t j = m->j;
    const std::int32_t il = i < m->middle ? i : m->middle - 1;
    // The last run of a level may have an empty right part.
    const std::int32_t jr = j < m->end ? j : m->end - 1;
    const bool below = leftFirst<Exact, TiesBelow>(context, a.keys[il], a.keys[jr],
                                                   a.points[il].position, a.points[jr].position);
    const std::int32_t leftLeft = i < m->middle ? 1 : 0;
    const std::int32_t rightDone = j >= m->end ? 1 : 0;
    const std::int32_t takeLeft = leftLeft & (rightDone | static_cast<std::int32_t>(below));
    const std::int32_t mask = -takeLeft;
    const std::int32_t from = j ^ ((i ^ j) & mask);
    // A left point is below every right one not yet taken; a right point
    // above every left one taken.
    const std::int32_t add = (i - m->begin) ^ (((m->end - j) ^ (i - m->begin)) & mask);
    a.outKeys[m->out] = a.keys[from];
    a.outPoints[m->out] = CountedPoint{a.points[from].position, a.points[from].below + add};
    ++m->out;
    m->i = i + takeLeft;
    m->j = j + 1 - takeLeft;
}

// One output at the back of a merge, mirroring mergeStep: the right key
// goes last where the left one goes first. jBack never passes middle - 1,
// a readable place of the left run (the right run may be empty).
template <bool Exact, bool TiesBelow>
inline void mergeStepBack(const MergeContext& context, const MergeArrays& a, Merge* m) {
    const std::int32_t i = m->iBack;
    const std::int32_t j = m->jBack;
    const std::int32_t il = i >= m->begin ? i : m->begin;
    const bool below = leftFirst<Exact, TiesBelow>(context, a.keys[il], a.keys[j],
                                                   a.points[il].position, a.points[j].position);
    const std::int32_t leftDone = i < m->begin ? 1 : 0;
    const std::int32_t rightLeft = j >= m->middle ? 1 : 0;
    const std::int32_t takeRight = rightLeft & (leftDone | static_cast<std::int32_t>(below));
    const std::int32_t mask = -takeRight;
    const std::int32_t from = i ^ ((i ^ j) & mask);
    // A right point is above every left one not yet taken; a left point
    // below every right one taken.
    const std::int32_t add = (m->end - 1 - j) ^ (((i + 1 - m->begin) ^ (m->end - 1 - j)) & mask);
    a.outKeys[m->outBack] = a.keys[from];
    a.outPoints[m->outBack] = CountedPoint{a.points[from].position, a.points[from].below + add};
    --m->outBack;
    m->iBack = i - 1 + takeRight;
    m->jBack = j - takeRight;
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
            mergeStep<Exact, TiesBelow>(context, a, &x);
            mergeStepBack<Exact, TiesBelow>(context, a, &x);
            mergeStep<Exact, TiesBelow>(context, a, &y);
            mergeStepBack<Exact, TiesBelow>(context, a, &y);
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
        // A run: equal keys of equal samples, all ordered right.
        const double key = keys[runStart];
        const double sample = window[points[runStart].position];
        std::int32_t runEnd = runStart + 1;
        while (runEnd < n && keys[runEnd] == key && window[points[runEnd].position] == sample) {
            ++runEnd;
        }
        band->budget -= runEnd - runStart;
        for (std::int32_t a = runStart; a < runEnd; ++a) {
            const std::int32_t at = points[a].position;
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
    for (std::int32_t p = 0; p < n; ++p) {
        keys[p] = pass.window[p] + t * static_cast<double>(p);
        points[p] = CountedPoint{p, 0};
    }
    // The levels below kCacheBlockPoints run block by block, each block
    // while it is in the cache; every block takes as many levels, so all
    // end in the same array. The levels above run over the whole window.
    const auto count = static_cast<std::int64_t>(n);
    std::int64_t blockLevels = 0;
    for (std::int64_t width = 1; width < count && width < kCacheBlockPoints; width *= 2) {
        ++blockLevels;
    }
    for (std::int64_t first = 0; first < count; first += kCacheBlockPoints) {
        const std::int64_t last = first + kCacheBlockPoints < count ? first + kCacheBlockPoints : count;
        double* inKeys = keys;
        double* toKeys = outKeys;
        CountedPoint* inPoints = points;
        CountedPoint* toPoints = outPoints;
        for (std::int64_t level = 0, width = 1; level < blockLevels; ++level, width *= 2) {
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
    for (std::int64_t width = std::int64_t{1} << blockLevels; width < count; width *= 2) {
        mergeLevelAs(pass.differencesExact, tiesBelow, context,
                     MergeArrays{keys, points, outKeys, outPoints}, 0, count, width);
        std::swap(keys, outKeys);
        std::swap(points, outPoints);
    }
    // At t = 0 the keys are the samples, whose order is the slopes' signs
    // exactly: there is no band.
    if (pass.differencesExact || t == 0.0) return points;
    Band band{pass.window, context.threshold, margin,
              kBandStepsPerPoint * static_cast<std::int64_t>(n) + kBandStepsMin};
    return settleBand(&band, n, keys, points) ? points : nullptr;
}

}  // namespace kelvara
