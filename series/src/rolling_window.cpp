#include "rolling_window.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>

#include "estimation/slope_arithmetic.h"
#include "kelvara_series.h"

namespace kelvara {

namespace {

// Points' slope sets of up to this many slopes are kept whole; larger ones
// as a band of kBandWidth ranks with room for kBandCapacity.
constexpr std::int32_t kWholeSetLimit = 128;
constexpr std::int32_t kBandWidth = 64;
constexpr std::int32_t kBandCapacity = 128;

bool isSpecialSample(double sample) { return !(std::fabs(sample) < 0x1p1021); }

std::int32_t countSpecialSamples(const double* first, std::int32_t n) {
    std::int32_t count = 0;
    for (std::int32_t i = 0; i < n; ++i) count += isSpecialSample(first[i]) ? 1 : 0;
    return count;
}

// The median of a band's point. Adding a zero to a nonzero value gives
// that value whatever the zero's sign, so only a zero median may differ
// from the sort's, and only in its sign.
double bandMedian(const SlopeBand& band, MiddleRanks middle) {
    const double lower = band.values[middle.lower - band.below];
    if (middle.lower == middle.upper) return lower;
    return midpoint(band.values[middle.upper - band.below], lower);
}

}  // namespace

RollingWindow::RollingWindow(std::int32_t n)
    : n_(n),
      incremental_(n >= KELVARA_SERIES_INCREMENTAL_FROM &&
                   n <= KELVARA_SERIES_INCREMENTAL_UP_TO) {
    const auto points = static_cast<std::size_t>(n);
    std::size_t doubles = 3;
    std::size_t integers = 0;
    if (incremental_) {
        width_ = n - 1 <= kWholeSetLimit ? n - 1 : kBandWidth;
        capacity_ = n - 1 <= kWholeSetLimit ? n - 1 : kBandCapacity;
        doubles += static_cast<std::size_t>(capacity_) + 4;
        integers = 2;
    }
    const std::size_t perPoint = doubles * sizeof(double) + integers * sizeof(std::int32_t);
    if (points > static_cast<std::size_t>(-1) / perPoint) return;
    memory_ = std::malloc(points * perPoint);
    if (memory_ == nullptr) return;
    double* next = static_cast<double*>(memory_);
    const auto take = [&next, points](std::size_t perPointCount) {
        double* const block = next;
        next += points * perPointCount;
        return block;
    };
    exact_ = {take(1), take(1), take(1)};
    if (!incremental_) return;
    bandValues_ = take(static_cast<std::size_t>(capacity_));
    pointMedians_ = take(1);
    pointSlopes_ = take(1);
    enteringSlopes_ = take(1);
    nearbySlopes_ = take(1);
    bandSizes_ = static_cast<std::int32_t*>(static_cast<void*>(next));
    bandBelow_ = bandSizes_ + points;
}

RollingWindow::~RollingWindow() { std::free(memory_); }

SlopeBand RollingWindow::bandOf(std::int32_t slot) const {
    return {bandValues_ + static_cast<std::ptrdiff_t>(slot) * capacity_,
            bandSizes_[slot], bandBelow_[slot]};
}

void RollingWindow::keep(std::int32_t slot, const SlopeBand& band) {
    bandSizes_[slot] = band.size;
    bandBelow_[slot] = band.below;
}

void RollingWindow::fillPoint(const double* first, std::int32_t point,
                              std::int32_t slot, BandLead lead) {
    double* out = pointSlopes_;
    for (std::int32_t l = 0; l < point; ++l) {
        *out++ = plainSlope(first[point], first[l], point, l);
    }
    for (std::int32_t l = point + 1; l < n_; ++l) {
        *out++ = plainSlope(first[l], first[point], l, point);
    }
    SlopeBand band = bandOf(slot);
    if (lead == BandLead::centred) {
        fillBand(&band, pointSlopes_, n_ - 1, width_, lead);
    } else {
        refillBand(&band, bandOf(slot), pointSlopes_, n_ - 1, width_, lead, nearbySlopes_);
    }
    keep(slot, band);
}

double RollingWindow::start(const double* first) {
    specialSamples_ = countSpecialSamples(first, n_);
    if (!incremental_) return exactWindowSlope(first, n_, exact_);
    oldestSlot_ = 0;
    for (std::int32_t point = 0; point < n_; ++point) fillPoint(first, point, point, BandLead::centred);
    return settledOrExact(first);
}

double RollingWindow::advance(const double* first) {
    const double leaving = first[-1];
    const double entering = first[n_ - 1];
    specialSamples_ += (isSpecialSample(entering) ? 1 : 0) - (isSpecialSample(leaving) ? 1 : 0);
    if (!incremental_) return exactWindowSlope(first, n_, exact_);
    const std::int32_t count = n_ - 1;
    const MiddleRanks middle = middleRanks(count);
    std::int32_t slot = oldestSlot_;
    for (std::int32_t point = 0; point < count; ++point) {
        slot = slot + 1 == n_ ? 0 : slot + 1;
        const double gone = plainSlope(first[point], leaving, point + 1, 0);
        const double added = plainSlope(entering, first[point], count, point);
        enteringSlopes_[point] = added;
        SlopeBand band = bandOf(slot);
        if (replaceSlope(&band, count, capacity_, gone, added) && coversMiddle(band, middle)) {
            keep(slot, band);
        } else {
            fillPoint(first, point, slot, leadAfter(band, middle));
        }
    }
    // A band narrower than the set is guided by the point before the
    // entering one (the last above), whose slopes are much like its own.
    SlopeBand newest = bandOf(oldestSlot_);
    if (width_ == count) {
        fillBand(&newest, enteringSlopes_, count, width_, BandLead::centred);
    } else {
        refillBand(&newest, bandOf(slot), enteringSlopes_, count, width_, BandLead::centred,
                   nearbySlopes_);
    }
    keep(oldestSlot_, newest);
    oldestSlot_ = oldestSlot_ + 1 == n_ ? 0 : oldestSlot_ + 1;
    return settledOrExact(first);
}

double RollingWindow::settledOrExact(const double* first) {
    double slope = 0.0;
    if (specialSamples_ == 0 && settledMedian(&slope)) return slope;
    return exactWindowSlope(first, n_, exact_);
}

bool RollingWindow::settledMedian(double* slope) {
    const MiddleRanks pointMiddle = middleRanks(n_ - 1);
    for (std::int32_t slot = 0; slot < n_; ++slot) {
        pointMedians_[slot] = bandMedian(bandOf(slot), pointMiddle);
    }
    const MiddleRanks middle = middleRanks(n_);
    double* const medians = pointMedians_;
    std::nth_element(medians, medians + middle.lower, medians + n_);
    const double lower = medians[middle.lower];
    const double upper = middle.upper == middle.lower
                             ? lower
                             : *std::min_element(medians + middle.upper, medians + n_);
    if (lower == 0.0 || upper == 0.0) return false;
    *slope = middle.lower == middle.upper ? lower : midpoint(upper, lower);
    return true;
}

}  // namespace kelvara
