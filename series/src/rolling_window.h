#ifndef KELVARA_SERIES_ROLLING_WINDOW_H
#define KELVARA_SERIES_ROLLING_WINDOW_H

// The state that carries a window's slopes to the next window of a series.
//
// Windows are first[0, n) of a series stored oldest first. For windows of
// KELVARA_SERIES_INCREMENTAL_FROM to KELVARA_SERIES_INCREMENTAL_UP_TO
// points every point keeps a SlopeBand of its n - 1 slopes in order: up to
// kWholeOrderUpTo points all of them (a whole order), beyond that the ranks
// around their middle. A point's slot is fixed for its life in the window,
// and the leaving point's slot goes to the entering one. A slope between
// the samples at a < b is fl(fl(x[b] - x[a]) / (b - a)), the same bits the
// estimator computes for that pair but for the sign of a zero, which the
// bands do not tell apart.
//
// A step moves one slope in every band. A whole order takes the entering
// slope in place of the leaving one in one pass (ordered_replace.h); it
// holds no NaN, so while a special sample is in the window the orders are
// left and built again once none is. For other bands one branch-free pass
// over their ends settles the slopes that fall outside them, and only the
// bands listed there take their slopes in order. A point whose band's
// counts and ends put its median outside the bracket of the medians'
// middle (middle_of_medians.h) is left so, which is all the result needs
// of it; a band that lost its middle and cannot do so is filled again from
// the window, from the slopes in the range its former values suggest
// (window_band.h). The entering point's band is taken the same way, guided
// by its neighbour's.
// The result is the median of the point medians. Zeros at both middle
// ranks leave its sign to the sort of the medians, which is followed to the
// middle from the bands' medians. A window with a sample that is not finite
// or has magnitude >= 2^1021 is computed from scratch, as are windows of
// other sizes.

#include <cstdint>

#include "exact_window.h"
#include "middle_of_medians.h"
#include "slope_band.h"

namespace kelvara {

class RollingWindow {
public:
    // Takes the memory for windows of n >= 2 points, for the incremental
    // state only where incremental is set (else every window is computed
    // from scratch); ready() tells whether it was had.
    RollingWindow(std::int32_t n, bool incremental);
    ~RollingWindow();
    RollingWindow(const RollingWindow&) = delete;
    RollingWindow& operator=(const RollingWindow&) = delete;

    bool ready() const { return memory_ != nullptr; }

    // Slope of the window first[0, n), building the state from it.
    double start(const double* first);

    // Slope of the window first[0, n) after the one at first - 1 (the last
    // start or advance).
    double advance(const double* first);

    // Slope of the window first[0, n) from scratch, as the one-call export
    // computes it; the state is left as it was.
    double fromScratch(const double* first) { return exactWindowSlope(first, n_, exact_); }

private:
    double settledOrExact(const double* first);
    // The slope of a window whose middle point medians are zeros, from the
    // bands' medians: the sort of the medians is followed to the middle and
    // only the zeros it takes there get their sign, from their points'
    // slopes (the bands do not tell the signs of zeros apart).
    double zeroMiddleSlope(const double* first);
    // The step for whole orders: every point's slopes replaced in order;
    // while the window has a special sample the orders are left stale and
    // built again from the first window without one.
    double advanceWholeOrders(const double* first, double leaving, double entering);
    // Every point's slopes to the leaving and the entering sample, into
    // leavingSlopes_ and enteringSlopes_.
    void slopesToEnds(const double* first, double leaving, double entering);
    // The slope from the bands' medians when they settle its bits; bands
    // that lost their middle are filled again where their point's median
    // may lie in the bracket of the medians' middle.
    bool settledMedian(const double* first, double* slope);
    void fillSlotAgain(const double* first, std::int32_t slot);
    // Puts the medians of the points that the bracket, where bracketed,
    // leaves open (their bands' counts and ends do not place them outside
    // it) in pointMedians_, from [0, open.count): unbracketed, every
    // point's, in slot order.
    OpenBands placeMedians(const double* first, bool bracketed);
    // placeMedians for whole orders, which always hold their middle.
    void placeWholeOrderMedians();
    // Fills the band in slot with point's ranks placed as lead says: from
    // the slopes in the range guide suggests where that can be, else from
    // all of them.
    void fillPoint(const double* first, std::int32_t point, std::int32_t slot, BandLead lead,
                   const SlopeBand& guide);
    SlopeBand bandOf(std::int32_t slot) const;
    // The step's slopes and the band ends of count points from point on,
    // whose bands sit in consecutive slots from slot on.
    BandRun bandRun(std::int32_t point, std::int32_t slot, std::int32_t count) const;
    // During a step, while oldestSlot_ still holds the leaving point: the
    // slot of point (0 the oldest that stays).
    std::int32_t slotOf(std::int32_t point) const {
        const std::int32_t slot = oldestSlot_ + 1 + point;
        return slot >= n_ ? slot - n_ : slot;
    }
    // The slot after slot, round the ring of n_.
    std::int32_t nextSlot(std::int32_t slot) const { return slot + 1 == n_ ? 0 : slot + 1; }
    void keep(std::int32_t slot, const SlopeBand& band);

    std::int32_t n_;
    bool incremental_;
    bool wholeOrder_ = false;       // bands hold all n - 1 slopes
    bool wholeOrderStale_ = false;  // they do not hold this window's
    std::int32_t width_ = 0;     // ranks a filled band holds
    std::int32_t capacity_ = 0;  // ranks a band has room for
    std::int32_t oldestSlot_ = 0;
    std::int32_t specialSamples_ = 0;  // not finite or huge, in the window
    void* memory_ = nullptr;
    double* bandValues_ = nullptr;  // capacity_ doubles per slot
    std::int32_t* bandSizes_ = nullptr;
    std::int32_t* bandBelow_ = nullptr;
    std::int32_t* nearPoints_ = nullptr;  // points a step's slopes near their bands
    double* pointMedians_ = nullptr;
    double* pointSlopes_ = nullptr;
    double* enteringSlopes_ = nullptr;
    double* leavingSlopes_ = nullptr;
    double* nearbySlopes_ = nullptr;
    double* bandLeast_ = nullptr;  // each slot's band's first and last values
    double* bandGreatest_ = nullptr;
    ExactWindowScratch exact_{};
    MiddleOfMedians middleOfMedians_;
};

}  // namespace kelvara

#endif
