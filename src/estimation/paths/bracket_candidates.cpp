#include "estimation/paths/bracket_candidates.h"

#include <cmath>
#include <limits>

#include "estimation/order_statistics/exact_median.h"
#include "estimation/arithmetic/exact_slope_compare.h"
#include "estimation/kernels/kernel_choice.h"
#include "estimation/paths/middle_slope_range.h"
#include "estimation/order_statistics/selection.h"
#include "estimation/arithmetic/slope_arithmetic.h"

namespace kelvara {
namespace {

// Where a candidate's median lies: Below (<= low), Above (>= high) or
// Known. For an even count "below" means <= low: the midpoint of two
// middle values can round onto low, and the final selection needs only <=
// and >=.
enum class Placement { Below, Above, Known };

struct CandidatePlacement {
    Placement placement;
    double median;  // when Known
};

// The largest of point j's slopes below low, one of which exists.
double largestSlopeBelow(const double* window, std::int32_t n, std::int32_t j, double low,
                         double* slopes) {
    const double infinity = std::numeric_limits<double>::infinity();
    const InsideSlopes belowLow = pointSlopesInside(window, n, j, -infinity, low, slopes);
    return maximumOf(slopes, belowLow.kept);
}

// The smallest of point j's slopes at or above from, one of which exists.
double smallestSlopeFrom(const double* window, std::int32_t n, std::int32_t j, double from,
                         double* slopes) {
    const double infinity = std::numeric_limits<double>::infinity();
    const InsideSlopes fromOn = pointSlopesInside(window, n, j, from, infinity, slopes);
    return fromOn.kept > 0 ? minimumOf(slopes, fromOn.kept) : infinity;
}

// Point j's slopes in [bracket.low, aboveHigh), as pointSlopesInside
// leaves them.
InsideSlopes slopesInBracket(const double* window, std::int32_t n, std::int32_t j,
                             const Bracket& bracket, double aboveHigh,
                             const CandidateSlopes& candidates, double* slopes) {
    if (candidates.values != nullptr) {
        return pointSlopesInsideSingle(window, candidates.values, n, j, bracket, aboveHigh,
                                       candidates.bounds, slopes);
    }
    return pointSlopesInside(window, n, j, bracket.low, aboveHigh, slopes);
}

// Places point j, which the counts could not place outside the bracket,
// from its slopes in the bracket; where one of its two middle slopes lies
// outside, that one is found by another pass over the point's slopes. A
// zero median's sign is left open: a zero final median is given up on
// anyway, and any other final median does not depend on it.
CandidatePlacement placeCandidate(const double* window, std::int32_t n, std::int32_t j,
                                  const Bracket& bracket, const CandidateSlopes& candidates,
                                  double* slopes) {
    const std::int32_t count = n - 1;
    const auto [lower, upper] = middleRanks(count);
    const double aboveHigh = endAbove(bracket.high);
    const InsideSlopes inside =
        slopesInBracket(window, n, j, bracket, aboveHigh, candidates, slopes);
    const std::int32_t insideEnd = inside.below + inside.kept;
    if (upper < inside.below) return {Placement::Below, 0.0};
    if (lower >= insideEnd) return {Placement::Above, 0.0};
    double median = 0.0;
    if (medianOfSlopesInside(inside, count, slopes, &median)) return {Placement::Known, median};
    // An even count, one middle slope inside the bracket or just beside it.
    if (lower < inside.below) {
        const double upperSlope = inside.kept > 0
                                      ? minimumOf(slopes, inside.kept)
                                      : smallestSlopeFrom(window, n, j, aboveHigh, slopes);
        return {Placement::Known,
                midpoint(upperSlope, largestSlopeBelow(window, n, j, bracket.low, slopes))};
    }
    const double lowerSlope = maximumOf(slopes, inside.kept);
    return {Placement::Known,
            midpoint(smallestSlopeFrom(window, n, j, aboveHigh, slopes), lowerSlope)};
}

}  // namespace

SingleWindow singleWindowOf(const double* window, std::int32_t n) {
    // Only values[0, n) is written: the rest is never read, and clearing
    // all of it would cost small windows more than filling it.
    SingleWindow single;
    single.fits = false;
    single.shift = {0.0, std::numeric_limits<double>::infinity()};
    if (n > kSingleSlopeCountsMaxPoints) return single;
    single.shift = singleShiftOf(window, n);
    single.fits = single.shift.spread <= kSingleMaxMagnitude;
    if (!single.fits) return single;
    for (std::int32_t l = 0; l < n; ++l) {
        single.values[l] = static_cast<float>(window[l] - single.shift.centre);
    }
    return single;
}

CandidateSlopes candidateSlopesFor(const SingleWindow& single, const Bracket& bracket) {
    CandidateSlopes candidates{nullptr, single.shift, {}};
    if (single.fits && singleSlopeCountBounds(bracket, single.shift, &candidates.bounds)) {
        candidates.values = single.values;
    }
    return candidates;
}

Pass medianOfOpenPoints(const double* window, std::int32_t n, const Bracket& bracket,
                        const CandidateSlopes& candidates, const OpenPoints& points,
                        const MiddleSlopeRanges& middles, double* slopes,
                        double* pointMedians, double* result) {
    std::int32_t below = points.below;
    std::int32_t above = points.above;
    const auto [lower, upper] = middleRanks(n);
    if (lower < below) return {Outcome::MissedBelow, below, above};
    if (upper >= n - above) return {Outcome::MissedAbove, below, above};

    // Medians inside the bracket replace the candidates' indices in
    // pointMedians[0, inside): inside never passes the candidate read.
    std::int32_t inside = 0;
    for (std::int32_t c = 0; c < points.open; ++c) {
        const auto j = static_cast<std::int32_t>(pointMedians[c]);
        CandidatePlacement point{Placement::Known, 0.0};
        if (c >= middles.count || candidates.values == nullptr ||
            !medianInMiddleRange(window, candidates.values, candidates.shift, n, j,
                                 middles.ranges[c], slopes, &point.median)) {
            point = placeCandidate(window, n, j, bracket, candidates, slopes);
        }
        // A NaN median (of -infinity and +infinity) is placed by the sort.
        if (point.placement == Placement::Known && std::isnan(point.median)) {
            return {Outcome::Undecided, below, above};
        }
        if (point.placement == Placement::Below ||
            (point.placement == Placement::Known && point.median < bracket.low)) {
            ++below;
        } else if (point.placement == Placement::Above || point.median > bracket.high) {
            ++above;
        } else {
            pointMedians[inside++] = point.median;
        }
    }
    if (lower < below) return {Outcome::MissedBelow, below, above};
    if (upper >= below + inside) return {Outcome::MissedAbove, below, above};
    const bool found =
        medianBySelection(pointMedians, inside, lower - below, n % 2 == 0, result);
    return {found ? Outcome::Found : Outcome::Undecided, below, above};
}

}  // namespace kelvara
