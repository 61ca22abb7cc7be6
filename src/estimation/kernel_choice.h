#ifndef KELVARA_ESTIMATION_KERNEL_CHOICE_H
#define KELVARA_ESTIMATION_KERNEL_CHOICE_H

// The one place that chooses among the instruction sets' kernels
// (kernels/), at run time: no build assumes more than SSE2, and wider sets
// are used only where the processor and the operating system run them. The
// rest of the library calls the plain functions at the end.

#include <cstdint>

#include "estimation/lane_medians.h"
#include "estimation/ordered_replace.h"
#include "estimation/short_window.h"
#include "estimation/single_lane_middles.h"
#include "estimation/sixty_four_sort.h"
#include "estimation/slope_kernels.h"

namespace kelvara {

struct KernelSet {
    const char* name;
    bool (*supported)();
    PointSlopesCountingKernel pointSlopesCounting;
    PointSlopesInsideKernel pointSlopesInside;
    PointSlopesInsideSingleKernel pointSlopesInsideSingle;
    WindowSlopesOutsideKernel windowSlopesOutside;
    LaneMediansKernel laneMedians;
    SingleLaneMiddlesKernel singleLaneMiddles;
    ShortWindowMediansKernel shortWindowMedians;
    ShortSortMiddleKernel shortSortMiddle;
    OrderedReplaceKernel replaceOrdered;
    SixtyFourSortKernel sortSixtyFour;
    ThirtyTwoSortKernel sortThirtyTwo;
    // Smallest count of values that the two sorts above, sorting them whole,
    // select among faster than partitioning does: at least
    // kShortSortKernelValues, and above kSortKernelValues where they never
    // do.
    std::int32_t blockSortMinValues;
    // The windows the single-lane bracket (single_lane_bracket.h) takes:
    // from kSingleLaneMinPoints, later where the set's lane kernel stays
    // faster, up to the largest its single-lane middles kernel takes.
    std::int32_t singleLaneMinPoints;
    std::int32_t singleLaneMaxPoints;
};

// Every kernel set of this build, fastest first; *count receives their
// number. All sets give the same bits. For tests and benchmarks.
const KernelSet* kernelSets(int* count);

// The first set of kernelSets this machine supports, found once.
const KernelSet& chosenKernels();

// For tests only: from now on chosenKernels() returns set, an entry of
// kernelSets that this machine supports. The library itself never calls
// it.
void forceKernelSetForTesting(const KernelSet& set);

// The lane kernel of the chosen set (lane_medians.h).
inline PointMask laneMedians(const double* window, std::int32_t n,
                                 double* pointMedians) {
    return chosenKernels().laneMedians(window, n, pointMedians);
}

// The single-lane middles kernel of the chosen set (single_lane_middles.h).
inline void singleLaneMiddles(const float* values, std::int32_t n, std::int32_t begin,
                              std::int32_t end, float* lower, float* upper) {
    chosenKernels().singleLaneMiddles(values, n, begin, end, lower, upper);
}

// The short-window kernel of the chosen set (short_window.h).
inline void shortWindowMedians(const double* window, std::int32_t n, double* pointMedians) {
    chosenKernels().shortWindowMedians(window, n, pointMedians);
}

// The short-sort middle kernel of the chosen set (short_window.h).
inline MiddlePair shortSortMiddle(const double* values, std::int32_t count) {
    return chosenKernels().shortSortMiddle(values, count);
}

// Point j's slopes counted against the bracket by the chosen set's kernel
// (slope_kernels.h).
inline OutsideCounts pointSlopesCounting(const double* window, std::int32_t n,
                                         std::int32_t j, const Bracket& bracket,
                                         double* slopes) {
    return chosenKernels().pointSlopesCounting(window, n, j, bracket, slopes);
}

// Point j's slopes in [low, high), compacted, by the chosen set's kernel
// (slope_kernels.h).
inline InsideSlopes pointSlopesInside(const double* window, std::int32_t n, std::int32_t j,
                                      double low, double high, double* slopes) {
    return chosenKernels().pointSlopesInside(window, n, j, low, high, slopes);
}

// The same from float quotients first, by the chosen set's kernel
// (slope_kernels.h).
inline InsideSlopes pointSlopesInsideSingle(const double* window, const float* values,
                                            std::int32_t n, std::int32_t j,
                                            const Bracket& bracket, double aboveHigh,
                                            const SingleSlopeCountBounds& bounds,
                                            double* slopes) {
    return chosenKernels().pointSlopesInsideSingle(window, values, n, j, bracket, aboveHigh,
                                                   bounds, slopes);
}

// Every point's slopes counted against the bracket, each pair once, by the
// chosen set's kernel (slope_kernels.h).
inline void windowSlopesOutside(const double* window, std::int32_t n, const Bracket& bracket,
                                double* counts, double* reciprocals) {
    chosenKernels().windowSlopesOutside(window, n, bracket, counts, reciprocals);
}

// One value replaced in each of a ring's rows of ascending values, by the
// chosen set's kernel (ordered_replace.h, which gives the layout it needs).
inline void replaceOrdered(const OrderedRows& rows, std::int32_t firstRow, const double* gone,
                           const double* added, std::int32_t changes) {
    chosenKernels().replaceOrdered(rows, firstRow, gone, added, changes);
}

// kSortKernelValues values sorted by the chosen set's kernel
// (sixty_four_sort.h).
inline void sortSixtyFour(double* values) { chosenKernels().sortSixtyFour(values); }

// The chosen set's 32-value sort (sixty_four_sort.h).
inline void sortThirtyTwo(double* values) { chosenKernels().sortThirtyTwo(values); }

// The smallest and the largest window the single-lane bracket takes with
// the chosen set.
inline std::int32_t singleLaneMinPoints() { return chosenKernels().singleLaneMinPoints; }
inline std::int32_t singleLaneMaxPoints() { return chosenKernels().singleLaneMaxPoints; }

// Whether selecting among count values is faster by sorting them whole with
// the chosen set's block sorts.
inline bool blockSortBeatsSelection(std::int32_t count) {
    return count >= kShortSortKernelValues && count <= kSortKernelValues &&
           count >= chosenKernels().blockSortMinValues;
}

}  // namespace kelvara

#endif
