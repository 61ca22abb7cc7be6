#include "estimation/paths/bracketed_median.h"

#include <cmath>

#include "estimation/paths/bracket_candidates.h"
#include "estimation/order_statistics/exact_median.h"
#include "estimation/kernels/kernel_choice.h"
#include "estimation/paths/lane_medians.h"
#include "estimation/order_statistics/selection.h"
#include "estimation/arithmetic/slope_arithmetic.h"
#include "estimation/arithmetic/square_root.h"

namespace kelvara {
namespace {

// The bracket spans the sample medians' middle rank plus and minus half
// this many standard deviations of that rank (sqrt(sampleSize) / 2),
// rounded up, and one more: 2 is one standard deviation.
constexpr std::int32_t kBracketSigmasTimesTwo = 2;

// The bracket comes first from an evenly spaced subsample, and from the
// sample only where that missed three times. It spans the middle ranks,
// plus and minus kSubsampleReach thirty-seconds of the subsample, of the
// medians its points have among themselves (one lane-kernel call); where
// the counts show the final median on one side of it, the bracket next to
// it on that side, kSideReaches times as far out, is tried, and where that
// misses on the same side, one as wide as the first beyond it, where that
// pass's counts place the final median (bracketBeyond). A narrow bracket
// leaves few points to compute, and a miss costs one more pass over the
// pairs. The subsample has up to kSubsamplePoints points, at least two
// steps apart, and from kWideSubsampleMinPoints up to
// kWideSubsamplePoints: there the pass over the candidates costs more
// than the wider subsample.
constexpr std::int32_t kSubsamplePoints = 32;
constexpr std::int32_t kWideSubsampleMinPoints = 160;
constexpr std::int32_t kWideSubsamplePoints = 64;
constexpr std::int32_t kSubsampleReach = 2;
constexpr std::int32_t kSideReaches = 3;
static_assert(kWideSubsamplePoints <= kLaneMaxPoints, "the lane kernel takes the subsample");
static_assert(kBracketMinPoints >= 2 * 4, "the subsample needs four points");
static_assert(kBracketMinPoints >= 49, "bracketAround needs 14 samples");


// Number of points whose medians set the bracket: 2 * floor(sqrt(n)),
// which is below n for every n > 4.
std::int32_t bracketSampleSize(std::int32_t n) { return 2 * squareRootFloor(n); }

// Rearranges values[0, size) so that each of ranks[0, count), ascending
// and each in [0, size), holds the value an ascending sort puts there: one
// selection per rank, each in what lies above the one before.
void selectRanks(double* values, std::int32_t size, const std::int32_t* ranks,
                 std::int32_t count) {
    std::int32_t from = 0;
    for (std::int32_t i = 0; i < count; ++i) {
        if (ranks[i] < from) continue;  // a repeated rank, already in place
        selectNth(values + from, size - from, ranks[i] - from);
        from = ranks[i] + 1;
    }
}

// The values at ranks lowRank < highRank of medians[0, size), which it
// rearranges; 0 <= lowRank, highRank < size.
Bracket bracketBetweenRanks(double* medians, std::int32_t size,
                            std::int32_t lowRank, std::int32_t highRank) {
    const std::int32_t ranks[] = {lowRank, highRank};
    selectRanks(medians, size, ranks, 2);
    return Bracket{medians[lowRank], medians[highRank]};
}

// Bracket around the middle of sampleMedians[0, size), which it rearranges.
// Windows have at least kBracketMinPoints points, so size >= 14, and there
// the spread (below size / 4 + 2) keeps both ranks inside.
Bracket bracketAround(double* sampleMedians, std::int32_t size) {
    const std::int32_t spread =
        (kBracketSigmasTimesTwo * squareRootFloor(size) + 3) / 4 + 1;
    const std::int32_t middle = size / 2;
    return bracketBetweenRanks(sampleMedians, size, middle - spread, middle + spread);
}

// What the subsample tells: the bracket around the middle of its point
// medians, one beside it on either side, for when the middle one misses,
// and its medians themselves, arranged so that the side brackets' outer
// ends hold their ranks (lowestRank and highestRank), with no greater
// value before the first and no smaller one after the second.
struct Guide {
    Bracket middle;
    Bracket lowerSide;
    Bracket upperSide;
    double medians[kWideSubsamplePoints];
    std::int32_t points;
    std::int32_t reach;  // ranks from the middle to either end of middle
    std::int32_t lowestRank;
    std::int32_t highestRank;
};

// The guide from the subsample's point medians among themselves, each
// scaled back to the window's step.
Guide subsampleGuide(const double* window, std::int32_t n) {
    Guide guide{};
    const std::int32_t most =
        n >= kWideSubsampleMinPoints ? kWideSubsamplePoints : kSubsamplePoints;
    // The widest stride, at least 2, that spreads the subsample over the
    // whole window.
    const std::int32_t fullStride = (n + most - 1) / most;
    const std::int32_t stride = fullStride > 2 ? fullStride : 2;
    std::int32_t points = n / stride;
    const std::int32_t offset = (n - (points - 1) * stride - 1) / 2;
    double subsample[kWideSubsamplePoints];
    for (std::int32_t i = 0; i < points; ++i) {
        subsample[i] = window[offset + i * stride];
    }
    double* medians = guide.medians;
    laneMedians(subsample, points, medians);
    // The subsample's infinities, at most two, can have a NaN median (of
    // -infinity and +infinity), which tells nothing of the window and which
    // selection does not take: such medians are left out.
    const auto steps = static_cast<double>(stride);
    std::int32_t kept = 0;
    for (std::int32_t i = 0; i < points; ++i) {
        const double median = medians[i];
        medians[kept] = median / steps;
        kept += std::isnan(median) ? 0 : 1;
    }
    points = kept;
    const std::int32_t reach = (kSubsampleReach * points + 31) / 32;
    const std::int32_t middle = points / 2;
    const auto clamped = [&](std::int32_t rank) {
        return rank < 0 ? 0 : rank >= points ? points - 1 : rank;
    };
    const std::int32_t ranks[] = {clamped(middle - kSideReaches * reach), middle - reach,
                                  middle + reach, clamped(middle + kSideReaches * reach)};
    selectRanks(medians, points, ranks, 4);
    const auto at = [&](std::int32_t k) { return medians[ranks[k]]; };
    guide.middle = {at(1), at(2)};
    guide.lowerSide = {at(0), at(1)};
    guide.upperSide = {at(2), at(3)};
    guide.points = points;
    guide.reach = reach;
    guide.lowestRank = ranks[0];
    guide.highestRank = ranks[3];
    return guide;
}

// Bracket from the medians of 2 * floor(sqrt(n)) evenly spread points, or
// false where one of them is a NaN: a NaN point median leaves the final
// median to the sort.
bool sampleBracket(const double* window, std::int32_t n, const WindowClass& windowClass,
                   double* slopes, double* sampleMedians, Bracket* bracket) {
    const std::int32_t sampleSize = bracketSampleSize(n);
    for (std::int32_t i = 0; i < sampleSize; ++i) {
        const auto j = static_cast<std::int32_t>(
            (2 * static_cast<std::int64_t>(i) + 1) * n /
            (2 * static_cast<std::int64_t>(sampleSize)));
        sampleMedians[i] = pointMedianValue(window, n, j, windowClass, slopes);
        if (std::isnan(sampleMedians[i])) return false;
    }
    *bracket = bracketAround(sampleMedians, sampleSize);
    return true;
}

// The points whose medians the counts of their slopes outside the bracket
// (slope_kernels.h) leave open, their indices replacing the counts: entry j
// is read before any index up to j is written.
OpenPoints placeByCounts(std::int32_t n, double* counts) {
    const std::int32_t count = n - 1;
    const auto [lower, upper] = middleRanks(count);
    double* candidates = counts;
    OpenPoints points{0, 0, 0};
    // Without a branch on the placement, which follows the data. A point is
    // never both below and above: that would take more than count slopes.
    for (std::int32_t j = 0; j < n; ++j) {
        const OutsideCounts outside = unpackedSlopeCounts(counts[j]);
        const bool isBelow = upper < outside.below;
        const bool isAbove = lower >= count - outside.above;
        points.below += isBelow ? 1 : 0;
        points.above += isAbove ? 1 : 0;
        candidates[points.open] = static_cast<double>(j);
        points.open += isBelow || isAbove ? 0 : 1;
    }
    return points;
}

// The repeated median from one pass against the bracket.
Pass medianWithin(const double* window, std::int32_t n, const Bracket& bracket,
                  const SingleWindow& single, double* slopes, double* pointMedians,
                  double* result) {
    // A bracket of zeros alone holds a zero final median, almost surely.
    if (bracket.low == 0.0 && bracket.high == 0.0) return {Outcome::Undecided, 0, 0};
    windowSlopesOutside(window, n, bracket, pointMedians, slopes);
    const OpenPoints points = placeByCounts(n, pointMedians);
    return medianOfOpenPoints(window, n, bracket, candidateSlopesFor(single, bracket), points,
                              {nullptr, 0}, slopes, pointMedians, result);
}

// The bracket beyond a side bracket that missed on its own side, placed by
// that pass's counts: the final median has some rank, counted from the
// outer end, among the points the pass placed beyond the side bracket, and
// the subsample's medians beyond it are taken to lie alike. The bracket
// spans the guide's reach either way from the place that gives, cut off by
// the subsample's extreme median on the outer side and by the side
// bracket's outer end on the inner one. False where the subsample has no
// median beyond.
bool bracketBeyond(Guide* guide, std::int32_t n, const Pass& missed, Bracket* bracket) {
    const bool below = missed.outcome == Outcome::MissedBelow;
    const auto [lower, upper] = middleRanks(n);
    // fromOuterEnd < count: the miss says so.
    const std::int32_t fromOuterEnd = below ? lower : n - 1 - upper;
    const std::int32_t count = below ? missed.below : missed.above;
    double* beyond = below ? guide->medians : guide->medians + guide->highestRank + 1;
    const std::int32_t size = below ? guide->lowestRank : guide->points - 1 - guide->highestRank;
    if (size < 1 || count < 1) return false;  // count >= 1 after a miss
    const auto placed =
        static_cast<std::int32_t>(static_cast<std::int64_t>(fromOuterEnd) * size / count);
    const std::int32_t place = below ? placed : size - 1 - placed;
    const std::int32_t lowRank = place - guide->reach;
    const std::int32_t highRank = place + guide->reach;
    const std::int32_t ranks[] = {lowRank < 0 ? 0 : lowRank, highRank >= size ? size - 1 : highRank};
    selectRanks(beyond, size, ranks, 2);
    *bracket = {below || lowRank >= 0 ? beyond[ranks[0]] : guide->upperSide.high,
                !below || highRank < size ? beyond[ranks[1]] : guide->lowerSide.low};
    return true;
}

}  // namespace

bool bracketedRepeatedMedian(const double* window, std::int32_t n,
                             const WindowClass& windowClass, double* slopes,
                             double* pointMedians, double* result) {
    Guide guide = subsampleGuide(window, n);
    const SingleWindow single = singleWindowOf(window, n);
    const auto missed = [](const Pass& pass) {
        return pass.outcome == Outcome::MissedBelow || pass.outcome == Outcome::MissedAbove;
    };
    Pass pass = medianWithin(window, n, guide.middle, single, slopes, pointMedians, result);
    if (missed(pass)) {
        const Outcome side = pass.outcome;
        const Bracket& sideBracket =
            side == Outcome::MissedBelow ? guide.lowerSide : guide.upperSide;
        pass = medianWithin(window, n, sideBracket, single, slopes, pointMedians, result);
        Bracket beyond{};
        if (pass.outcome == side && bracketBeyond(&guide, n, pass, &beyond)) {
            pass = medianWithin(window, n, beyond, single, slopes, pointMedians, result);
        }
    }
    if (!missed(pass)) return pass.outcome == Outcome::Found;
    Bracket sampled{};
    return sampleBracket(window, n, windowClass, slopes, pointMedians, &sampled) &&
           medianWithin(window, n, sampled, single, slopes, pointMedians, result).outcome ==
               Outcome::Found;
}

}  // namespace kelvara
