#include "estimation/repeated_median.h"

#include <cmath>

#include "estimation/large_window.h"
#include "estimation/selection.h"
#include "estimation/slope_arithmetic.h"
#include "estimation/slope_kernels.h"
#include "estimation/sort.h"

// How the estimate is found without sorting every point's slopes.
//
// A median taken by selection has the sort's value unless a NaN is present
// or the middle is a zero (both middle values, for an even count): only
// then does the sort's placement of +0.0, -0.0 and NaN decide the result,
// and only then is the sort run.
//
// For larger windows the exact medians of a few evenly spread points give a
// bracket [low, high] that most likely holds the final median. Every other
// point is then placed below, inside or above the bracket by counting its
// slopes below and above it (branch-free, vectorised); only a point whose
// median falls inside needs a selection, and only among its slopes inside
// the bracket. If the bracket missed, the exact medians of all points are
// computed after all.

namespace kelvara {
namespace {

// Windows of at least this many points try the large-window path first.
constexpr std::int32_t kLargeWindowMinPoints = 2048;

// Windows of fewer points take the exact median of every point.
constexpr std::int32_t kBracketMinPoints = 40;

// The bracket spans the sample medians' middle rank plus and minus this
// many standard deviations of that rank (sqrt(sampleSize) / 2).
constexpr std::int32_t kBracketSigmasTimesTwo = 2;

// Below this magnitude no difference of two samples overflows, and no sum
// of two slopes either.
constexpr double kModestMagnitude = 0x1p1021;

bool allModest(const double* window, std::int32_t n) {
    bool modest = true;
    for (std::int32_t i = 0; i < n; ++i) {
        modest &= std::fabs(window[i]) < kModestMagnitude;  // false for NaN
    }
    return modest;
}

bool containsNaN(const double* values, std::int32_t count) {
    bool found = false;
    for (std::int32_t i = 0; i < count; ++i) found |= std::isnan(values[i]);
    return found;
}

// The n - 1 slopes of point j in order of l, for any window.
void fillSlopes(const double* window, std::int32_t n, std::int32_t j,
                double* slopes) {
    std::int32_t k = 0;
    for (std::int32_t l = 0; l < n; ++l) {
        if (l != j) slopes[k++] = pairSlope(window[l], window[j], j, l);
    }
}

// The same for a window of finite samples below kModestMagnitude, where a
// slope is a plain quotient; the loops vectorise.
void fillModestSlopes(const double* window, std::int32_t n, std::int32_t j,
                      double* slopes) {
    const double atJ = window[j];
    for (std::int32_t l = 0; l < j; ++l) {
        slopes[l] = (window[l] - atJ) / static_cast<double>(j - l);
    }
    for (std::int32_t l = j + 1; l < n; ++l) {
        slopes[l - 1] = (window[l] - atJ) / static_cast<double>(j - l);
    }
}

void fillPointSlopes(const double* window, std::int32_t n, std::int32_t j,
                     bool modest, double* slopes) {
    if (modest) {
        fillModestSlopes(window, n, j, slopes);
    } else {
        fillSlopes(window, n, j, slopes);
    }
}

// A median found by selection in values[0, count), which holds no NaN and
// is rearranged: values at index rank (the lower middle) and, when
// evenTotal, rank + 1 of values sorted, combined as the sort's median would
// be. Returns false when that middle is a zero (both zeros, for an even
// total): its sign is the sort's to decide, and *median must not be used.
bool medianBySelection(double* values, std::int32_t count, std::int32_t rank,
                       bool evenTotal, double* median) {
    selectNth(values, count, rank);
    const double lower = values[rank];
    if (!evenTotal) {
        *median = lower;
        return lower != 0.0;
    }
    const double upper = minimumOf(values + rank + 1, count - rank - 1);
    *median = midpoint(upper, lower);
    return lower != 0.0 || upper != 0.0;
}

// Exact median of point j's slopes; slopes has room for n - 1.
double exactPointMedian(const double* window, std::int32_t n, std::int32_t j,
                        bool modest, double* slopes) {
    const std::int32_t count = n - 1;
    fillPointSlopes(window, n, j, modest, slopes);
    if (modest || !containsNaN(slopes, count)) {
        double median = 0.0;
        if (medianBySelection(slopes, count, (count - 1) / 2, count % 2 == 0,
                              &median)) {
            return median;
        }
        fillPointSlopes(window, n, j, modest, slopes);
    }
    sortAscending(slopes, count);
    return medianOfSorted(slopes, count);
}

// Exact median of pointMedians[0, n) in point order; scratch holds n.
double medianOfPointMedians(double* pointMedians, std::int32_t n,
                            double* scratch) {
    if (!containsNaN(pointMedians, n)) {
        for (std::int32_t i = 0; i < n; ++i) scratch[i] = pointMedians[i];
        double median = 0.0;
        if (medianBySelection(scratch, n, (n - 1) / 2, n % 2 == 0, &median)) {
            return median;
        }
    }
    sortAscending(pointMedians, n);
    return medianOfSorted(pointMedians, n);
}

double exactRepeatedMedian(const double* window, std::int32_t n, bool modest,
                           double* slopes, double* pointMedians) {
    for (std::int32_t j = 0; j < n; ++j) {
        pointMedians[j] = exactPointMedian(window, n, j, modest, slopes);
    }
    return medianOfPointMedians(pointMedians, n, slopes);
}

std::int32_t squareRootFloor(std::int32_t value) {
    std::int64_t root = 0;
    while ((root + 1) * (root + 1) <= value) ++root;
    return static_cast<std::int32_t>(root);
}

// Number of points whose exact medians set the bracket.
std::int32_t bracketSampleSize(std::int32_t n) {
    const std::int32_t size = 2 * squareRootFloor(n);
    return size < n ? size : n;
}

// Bracket around the middle of sampleMedians[0, size), which it rearranges.
Bracket bracketAround(double* sampleMedians, std::int32_t size) {
    const std::int32_t spread =
        (kBracketSigmasTimesTwo * squareRootFloor(size) + 3) / 4 + 1;
    const std::int32_t middle = size / 2;
    const std::int32_t lowRank = middle > spread ? middle - spread : 0;
    const std::int32_t highRank =
        middle + spread < size ? middle + spread : size - 1;
    selectNth(sampleMedians, size, lowRank);
    const double low = sampleMedians[lowRank];
    double* above = sampleMedians + lowRank + 1;
    const std::int32_t aboveCount = size - lowRank - 1;
    if (highRank == lowRank || aboveCount == 0) return Bracket{low, low};
    selectNth(above, aboveCount, highRank - lowRank - 1);
    return Bracket{low, above[highRank - lowRank - 1]};
}

// fillModestSlopes that also counts the slopes below and above the bracket.
OutsideCounts fillModestSlopesCounting(const double* window, std::int32_t n,
                                       std::int32_t j, const Bracket& bracket,
                                       double* slopes) {
    const SlopesCountingKernel slopesCounting = slopesCountingKernel();
    OutsideCounts counts{0, 0};
    slopesCounting(window, 0, j, j, bracket, slopes, &counts);
    slopesCounting(window, j + 1, n, j, bracket, slopes + j, &counts);
    return counts;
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
// point placed Below is <= low, that of one placed Above is >= high.
enum class Placement { Below, Above, Known };

struct PointPlacement {
    Placement placement;
    double median;  // when Known
};

PointPlacement placePoint(const double* window, std::int32_t n, std::int32_t j,
                          const Bracket& bracket, double* slopes) {
    const std::int32_t count = n - 1;
    const OutsideCounts outside =
        fillModestSlopesCounting(window, n, j, bracket, slopes);
    const std::int32_t lower = (count - 1) / 2;
    const std::int32_t upper = count % 2 == 0 ? lower + 1 : lower;
    const std::int32_t insideEnd = count - outside.above;
    if (upper < outside.below) return {Placement::Below, 0.0};
    if (lower >= insideEnd) return {Placement::Above, 0.0};
    if (lower >= outside.below && upper < insideEnd) {
        const std::int32_t inside = keepInside(slopes, count, bracket);
        double median = 0.0;
        if (medianBySelection(slopes, inside, lower - outside.below,
                              count % 2 == 0, &median)) {
            return {Placement::Known, median};
        }
    }
    return {Placement::Known, exactPointMedian(window, n, j, true, slopes)};
}

// Repeated median of a window of modest finite samples, n >= 2.
double bracketedRepeatedMedian(const double* window, std::int32_t n,
                               double* slopes, double* pointMedians) {
    const std::int32_t sampleSize = bracketSampleSize(n);
    for (std::int32_t i = 0; i < sampleSize; ++i) {
        const auto j = static_cast<std::int32_t>(
            (2 * static_cast<std::int64_t>(i) + 1) * n /
            (2 * static_cast<std::int64_t>(sampleSize)));
        pointMedians[i] = exactPointMedian(window, n, j, true, slopes);
    }
    const Bracket bracket = bracketAround(pointMedians, sampleSize);

    // Medians inside the bracket go to pointMedians[0, inside).
    std::int32_t below = 0;
    std::int32_t above = 0;
    std::int32_t inside = 0;
    for (std::int32_t j = 0; j < n; ++j) {
        const PointPlacement point = placePoint(window, n, j, bracket, slopes);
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
    if (lower >= below && upper < below + inside) {
        double median = 0.0;
        if (medianBySelection(pointMedians, inside, lower - below, n % 2 == 0,
                              &median)) {
            return median;
        }
    }
    return exactRepeatedMedian(window, n, true, slopes, pointMedians);
}

}  // namespace

double repeatedMedianSlope(const double* window, std::int32_t n,
                           double* slopes, double* pointMedians) {
    return repeatedMedianSlope(window, n, slopes, pointMedians, emptyHeap());
}

double repeatedMedianSlope(const double* window, std::int32_t n,
                           double* slopes, double* pointMedians,
                           const Heap& heap) {
    double slope = 0.0;
    if (n >= kLargeWindowMinPoints &&
        largeWindowRepeatedMedian(window, n, slopes, pointMedians, heap, &slope)) {
        return slope;
    }
    const bool modest = allModest(window, n);
    if (modest && n >= kBracketMinPoints) {
        return bracketedRepeatedMedian(window, n, slopes, pointMedians);
    }
    return exactRepeatedMedian(window, n, modest, slopes, pointMedians);
}

}  // namespace kelvara
