#ifndef KELVARA_SERIES_MIDDLE_OF_MEDIANS_H
#define KELVARA_SERIES_MIDDLE_OF_MEDIANS_H

// The two middle values of a window's point medians, window after window.
//
// A few medians are sorted whole by the network. Of more, from one window
// to the next every point median moves a little, so the values a few ranks
// below and above the last middle bracket the next one: one pass counts the
// medians under the bracket and gathers those inside, and only those are
// ordered (sorted by the network when there are few enough, else
// selected). When the bracket misses a middle rank (or there is none yet)
// all medians are ordered. Either way the result is the values at the
// middle ranks of the medians as given.

#include <cstdint>

#include "slope_band.h"

namespace kelvara {

class MiddleOfMedians {
public:
    // Forgets the bracket: the next window is not the last one's successor.
    void restart() { bracketed_ = false; }

    // True when a bracket [low(), high()] from the last window is kept.
    bool bracketed() const { return bracketed_; }
    double low() const { return low_; }
    double high() const { return high_; }

    // Values at ranks middle.lower and middle.upper of n medians (no NaN),
    // into *lower and *upper: medians[0, count) (rearranged) and n - count
    // more that lie outside the kept bracket, under of them below it.
    // inside has room for count doubles. Where the bracket holds both
    // ranks only the values in it are ordered; where it misses them, all
    // are, if all are given; otherwise (count < n) nothing is found and
    // the result is false.
    bool find(double* medians, std::int32_t count, std::int32_t under, std::int32_t n,
              MiddleRanks middle, double* inside, double* lower, double* upper);

private:
    bool bracketed_ = false;
    double low_ = 0.0;
    double high_ = 0.0;
};

}  // namespace kelvara

#endif
