#include "slope_band.h"

#include <algorithm>
#include <cstring>

namespace kelvara {

void fillBand(SlopeBand* band, double* slopes, std::int32_t count,
              std::int32_t width) {
    const MiddleRanks middle = middleRanks(count);
    std::int32_t first = std::max(0, middle.lower - (width - 1) / 2);
    const std::int32_t end = std::min(count, first + width);
    first = std::max(0, end - width);
    double* const from = slopes + first;
    double* const to = slopes + end;
    if (first > 0) std::nth_element(slopes, from, slopes + count, slopeOrder);
    if (end < count) std::nth_element(from, to, slopes + count, slopeOrder);
    std::sort(from, to, slopeOrder);
    std::memcpy(band->values, from,
                static_cast<std::size_t>(end - first) * sizeof(double));
    band->size = end - first;
    band->below = first;
}

bool removeSlope(SlopeBand* band, std::int32_t count, double slope) {
    double* const values = band->values;
    const std::int32_t size = band->size;
    if (slopeOrder(slope, values[0])) {
        if (band->below == 0) return false;
        --band->below;
        return true;
    }
    if (slopeOrder(values[size - 1], slope)) return count - band->below - size > 0;
    double* const found = std::lower_bound(values, values + size, slope, slopeOrder);
    if (found == values + size || slopeOrder(slope, *found)) return false;
    std::memmove(found, found + 1,
                 static_cast<std::size_t>(values + size - found - 1) * sizeof(double));
    --band->size;
    return band->size > 0;
}

namespace {

// Gives up the band's rank farther from the middle of total values.
void dropFarEnd(SlopeBand* band, std::int32_t total) {
    const MiddleRanks middle = middleRanks(total);
    const std::int32_t roomUnder = middle.lower - band->below;
    const std::int32_t roomOver = band->below + band->size - 1 - middle.upper;
    if (roomUnder > roomOver) {
        std::memmove(band->values, band->values + 1,
                     static_cast<std::size_t>(band->size - 1) * sizeof(double));
        ++band->below;
    }
    --band->size;
}

}  // namespace

bool insertSlope(SlopeBand* band, std::int32_t count, std::int32_t capacity,
                 double slope) {
    if (band->size == 0) return false;
    if (band->size == capacity) dropFarEnd(band, count + 1);
    double* const values = band->values;
    const std::int32_t above = count - band->below - band->size;
    if (slopeOrder(slope, values[0]) && band->below > 0) {
        ++band->below;
        return true;
    }
    if (slopeOrder(values[band->size - 1], slope) && above > 0) return true;
    double* const at = std::upper_bound(values, values + band->size, slope, slopeOrder);
    std::memmove(at + 1, at,
                 static_cast<std::size_t>(values + band->size - at) * sizeof(double));
    *at = slope;
    ++band->size;
    return true;
}

}  // namespace kelvara
