#include "rolling_window.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "core/series_core.h"
#include "kelvara_series.h"
#include "network_sort.h"
#include "special_samples.h"
#include "window_band.h"

namespace kelvara {

namespace {

// Up to kWholeOrderUpTo points every point keeps all its slopes in order:
// a step's pass over them costs less than the fills that bands need. From
// there a filled band holds kBandWidth ranks, from kWideBandsFrom points
// kWideBandWidth, and has room for twice as many. Narrow bands take less
// moving per slope, wide ones fewer fills; the sizes are measured.
constexpr std::int32_t kWholeOrderUpTo = 128;
constexpr std::int32_t kBandWidth = 16;
constexpr std::int32_t kWideBandWidth = 32;
constexpr std::int32_t kWideBandsFrom = 512;
static_assert(2 * kBandWidth < kWholeOrderUpTo, "a band has fewer ranks than the set");
// A whole order's row: kWholeOrderLead times -infinity, the values, then
// +infinity to the row's end. Rows start on lines of kRowAlignment bytes.
constexpr std::int32_t kWholeOrderLead = kOrderedReplaceStep;
constexpr std::size_t kRowAlignment = 64;
static_assert(kWholeOrderLead * sizeof(double) % kRowAlignment == 0, "rows of whole lines");
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// The median of a band's point. Adding a zero to a nonzero value gives
// that value whatever the zero's sign, so only a zero median may differ
// from the sort's, and only in its sign.
double bandMedian(const SlopeBand& band, MiddleRanks middle) {
    const double lower = band.values[middle.lower - band.below];
    if (middle.lower == middle.upper) return lower;
    return midpoint(band.values[middle.upper - band.below], lower);
}

}  // namespace

RollingWindow::RollingWindow(std::int32_t n, bool incremental)
    : n_(n),
      incremental_(incremental && n >= KELVARA_SERIES_INCREMENTAL_FROM &&
                   n <= KELVARA_SERIES_INCREMENTAL_UP_TO) {
    const auto points = static_cast<std::size_t>(n);
    std::size_t doubles = 3;
    std::size_t integers = 0;
    if (incremental_) {
        wholeOrder_ = n <= kWholeOrderUpTo;
        width_ = n < kWideBandsFrom ? kBandWidth : kWideBandWidth;
        capacity_ = 2 * width_;
        if (wholeOrder_) {
            // All n - 1 slopes, after a lead of -infinity and before
            // +infinity up to whole steps of the ordered replace.
            width_ = n - 1;
            capacity_ = kWholeOrderLead + orderedReplacePadded(n - 1) + kOrderedReplaceStep;
        }
        doubles += static_cast<std::size_t>(capacity_) + 7;
        integers = 3;
    }
    const std::size_t perPoint = doubles * sizeof(double) + integers * sizeof(std::int32_t);
    if (points > (static_cast<std::size_t>(-1) - kRowAlignment) / perPoint) return;
    memory_ = std::malloc(points * perPoint + kRowAlignment);
    if (memory_ == nullptr) return;
    double* next = static_cast<double*>(memory_);
    const auto take = [&next, points](std::size_t perPointCount) {
        double* const block = next;
        next += points * perPointCount;
        return block;
    };
    exact_ = {take(1), take(1), take(1)};
    if (!incremental_) return;
    // Rows start on whole cache lines, so the ordered replace's aligned
    // steps split no line.
    next += (kRowAlignment - reinterpret_cast<std::uintptr_t>(next) % kRowAlignment) %
            kRowAlignment / sizeof(double);
    bandValues_ = take(static_cast<std::size_t>(capacity_));
    pointMedians_ = take(1);
    pointSlopes_ = take(1);
    enteringSlopes_ = take(1);
    leavingSlopes_ = take(1);
    nearbySlopes_ = take(1);
    bandLeast_ = take(1);
    bandGreatest_ = take(1);
    bandSizes_ = static_cast<std::int32_t*>(static_cast<void*>(next));
    bandBelow_ = bandSizes_ + points;
    nearPoints_ = bandBelow_ + points;
    if (!wholeOrder_) return;
    for (std::int32_t slot = 0; slot < n; ++slot) {
        double* const place = bandValues_ + static_cast<std::ptrdiff_t>(slot) * capacity_;
        std::fill(place, place + kWholeOrderLead, -kInfinity);
        std::fill(place + kWholeOrderLead, place + capacity_, kInfinity);
    }
}

RollingWindow::~RollingWindow() { std::free(memory_); }

BandRun RollingWindow::bandRun(std::int32_t point, std::int32_t slot,
                               std::int32_t count) const {
    return {leavingSlopes_ + point, enteringSlopes_ + point, bandLeast_ + slot,
            bandGreatest_ + slot, bandBelow_ + slot, count};
}

SlopeBand RollingWindow::bandOf(std::int32_t slot) const {
    // A whole order's values start after its lead of -infinity.
    return {bandValues_ + static_cast<std::ptrdiff_t>(slot) * capacity_ +
                (wholeOrder_ ? kWholeOrderLead : 0),
            bandSizes_[slot], bandBelow_[slot]};
}

void RollingWindow::keep(std::int32_t slot, const SlopeBand& band) {
    bandSizes_[slot] = band.size;
    bandBelow_[slot] = band.below;
    bandLeast_[slot] = band.values[0];
    bandGreatest_[slot] = band.values[band.size - 1];
}

void RollingWindow::fillPoint(const double* first, std::int32_t point, std::int32_t slot,
                              BandLead lead, const SlopeBand& guide) {
    SlopeBand band = bandOf(slot);
    const std::int32_t count = n_ - 1;
    const RankRange ranks = bandRanks(count, width_, lead);
    double low = 0.0;
    double high = 0.0;
    if (!wholeOrder_ && specialSamples_ == 0 && guessRange(guide, ranks, &low, &high) &&
        fillBandWithin(&band, first, n_, point, ranks, low, high, nearbySlopes_)) {
        keep(slot, band);
        return;
    }
    double* out = pointSlopes_;
    for (std::int32_t l = 0; l < point; ++l) {
        *out++ = plainSlope(first[point], first[l], point, l);
    }
    for (std::int32_t l = point + 1; l < n_; ++l) {
        *out++ = plainSlope(first[l], first[point], l, point);
    }
    takeRanks(&band, pointSlopes_, count, n_, ranks, 0);
    keep(slot, band);
}

double RollingWindow::start(const double* first) {
    specialSamples_ = countSpecialSamples(first, n_);
    if (!incremental_) return exactWindowSlope(first, n_, exact_);
    // Whole orders hold no NaN: with a special sample they wait.
    wholeOrderStale_ = wholeOrder_ && specialSamples_ > 0;
    if (wholeOrderStale_) return exactWindowSlope(first, n_, exact_);
    oldestSlot_ = 0;
    middleOfMedians_.restart();
    // A point's slopes are much like its neighbour's: each band is guided by
    // the one before.
    SlopeBand guide{nullptr, 0, 0};
    for (std::int32_t point = 0; point < n_; ++point) {
        fillPoint(first, point, point, BandLead::centred, guide);
        guide = bandOf(point);
    }
    return settledOrExact(first);
}

double RollingWindow::advance(const double* first) {
    const double leaving = first[-1];
    const double entering = first[n_ - 1];
    specialSamples_ += (isSpecialSample(entering) ? 1 : 0) - (isSpecialSample(leaving) ? 1 : 0);
    if (!incremental_) return exactWindowSlope(first, n_, exact_);
    if (wholeOrder_) return advanceWholeOrders(first, leaving, entering);
    const std::int32_t count = n_ - 1;
    const MiddleRanks middle = middleRanks(count);
    slopesToEnds(first, leaving, entering);
    // Slopes outside their band change only the count under it: one pass
    // without a branch on the data settles those and lists the other
    // points, whose bands take their slopes after it. The points sit in
    // the slots after the leaving point's, then from slot 0.
    std::int32_t nearCount = 0;
    const std::int32_t afterOldest = n_ - 1 - oldestSlot_;
    settleOutside(bandRun(0, oldestSlot_ + 1, afterOldest), 0, nearPoints_, &nearCount);
    settleOutside(bandRun(afterOldest, 0, oldestSlot_), afterOldest, nearPoints_, &nearCount);
    for (std::int32_t i = 0; i < nearCount; ++i) {
        const std::int32_t point = nearPoints_[i];
        const std::int32_t slotOfPoint = slotOf(point);
        SlopeBand band = bandOf(slotOfPoint);
        // A band that lost its middle is filled again only once its
        // point's median matters (settledMedian).
        if (replaceSlopeNearBand(&band, count, capacity_, leavingSlopes_[point],
                                 enteringSlopes_[point])) {
            keep(slotOfPoint, band);
        } else {
            fillPoint(first, point, slotOfPoint, leadAfter(band, middle), band);
        }
    }
    // The entering point's band: from its slopes in the range that the band
    // of the point before it (the last above), whose slopes are much like
    // its own, suggests, else from all of them (above).
    SlopeBand newest = bandOf(oldestSlot_);
    const RankRange ranks = bandRanks(count, width_, BandLead::centred);
    double low = 0.0;
    double high = 0.0;
    if (specialSamples_ > 0 ||
        !guessRange(bandOf(slotOf(count - 1)), ranks, &low, &high) ||
        !fillBandWithin(&newest, first, n_, count, ranks, low, high, nearbySlopes_)) {
        takeRanks(&newest, enteringSlopes_, count, n_, ranks, 0);
    }
    keep(oldestSlot_, newest);
    oldestSlot_ = nextSlot(oldestSlot_);
    return settledOrExact(first);
}

void RollingWindow::slopesToEnds(const double* first, double leaving, double entering) {
    // In loops without dependences between their divisions.
    const std::int32_t count = n_ - 1;
    for (std::int32_t point = 0; point < count; ++point) {
        leavingSlopes_[point] = plainSlope(first[point], leaving, point + 1, 0);
    }
    for (std::int32_t point = 0; point < count; ++point) {
        enteringSlopes_[point] = plainSlope(entering, first[point], count, point);
    }
}

double RollingWindow::advanceWholeOrders(const double* first, double leaving, double entering) {
    if (specialSamples_ > 0) {
        wholeOrderStale_ = true;
        return exactWindowSlope(first, n_, exact_);
    }
    if (wholeOrderStale_) return start(first);
    const std::int32_t count = n_ - 1;
    slopesToEnds(first, leaving, entering);
    // Points 0 .. count - 1 sit in the slots after the oldest one's.
    const OrderedRows orders{bandOf(0).values, capacity_, n_, count};
    replaceOrdered(orders, nextSlot(oldestSlot_), leavingSlopes_, enteringSlopes_, count);
    SlopeBand newest = bandOf(oldestSlot_);
    // Its row past the values is all +infinity.
    std::memcpy(newest.values, enteringSlopes_, static_cast<std::size_t>(count) * sizeof(double));
    networkSortInRoom(newest.values, count, capacity_ - kWholeOrderLead);
    newest.size = count;
    newest.below = 0;
    keep(oldestSlot_, newest);
    oldestSlot_ = nextSlot(oldestSlot_);
    return settledOrExact(first);
}

double RollingWindow::settledOrExact(const double* first) {
    if (specialSamples_ > 0) return exactWindowSlope(first, n_, exact_);
    double slope = 0.0;
    if (settledMedian(first, &slope)) return slope;
    return zeroMiddleSlope(first);
}

double RollingWindow::zeroMiddleSlope(const double* first) {
    for (std::int32_t p = 0; p < n_; ++p) exact_.window[p] = first[n_ - 1 - p];
    const WindowClass windowClass = classifyWindow(exact_.window, n_);
    // A constant window's result follows from the sort's fixed permutation.
    if (windowClass.constant) return exactWindowSlope(first, n_, exact_);
    placeMedians(first, false);
    // The window runs newest first: point p is the estimator's n - 1 - p.
    std::int32_t slot = oldestSlot_;
    for (std::int32_t point = 0; point < n_; ++point, slot = nextSlot(slot)) {
        exact_.pointMedians[n_ - 1 - point] = pointMedians_[slot];
    }
    return repeatedMedianOfPointMedians(exact_.window, n_, windowClass, exact_.pointMedians,
                                        exact_.slopes);
}

void RollingWindow::fillSlotAgain(const double* first, std::int32_t slot) {
    const std::int32_t point = slot >= oldestSlot_ ? slot - oldestSlot_ : slot + n_ - oldestSlot_;
    const SlopeBand band = bandOf(slot);
    fillPoint(first, point, slot, leadAfter(band, middleRanks(n_ - 1)), band);
}

void RollingWindow::placeWholeOrderMedians() {
    const MiddleRanks pointMiddle = middleRanks(n_ - 1);
    const double* lower = bandOf(0).values + pointMiddle.lower;
    const std::ptrdiff_t upperAt = pointMiddle.upper - pointMiddle.lower;
    for (std::int32_t slot = 0; slot < n_; ++slot, lower += capacity_) {
        pointMedians_[slot] = upperAt == 0 ? *lower : midpoint(lower[upperAt], *lower);
    }
}

OpenBands RollingWindow::placeMedians(const double* first, bool bracketed) {
    if (wholeOrder_) {
        placeWholeOrderMedians();
        return {n_, 0};
    }
    const MiddleRanks pointMiddle = middleRanks(n_ - 1);
    OpenBands open{n_, 0};
    if (bracketed) {
        open = boundOutside({bandBelow_, bandSizes_, bandLeast_, bandGreatest_}, n_, pointMiddle,
                            middleOfMedians_.low(), middleOfMedians_.high(), nearPoints_);
    } else {
        for (std::int32_t slot = 0; slot < n_; ++slot) nearPoints_[slot] = slot;
    }
    for (std::int32_t i = 0; i < open.count; ++i) {
        const std::int32_t slot = nearPoints_[i];
        if (!coversMiddle(bandOf(slot), pointMiddle)) fillSlotAgain(first, slot);
        pointMedians_[i] = bandMedian(bandOf(slot), pointMiddle);
    }
    return open;
}

bool RollingWindow::settledMedian(const double* first, double* slope) {
    const MiddleRanks middle = middleRanks(n_);
    double lower = 0.0;
    double upper = 0.0;
    const OpenBands open = placeMedians(first, middleOfMedians_.bracketed());
    if (!middleOfMedians_.find(pointMedians_, open.count, open.under, n_, middle, pointSlopes_,
                               &lower, &upper)) {
        // The bracket missed the middle: every median is needed.
        placeMedians(first, false);
        middleOfMedians_.find(pointMedians_, n_, 0, n_, middle, pointSlopes_, &lower, &upper);
    }
    // A zero beside a nonzero middle value leaves their midpoint as it is
    // whatever its sign; only zeros at both middle ranks leave the sign of
    // the result to the sort.
    if (lower == 0.0 && upper == 0.0) return false;
    *slope = middle.lower == middle.upper ? lower : midpoint(upper, lower);
    return true;
}

}  // namespace kelvara
