#ifndef KELVARA_ESTIMATION_SLOPE_KERNELS_H
#define KELVARA_ESTIMATION_SLOPE_KERNELS_H

// Vectorised slopes of one point, counted against a bracket as they are
// stored. A slope is plainSlope (slope_arithmetic.h): the rounded
// difference, then the rounded quotient, lane by lane. One kernel per
// instruction set (kernels/); kernel_choice.h calls the chosen one.

#include <cstdint>

namespace kelvara {

// A closed range of slopes, [low, high].
struct Bracket {
    double low;
    double high;
};

struct OutsideCounts {
    std::int32_t below;  // slopes < low
    std::int32_t above;  // slopes > high
};

// Stores point j's n - 1 slopes plainSlope(window[l], window[j], j, l) in
// order of l (l != j) in slopes[0, n - 1) and returns how many fall below
// and above the bracket. Only for windows where no difference of two
// finite samples overflows (finite samples below 2^1021 in magnitude;
// infinities are fine).
using PointSlopesCountingKernel = OutsideCounts (*)(const double* window, std::int32_t n,
                                                    std::int32_t j, const Bracket& bracket,
                                                    double* slopes);

// What pointSlopesInside leaves: slopes[0, kept) holds, in order of l, the
// slopes in [low, high); below and atOrAbove count the others.
struct InsideSlopes {
    std::int32_t kept;
    std::int32_t below;      // slopes < low
    std::int32_t atOrAbove;  // slopes >= high
};

// Point j's n - 1 slopes as PointSlopesCountingKernel computes them, but
// only those in [low, high) stored, moved to the front as they come: the
// rest never reach memory, which for a large window is most of the work.
// slopes has room for n - 1 doubles. The same windows only.
using PointSlopesInsideKernel = InsideSlopes (*)(const double* window, std::int32_t n,
                                                 std::int32_t j, double low, double high,
                                                 double* slopes);

}  // namespace kelvara

#endif
