#include "estimation/bracketed_median.h"

#include <cmath>

#include "estimation/exact_median.h"
#include "estimation/kernel_choice.h"
#include "estimation/lane_medians.h"
#include "estimation/selection.h"
#include "estimation/square_root.h"

namespace kelvara {
namespace {

// The bracket spans the sample medians' middle rank plus and minus half
// this many standard deviations of that rank (sqrt(sampleSize) / 2),
// rounded up, and one more: 2 is one standard deviation.
constexpr std::int32_t kBracketSigmasTimesTwo = 2;

// Up to this many points the bracket comes first from an evenly spaced
// subsample, and from the sample only where that missed. It spans the
// middle ranks, plus and minus kSubsampleReach thirty-seconds of the
// subsample, of the medians its points have among themselves (one
// lane-kernel call). The subsample has up to
// kSubsamplePoints points, at least two steps apart.
constexpr std::int32_t kSubsampleBracketMaxPoints = 384;
constexpr std::int32_t kSubsamplePoints = 32;
constexpr std::int32_t kSubsampleReach = 5;
static_assert(kSubsamplePoints <= kLaneMaxPoints, "the lane kernel takes the subsample");
static_assert(kBracketMinPoints >= 2 * 4, "the subsample needs four points");
static_assert(kBracketMinPoints >= 49, "bracketAround needs 14 samples");


// Number of points whose medians set the bracket: 2 * floor(sqrt(n)),
// which is below n for every n > 4.
std::int32_t bracketSampleSize(std::int32_t n) { return 2 * squareRootFloor(n); }

// The values at ranks lowRank < highRank of medians[0, size), which it
// rearranges; 0 <= lowRank, highRank < size.
Bracket bracketBetweenRanks(double* medians, std::int32_t size,
                            std::int32_t lowRank, std::int32_t highRank) {
    selectNth(medians, size, lowRank);
    double* above = medians + lowRank + 1;
    selectNth(above, size - lowRank - 1, highRank - lowRank - 1);
    return Bracket{medians[lowRank], above[highRank - lowRank - 1]};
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

// Bracket from the subsample's point medians among themselves, each scaled
// back to the window's step; subsampleMedians has room for
// kSubsamplePoints.
Bracket subsampleBracket(const double* window, std::int32_t n,
                         double* subsampleMedians) {
    // The widest stride, at least 2, that spreads the subsample over the
    // whole window.
    const std::int32_t fullStride = (n + kSubsamplePoints - 1) / kSubsamplePoints;
    const std::int32_t stride = fullStride > 2 ? fullStride : 2;
    const std::int32_t points = n / stride;
    const std::int32_t offset = (n - (points - 1) * stride - 1) / 2;
    double subsample[kSubsamplePoints];
    for (std::int32_t i = 0; i < points; ++i) {
        subsample[i] = window[offset + i * stride];
    }
    laneMedians(subsample, points, subsampleMedians);
    const auto steps = static_cast<double>(stride);
    for (std::int32_t i = 0; i < points; ++i) subsampleMedians[i] /= steps;
    const std::int32_t reach =
        (kSubsampleReach * points + kSubsamplePoints - 1) / kSubsamplePoints;
    return bracketBetweenRanks(subsampleMedians, points, points / 2 - reach,
                               points / 2 + reach);
}

// Bracket from the medians of 2 * floor(sqrt(n)) evenly spread points.
Bracket sampleBracket(const double* window, std::int32_t n,
                      const WindowClass& windowClass, double* slopes,
                      double* sampleMedians) {
    const std::int32_t sampleSize = bracketSampleSize(n);
    for (std::int32_t i = 0; i < sampleSize; ++i) {
        const auto j = static_cast<std::int32_t>(
            (2 * static_cast<std::int64_t>(i) + 1) * n /
            (2 * static_cast<std::int64_t>(sampleSize)));
        sampleMedians[i] = pointMedianValue(window, n, j, windowClass, slopes);
    }
    return bracketAround(sampleMedians, sampleSize);
}


// Moves the slopes inside the bracket to the front, in order; returns how
// many there are. Branch-free: every slope is written, the kept ones stay.
std::int32_t keepInside(double* slopes, std::int32_t count,
                        const Bracket& bracket) {
    std::int32_t kept = 0;
    for (std::int32_t i = 0; i < count; ++i) {
        const double slope = slopes[i];
        slopes[kept] = slope;
        kept += (slope >= bracket.low && slope <= bracket.high) ? 1 : 0;
    }
    return kept;
}

// Where a point's median lies relative to the bracket. The median of a
// point placed Below is <= low, that of one placed Above is >= high. For
// an even count "below" means <= low: the midpoint of two middle values
// can round onto low, and the final selection needs only <= and >=.
enum class Placement { Below, Above, Known };

struct PointPlacement {
    Placement placement;
    double median;  // when Known
};

PointPlacement placePoint(const double* window, std::int32_t n, std::int32_t j,
                          const WindowClass& windowClass, const Bracket& bracket,
                          double* slopes) {
    const std::int32_t count = n - 1;
    const OutsideCounts outside = pointSlopesCounting(window, n, j, bracket, slopes);
    const std::int32_t lower = (count - 1) / 2;
    const std::int32_t upper = count % 2 == 0 ? lower + 1 : lower;
    const std::int32_t insideEnd = count - outside.above;
    if (upper < outside.below) return {Placement::Below, 0.0};
    if (lower >= insideEnd) return {Placement::Above, 0.0};
    // A zero median's sign is left open: a zero final median is given up
    // on anyway, and any other final median does not depend on it.
    if (lower >= outside.below && upper < insideEnd) {
        const std::int32_t inside = keepInside(slopes, count, bracket);
        double median = 0.0;
        medianBySelection(slopes, inside, lower - outside.below, count % 2 == 0,
                          &median);
        return {Placement::Known, median};
    }
    return {Placement::Known, pointMedianValue(window, n, j, windowClass, slopes)};
}

enum class Outcome { Found, Missed, Undecided };

// The repeated median from one placement pass against the bracket: Found
// (*result set), Missed (the final median lies outside the bracket), or
// Undecided (it is a zero or a NaN, which only every point median in the
// sort's order decides).
Outcome medianWithin(const double* window, std::int32_t n,
                     const WindowClass& windowClass, const Bracket& bracket,
                     double* slopes, double* pointMedians, double* result) {
    // A bracket of zeros alone holds a zero final median, almost surely.
    if (bracket.low == 0.0 && bracket.high == 0.0) return Outcome::Undecided;
    // Medians inside the bracket go to pointMedians[0, inside).
    std::int32_t below = 0;
    std::int32_t above = 0;
    std::int32_t inside = 0;
    for (std::int32_t j = 0; j < n; ++j) {
        const PointPlacement point =
            placePoint(window, n, j, windowClass, bracket, slopes);
        // A NaN median (of -infinity and +infinity) is placed by the sort.
        if (point.placement == Placement::Known && std::isnan(point.median)) {
            return Outcome::Undecided;
        }
        if (point.placement == Placement::Below ||
            (point.placement == Placement::Known && point.median < bracket.low)) {
            ++below;
        } else if (point.placement == Placement::Above ||
                   point.median > bracket.high) {
            ++above;
        } else {
            pointMedians[inside++] = point.median;
        }
    }

    const std::int32_t lower = (n - 1) / 2;
    const std::int32_t upper = n % 2 == 0 ? lower + 1 : lower;
    if (lower < below || upper >= below + inside) return Outcome::Missed;
    return medianBySelection(pointMedians, inside, lower - below, n % 2 == 0, result)
               ? Outcome::Found
               : Outcome::Undecided;
}

}  // namespace

bool bracketedRepeatedMedian(const double* window, std::int32_t n,
                             const WindowClass& windowClass, double* slopes,
                             double* pointMedians, double* result) {
    if (n <= kSubsampleBracketMaxPoints) {
        const Bracket guide = subsampleBracket(window, n, pointMedians);
        const Outcome outcome =
            medianWithin(window, n, windowClass, guide, slopes, pointMedians, result);
        if (outcome != Outcome::Missed) return outcome == Outcome::Found;
    }
    const Bracket bracket = sampleBracket(window, n, windowClass, slopes, pointMedians);
    return medianWithin(window, n, windowClass, bracket, slopes, pointMedians,
                        result) == Outcome::Found;
}

}  // namespace kelvara
