#include "estimation/paths/single_lane_bracket.h"

#include <cmath>

#include "estimation/paths/bracket_candidates.h"
#include "estimation/order_statistics/exact_median.h"
#include "estimation/kernels/kernel_choice.h"
#include "estimation/paths/middle_slope_range.h"
#include "estimation/order_statistics/selection.h"
#include "estimation/paths/single_lane_limits.h"
#include "estimation/arithmetic/slope_arithmetic.h"
#include "estimation/kernels/slope_kernels.h"

namespace kelvara {
namespace {

// Every point's middle quotients.
struct Middles {
    float lower[kSingleLaneMaxPoints];
    float upper[kSingleLaneMaxPoints];
};

// How far a quotient q may lie from its slope, for samples of spread M:
// by the single-precision pass's analysis (slope_kernels.h) at most
// e(q) = 3.03 u |q| + 2.03 u M + 2^-148 with u = 2^-24, which 4 u (|q| +
// M) + 2^-140 covers. As q - e(q) and q + e(q) grow with q, the slope at
// each rank of a point's slopes lies as near the quotient at that rank. The
// reach returned is twice that bound, so that the roundings of the
// midpoints and sums formed from it (relative 2^-52 at most) stay covered.
double quotientReach(float quotient, double spread) {
    return 0x1p-21 * (std::fabs(static_cast<double>(quotient)) + spread) + 0x1p-139;
}

// Every point's median as its middle quotients place it: lowest[j] <=
// median <= highest[j] (the median being the rounded midpoint of its
// middle slopes), the midpoint of the two quotients moved by the mean of
// their reaches.
struct Estimates {
    double lowest[kSingleLaneMaxPoints];
    double highest[kSingleLaneMaxPoints];
};

// The midpoint of point j's middle quotients, up to rounding.
double centreOf(const Estimates& estimates, std::int32_t j) {
    return 0.5 * (estimates.lowest[j] + estimates.highest[j]);
}

// The estimates of points [begin, end). The mean reach is
// 2^-22 (|lower| + |upper|) plus quotientReach's part that does not
// depend on the quotient, the same sum up to roundings that its factor of
// two covers.
void estimateMedians(const Middles& middles, std::int32_t begin, std::int32_t end,
                     double spread, Estimates* estimates) {
    const double fixedReach = quotientReach(0.0F, spread);
    for (std::int32_t j = begin; j < end; ++j) {
        const auto lower = static_cast<double>(middles.lower[j]);
        const auto upper = static_cast<double>(middles.upper[j]);
        const double centre = 0.5 * (lower + upper);
        const double reach = 0x1p-22 * (std::fabs(lower) + std::fabs(upper)) + fixedReach;
        estimates->lowest[j] = centre - reach;
        estimates->highest[j] = centre + reach;
    }
}

// The bracket around the final median's middle ranks among the estimates'
// centres of points [0, estimated), each end moved out by its reach. Of
// the n points, the n - estimated past them have no estimate: the final
// median's lower rank among the others can be that many lower. scratch has
// room for estimated doubles.
Bracket bracketOfEstimates(const Estimates& estimates, std::int32_t n, std::int32_t estimated,
                           double spread, double* scratch) {
    for (std::int32_t j = 0; j < estimated; ++j) scratch[j] = centreOf(estimates, j);
    const auto [lowerRank, upperRank] = middleRanks(n);
    const std::int32_t lowRank = lowerRank - (n - estimated);
    const std::int32_t highRank = upperRank < estimated ? upperRank : estimated - 1;
    double high = 0.0;
    if (highRank == lowRank + 1) {
        high = selectNthAndNext(scratch, estimated, lowRank);
    } else {
        selectNth(scratch, estimated, lowRank);
        high = scratch[lowRank];
        if (highRank > lowRank) {
            // What lies above lowRank is no smaller: highRank is a rank in it.
            double* above = scratch + lowRank + 1;
            selectNth(above, estimated - lowRank - 1, highRank - lowRank - 1);
            high = above[highRank - lowRank - 1];
        }
    }
    const double low = scratch[lowRank];
    const auto reach = [&](double value) { return 0x1p-21 * (std::fabs(value) + spread); };
    return {low - reach(low), high + reach(high)};
}

// The range that holds both of point j's middle slopes: its middle
// quotients, each moved out by its reach.
Bracket middleSlopeRange(const Middles& middles, std::int32_t j, double spread) {
    const float lower = middles.lower[j];
    const float upper = middles.upper[j];
    return {static_cast<double>(lower) - quotientReach(lower, spread),
            static_cast<double>(upper) + quotientReach(upper, spread)};
}

// The points whose estimates the bracket does not place, their indices in
// open[0, return value), those past estimated (which have none) last: a
// point is below where its estimate's whole reach lies at or below low,
// above where it lies at or above high. Each open point with an estimate
// gets its middleSlopeRange in ranges[], at its index in open.
OpenPoints placeByEstimates(const Estimates& estimates, const Middles& middles,
                            std::int32_t n, std::int32_t estimated, double spread,
                            const Bracket& bracket, double* open, Bracket* ranges) {
    OpenPoints points{0, 0, 0};
    // Without a branch on the placement, which follows the data.
    for (std::int32_t j = 0; j < estimated; ++j) {
        const bool isBelow = estimates.highest[j] <= bracket.low;
        const bool isAbove = estimates.lowest[j] >= bracket.high;
        points.below += isBelow ? 1 : 0;
        points.above += isAbove ? 1 : 0;
        open[points.open] = static_cast<double>(j);
        points.open += isBelow || isAbove ? 0 : 1;
    }
    for (std::int32_t c = 0; c < points.open; ++c) {
        ranges[c] = middleSlopeRange(middles, static_cast<std::int32_t>(open[c]), spread);
    }
    for (std::int32_t j = estimated; j < n; ++j) open[points.open++] = static_cast<double>(j);
    return points;
}

// Every point's median, up to a zero's sign: those with an estimate from
// their slopes in their middleSlopeRange, the others, and any whose range
// the counts show to miss, from all their slopes.
void everyPointMedian(const double* window, std::int32_t n, std::int32_t estimated,
                      const SingleWindow& single, const Middles& middles,
                      const WindowClass& windowClass, double* slopes, double* pointMedians) {
    for (std::int32_t j = 0; j < n; ++j) {
        if (j < estimated &&
            medianInMiddleRange(window, single.values, single.shift, n, j,
                                middleSlopeRange(middles, j, single.shift.spread), slopes,
                                pointMedians + j)) {
            continue;
        }
        pointMedians[j] = pointMedianValue(window, n, j, windowClass, slopes);
    }
}

// The points whose middles come first: where the spread dwarfs the middle
// two of their estimates, the float quotients would place almost no point,
// and the path gives up before computing the others. scratch has room for
// kScoutPoints doubles.
constexpr std::int32_t kScoutPoints = 8;
static_assert(kScoutPoints < kSingleLaneMinPoints, "every window has points beyond the scouts");

bool scoutsResolve(const Estimates& estimates, const SingleShift& shift, double* scratch) {
    for (std::int32_t j = 0; j < kScoutPoints; ++j) scratch[j] = centreOf(estimates, j);
    constexpr std::int32_t kLowerMiddle = kScoutPoints / 2 - 1;
    const double upperMiddle = selectNthAndNext(scratch, kScoutPoints, kLowerMiddle);
    const Bracket middle{scratch[kLowerMiddle], upperMiddle};
    SingleSlopeCountBounds bounds{};
    return singleSlopeCountBounds(middle, shift, &bounds);
}

// A window whose last group of kGroupPoints would hold no more than
// kUnestimatedMaxPoints points leaves them without estimates, as points to
// place exactly: a group costs several times as much as a few such points.
constexpr std::int32_t kGroupPoints = 8;
constexpr std::int32_t kUnestimatedMaxPoints = 2;

std::int32_t estimatedPoints(std::int32_t n) {
    return n % kGroupPoints <= kUnestimatedMaxPoints ? n - n % kGroupPoints : n;
}

// oftenFlat's share of flat steps: one in kFlatStepsPerStep or more.
constexpr std::int32_t kFlatStepsPerStep = 4;

}  // namespace

bool oftenFlat(const double* window, std::int32_t n) {
    std::int32_t flatSteps = 0;
    for (std::int32_t l = 1; l < n; ++l) flatSteps += window[l] == window[l - 1] ? 1 : 0;
    return kFlatStepsPerStep * flatSteps >= n - 1;
}

bool singleLaneRepeatedMedian(const double* window, std::int32_t n,
                              const WindowClass& windowClass, double* slopes,
                              double* pointMedians, double* result) {
    const SingleWindow single = singleWindowOf(window, n);
    if (!single.fits) return false;
    const double spread = single.shift.spread;
    // Left uninitialised: the kernel fills [0, estimated) of each array,
    // and clearing them costs a small window a few percent.
    const std::int32_t estimated = estimatedPoints(n);
    Middles middles;
    Estimates estimates;
    singleLaneMiddles(single.values, n, 0, kScoutPoints, middles.lower, middles.upper);
    // cppcheck-suppress uninitvar
    estimateMedians(middles, 0, kScoutPoints, spread, &estimates);
    if (!scoutsResolve(estimates, single.shift, slopes)) return false;
    singleLaneMiddles(single.values, n, kScoutPoints, estimated, middles.lower, middles.upper);
    estimateMedians(middles, kScoutPoints, estimated, spread, &estimates);
    const Bracket bracket = bracketOfEstimates(estimates, n, estimated, spread, slopes);
    // A bracket about zero most likely holds a zero final median, whose sign
    // only the sort of every point median decides.
    if (bracket.low <= 0.0 && bracket.high >= 0.0) {
        everyPointMedian(window, n, estimated, single, middles, windowClass, slopes,
                         pointMedians);
        *result = repeatedMedianOfPointMedians(window, n, windowClass, pointMedians, slopes);
        return true;
    }
    // Where the spread dwarfs the bracket, the float estimates place almost
    // no point, and every point's slopes would be divided exactly.
    const CandidateSlopes candidates = candidateSlopesFor(single, bracket);
    if (candidates.values == nullptr) return false;
    Bracket ranges[kSingleLaneMaxPoints];
    const OpenPoints points = placeByEstimates(estimates, middles, n, estimated, spread,
                                               bracket, pointMedians, ranges);
    const MiddleSlopeRanges ranged{ranges, points.open - (n - estimated)};
    return medianOfOpenPoints(window, n, bracket, candidates, points, ranged, slopes,
                              pointMedians, result)
               .outcome == Outcome::Found;
}

}  // namespace kelvara
