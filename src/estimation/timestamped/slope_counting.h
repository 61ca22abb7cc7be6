#ifndef KELVARA_ESTIMATION_TIMESTAMPED_SLOPE_COUNTING_H
#define KELVARA_ESTIMATION_TIMESTAMPED_SLOPE_COUNTING_H

// Every point's count of slopes below, or up to, a threshold, for points
// (x, y) at any x, in O(n log n) without forming the slopes: exact where
// the differences are, else a bound that is exact away from the threshold.
//
// Where every difference fl(x[j] - x[l]) and fl(y[j] - y[l]) is exact, the
// slope fl(dy / dx) lies below t exactly when the real quotient dy / dx
// lies below beta, the midpoint between t and the double below it (or on
// beta when that tie rounds down; exact_slope_compare.h). For x[j] > x[l]
// that is key[j] < key[l] with key = y - beta * x: so a point's slopes
// below t are its partners on its left with a greater key and those on its
// right with a smaller one, counted over the points in order of exact key
// rank by a Fenwick tree in two sweeps along x (points of equal x, which
// do not pair, are queried before any of them is entered). Keys are
// compared exactly: beta * x is t * x (Dekker's error-free product: two
// doubles) less halfGap * x (exact), so two keys differ by a sum of eight
// doubles whose sign exactSumSign finds.
//
// Where a difference may be rounded, the slope is the quotient within a
// relative 3.0001 * 2^-53; the counts then stand for the quotients more than
// 8 doubles from t, which are surely on their side of it: countSlopesBelow
// gives a lower bound (exact below t - 8 doubles) and countSlopesUpTo an
// upper one (exact below t + 8 doubles). Zero is exact either way: a
// slope's sign is its quotient's.
//
// Countable points: all finite, x (measured from x[0] where the
// differences of x are exact) and y of magnitude at most 2^400 and
// multiples of 2^-400. Countable thresholds: 0 or of magnitude in
// [2^-399, 2^399]. Then no product or sum overflows or leaves the normal
// range.

#include <cstddef>
#include <cstdint>

namespace kelvara {

// Working memory of a counter of n points: a multiple of sizeof(double).
std::size_t slopeCounterBytes(std::int32_t n);

struct SlopeCounter;

// Lays a counter of points (x[i], y[i]) out in memory of
// slopeCounterBytes(n) bytes (aligned for doubles), or returns nullptr
// when the points are not countable. x and y must outlive it.
SlopeCounter* makeSlopeCounter(const double* x, const double* y, std::int32_t n,
                               void* memory);

// Whether countSlopesBelow takes threshold t.
bool thresholdIsCountable(double t);

// Whether the counter's counts are exact: every difference is.
bool countsAreExact(const SlopeCounter* counter);

// below[j] = how many of point j's slopes lie below t, for every j (a lower
// bound where differences are rounded).
void countSlopesBelow(SlopeCounter* counter, double t, std::int32_t* below);

// Whether countSlopesUpTo takes t: 0, or t whose next double up is countable.
bool upToIsCountable(double t);

// upTo[j] = how many of point j's slopes are at most t, for every j (an
// upper bound where differences are rounded).
void countSlopesUpTo(SlopeCounter* counter, double t, std::int32_t* upTo);

// partners[j] = how many points have another x than point j.
void countPartners(const SlopeCounter* counter, std::int32_t* partners);

}  // namespace kelvara

#endif
