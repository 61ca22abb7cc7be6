#ifndef KELVARA_ESTIMATION_EXACT_SLOPE_COUNTING_H
#define KELVARA_ESTIMATION_EXACT_SLOPE_COUNTING_H

// Counting, for every point of a window at once, its slopes below a
// threshold t, exactly, in O(n log n).
//
// fl(D / (j - l)) < t holds exactly when D < beta (j - l), beta the
// rounding boundary below t (exact_slope_compare.h); were D the exact
// difference, for l < j that would be K(l) < K(j) with K(p) = w[p] + beta p.
// The slope of j and l is the slope of l and j (up to the sign of a zero),
// so the number of point j's slopes below t is the number of earlier points
// with a smaller key plus the number of later points with a larger key. A
// bottom-up merge sort by the double keys w[p] + t p, in position order,
// counts the first for every point (its first levels rank small groups by
// their pairwise orders instead); the second follows from it, the point's
// position and its rank in the sorted keys. Keys closer than a small stated bound may be
// ordered wrongly by their doubles:
//   - where every difference is exact (ComparableWindow::differencesExact),
//     such pairs are ordered in the merge by the exact comparison, which is
//     the order of the exact keys, a total order;
//   - otherwise the rounding of D breaks that order, and the merge orders
//     the double keys alone, equal keys by position as t's sign says (right
//     for equal samples: their zero slope is below t exactly when t > 0).
//     The pairs of unequal samples within the bound, neighbours in the
//     sorted keys, are then settled one by one with the exact comparison
//     (the band); a threshold whose band holds too many pairs is refused.
// At t = 0 the keys are the samples, whose order is the slopes' signs:
// equal samples (zero slopes) do not count as below, and there is no band.

#include <cstdint>

namespace kelvara {

// A point of a counting pass: its position and, once the pass returns, how
// many of its slopes are below the threshold (during the merge: how many
// of the earlier points merged with it so far go before it).
struct CountedPoint {
    std::int32_t position;
    std::int32_t below;
};

// The memory of a counting pass and the window it counts over.
struct CountingPass {
    const double* window;
    std::int32_t n;
    double magnitude;       // largest |sample|
    bool differencesExact;  // every difference of two samples is a double
    double* keys;      // n doubles each
    double* spareKeys;
    CountedPoint* points;  // n each
    CountedPoint* sparePoints;
};

// For every point, the number of its slopes below t, for a window that
// windowSlopesAreComparable accepts and t = 0 or kMinSlopeThreshold <= |t|
// <= kMaxSlopeThreshold. Returns the points (in key order, their counts
// beside them) in one of pass's point arrays, or nullptr when t's band
// holds too many pairs to settle. Overwrites all four arrays of pass.
const CountedPoint* countSlopesBelow(const CountingPass& pass, double t);

// The merge levels of a counting pass over n points, ceil(log2 n): what a
// pass costs per point, for callers that weigh a pass against other work.
std::int32_t countingLevels(std::int32_t n);

}  // namespace kelvara

#endif
