#ifndef KELVARA_ESTIMATION_SLOPE_KERNELS_H
#define KELVARA_ESTIMATION_SLOPE_KERNELS_H

// Vectorised slopes of one point, counted against a bracket as they are
// stored. A slope is plainSlope (slope_arithmetic.h): the rounded
// difference, then the rounded quotient, lane by lane.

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

// Computes the slopes of point j to the points l in [begin, end) (j outside
// that range), plainSlope(window[l], window[j], j, l), stores them at
// out[l - begin] and adds to *counts how many fall below and above the
// bracket. Only for windows where no difference of two finite samples
// overflows (finite samples below 2^1021 in magnitude; infinities are
// fine).
using SlopesCountingKernel = void (*)(const double* window, std::int32_t begin,
                                      std::int32_t end, std::int32_t j,
                                      const Bracket& bracket, double* out,
                                      OutsideCounts* counts);

void slopesCountingSse2(const double* window, std::int32_t begin, std::int32_t end,
                        std::int32_t j, const Bracket& bracket, double* out,
                        OutsideCounts* counts);
void slopesCountingAvx(const double* window, std::int32_t begin, std::int32_t end,
                       std::int32_t j, const Bracket& bracket, double* out,
                       OutsideCounts* counts);

}  // namespace kelvara

#endif
