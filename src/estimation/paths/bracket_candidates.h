#ifndef KELVARA_ESTIMATION_BRACKET_CANDIDATES_H
#define KELVARA_ESTIMATION_BRACKET_CANDIDATES_H

// The last step of every bracketed path: the final median from the points
// that cheaper tests could not place below or above a bracket [low, high].
// Each such candidate has its slopes in the bracket computed (from float
// quotients first where the single-precision margins apply, dividing
// exactly only the slopes those leave open) and gets a selection among
// them, which places it or gives its median; the final median is then
// selected among the medians inside, as long as the counts show it is one
// of them and it is not a zero (whose sign depends on every point median's
// place).

#include <cstdint>

#include "estimation/kernels/slope_kernels.h"

namespace kelvara {

// The window as the single-precision kernels compare it, where it fits
// them (no more points than they take, a spread they take): its samples
// shifted by singleShiftOf's centre and rounded to floats.
struct SingleWindow {
    bool fits;
    SingleShift shift;
    float values[kSingleSlopeCountsMaxPoints];
};

SingleWindow singleWindowOf(const double* window, std::int32_t n);

// What a pass against a bracket found: Found (the result is set),
// MissedBelow or MissedAbove (the final median lies on that side of the
// bracket), or Undecided (it is a zero or a NaN, which only every point
// median in the sort's order decides); and how many points it placed below
// (medians <= low) and above (>= high), all of them by the time it returns
// Found.
enum class Outcome { Found, MissedBelow, MissedAbove, Undecided };

struct Pass {
    Outcome outcome;
    std::int32_t below;
    std::int32_t above;
};

// The points a bracket leaves open: pointMedians[0, open) holds their
// indices (as doubles), below and above count the others, whose medians are
// <= low and >= high. For an even count of slopes "below" means <= low:
// the midpoint of two middle values can round onto low, and the final
// selection needs only <= and >=.
struct OpenPoints {
    std::int32_t open;
    std::int32_t below;
    std::int32_t above;
};

// How the open points' slopes in a bracket are computed: from float
// quotients first where values is set (a SingleWindow's, with its shift
// and the bracket's bounds in that precision), by exact division alone
// elsewhere.
struct CandidateSlopes {
    const float* values;
    SingleShift shift;
    SingleSlopeCountBounds bounds;
};

// The float quotients where single fits and singleSlopeCountBounds takes
// the bracket, exact division elsewhere.
CandidateSlopes candidateSlopesFor(const SingleWindow& single, const Bracket& bracket);

// Ranges known to hold both middle slopes (one slope for an even n) of
// each of the open points pointMedians[0, count), count 0 where none is
// known. Such a point has its median found among its slopes there, a
// range narrower than the bracket, which its middles may straddle.
struct MiddleSlopeRanges {
    const Bracket* ranges;
    std::int32_t count;
};

// The repeated median of window[0, n) from the points the bracket leaves
// open, for a window whose class has plainArithmetic and noNaNSlope;
// candidates is candidateSlopesFor(singleWindowOf(window, n), bracket).
// slopes and pointMedians (which holds the open points on entry) are
// scratch of n doubles each.
Pass medianOfOpenPoints(const double* window, std::int32_t n, const Bracket& bracket,
                        const CandidateSlopes& candidates, const OpenPoints& points,
                        const MiddleSlopeRanges& middles, double* slopes,
                        double* pointMedians, double* result);

}  // namespace kelvara

#endif
