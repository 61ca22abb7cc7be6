#include "slope_band.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

#include "network_sort.h"

namespace kelvara {

namespace {

// Puts the ranks [first, end) of slopes[0, count) in place, in order.
template <typename Order>
void orderRanks(double* slopes, std::int32_t count, std::int32_t first, std::int32_t end,
                Order order) {
    double* const from = slopes + first;
    double* const to = slopes + end;
    if (first > 0) std::nth_element(slopes, from, slopes + count, order);
    if (end < count) std::nth_element(from, to, slopes + count, order);
    std::sort(from, to, order);
}

// The band holds ranks [first + offset, end + offset), its values in place.
void holdRanks(SlopeBand* band, RankRange ranks, std::int32_t offset) {
    band->size = ranks.end - ranks.first;
    band->below = ranks.first + offset;
}

// The band takes ranks [first, end) of slopes placed in order there.
void keepRanks(SlopeBand* band, const double* slopes, RankRange ranks, std::int32_t offset) {
    std::memcpy(band->values, slopes + ranks.first,
                static_cast<std::size_t>(ranks.end - ranks.first) * sizeof(double));
    holdRanks(band, ranks, offset);
}

}  // namespace

RankRange bandRanks(std::int32_t count, std::int32_t width, BandLead lead) {
    const MiddleRanks middle = middleRanks(count);
    std::int32_t under = (width - 1) / 2;
    if (lead == BandLead::upwards) under = width / 4;
    if (lead == BandLead::downwards) under = width - 1 - width / 4;
    const std::int32_t end = std::min(count, std::max(0, middle.lower - under) + width);
    return {std::max(0, end - width), end};
}

void takeRanks(SlopeBand* band, double* slopes, std::int32_t count, std::int32_t room,
               RankRange ranks, std::int32_t offset) {
    if (!containsNaN(slopes, count)) {
        return takeNumberRanks(band, slopes, count, room, ranks, offset);
    }
    orderRanks(slopes, count, ranks.first, ranks.end, slopeOrder);
    keepRanks(band, slopes, ranks, offset);
}

void takeNumberRanks(SlopeBand* band, double* slopes, std::int32_t count, std::int32_t room,
                     RankRange ranks, std::int32_t offset) {
    // Without NaN, slopeOrder is the numeric order, which sorts faster; a
    // few slopes faster still all together by the network.
    if (count <= kNetworkSortMaxValues) {
        networkRanksInRoom(slopes, count, room, ranks.first, ranks.end, band->values);
        holdRanks(band, ranks, offset);
        return;
    }
    orderRanks(slopes, count, ranks.first, ranks.end, std::less<double>());
    keepRanks(band, slopes, ranks, offset);
}

void takeNegatedRanks(SlopeBand* band, double* negations, std::int32_t count,
                      std::int32_t room, RankRange ranks, std::int32_t offset) {
    // Rank r of the slopes is rank count - 1 - r of their negations.
    takeNumberRanks(band, negations, count, room, {count - ranks.end, count - ranks.first}, 0);
    double* const values = band->values;
    for (std::int32_t i = 0, j = band->size - 1; i <= j; ++i, --j) {
        const double low = -values[j];
        values[j] = -values[i];
        values[i] = low;
    }
    holdRanks(band, ranks, offset);
}

bool guessRange(const SlopeBand& band, RankRange ranks, double* low, double* high) {
    if (band.size < 2) return false;
    const double least = band.values[0];
    const double spacing = (band.values[band.size - 1] - least) / (band.size - 1);
    constexpr auto margin = static_cast<double>(kGuessMarginRanks);
    *low = least + (ranks.first - band.below - margin) * spacing;
    *high = least + (ranks.end - band.below + margin) * spacing;
    return std::isfinite(*low) && std::isfinite(*high);
}

namespace {

// Count of values[0, size) below the number value, or at most it where
// kOrEqual, two lanes at a time with SSE2 compares (no branch on the data).
template <bool kOrEqual>
std::int32_t countUnder(const double* values, std::int32_t size, double value) {
    const __m128d key = _mm_set1_pd(value);
    const auto under = [key](const double* pair) {
        const __m128d lanes = _mm_loadu_pd(pair);
        return _mm_castpd_si128(kOrEqual ? _mm_cmple_pd(lanes, key) : _mm_cmplt_pd(lanes, key));
    };
    __m128i even = _mm_setzero_si128();
    __m128i odd = _mm_setzero_si128();
    std::int32_t i = 0;
    for (; i + 4 <= size; i += 4) {
        even = _mm_sub_epi64(even, under(values + i));
        odd = _mm_sub_epi64(odd, under(values + i + 2));
    }
    std::int64_t lanes[2];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes), _mm_add_epi64(even, odd));
    auto count = static_cast<std::int32_t>(lanes[0] + lanes[1]);
    for (; i < size; ++i) count += (kOrEqual ? values[i] <= value : values[i] < value) ? 1 : 0;
    return count;
}

// The counts of values[0, size) below the numbers a and b, in one pass.
void countBelowBoth(const double* values, std::int32_t size, double a, double b,
                    std::int32_t* belowA, std::int32_t* belowB) {
    const __m128d keyA = _mm_set1_pd(a);
    const __m128d keyB = _mm_set1_pd(b);
    __m128i countA = _mm_setzero_si128();
    __m128i countB = _mm_setzero_si128();
    std::int32_t i = 0;
    for (; i + 2 <= size; i += 2) {
        const __m128d pair = _mm_loadu_pd(values + i);
        countA = _mm_sub_epi64(countA, _mm_castpd_si128(_mm_cmplt_pd(pair, keyA)));
        countB = _mm_sub_epi64(countB, _mm_castpd_si128(_mm_cmplt_pd(pair, keyB)));
    }
    std::int64_t lanes[4];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes), countA);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes + 2), countB);
    *belowA = static_cast<std::int32_t>(lanes[0] + lanes[1]);
    *belowB = static_cast<std::int32_t>(lanes[2] + lanes[3]);
    if (i < size) {
        *belowA += values[i] < a ? 1 : 0;
        *belowB += values[i] < b ? 1 : 0;
    }
}

// Index of the first of values[0, size) not ordered before value, or size.
// No NaN compares below a number, so for a number that is the count of
// values below it; for NaN, the count of numbers.
std::int32_t firstNotBefore(const double* values, std::int32_t size, double value) {
    if (value == value) return countUnder<false>(values, size, value);
    std::int32_t numbers = 0;
    for (std::int32_t i = 0; i < size; ++i) numbers += values[i] == values[i] ? 1 : 0;
    return numbers;
}

// Index of the first of values[0, size) ordered after value, or size: for
// a number the count of values at most it, for NaN every value.
std::int32_t firstAfter(const double* values, std::int32_t size, double value) {
    return value == value ? countUnder<true>(values, size, value) : size;
}

}  // namespace

bool removeSlope(SlopeBand* band, std::int32_t count, double slope) {
    double* const values = band->values;
    const std::int32_t size = band->size;
    if (slopeOrder(slope, values[0])) {
        if (band->below == 0) return false;
        --band->below;
        return true;
    }
    if (slopeOrder(values[size - 1], slope)) return count - band->below - size > 0;
    double* const found = values + firstNotBefore(values, size, slope);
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
    double* const at = values + firstAfter(values, band->size, slope);
    std::memmove(at + 1, at,
                 static_cast<std::size_t>(values + band->size - at) * sizeof(double));
    *at = slope;
    ++band->size;
    return true;
}

namespace {

// True when value lies within the band's first and last values.
bool insideBand(const SlopeBand& band, double value) {
    return !slopeOrder(value, band.values[0]) && !slopeOrder(band.values[band.size - 1], value);
}

}  // namespace

bool replaceSlopeNearBand(SlopeBand* band, std::int32_t count, std::int32_t capacity,
                          double gone, double added) {
    if (band->size == 0 || !insideBand(*band, gone) || !insideBand(*band, added)) {
        return removeSlope(band, count, gone) &&
               insertSlope(band, count - 1, capacity, added);
    }
    double* const values = band->values;
    std::int32_t from = 0;
    std::int32_t to = 0;
    if (gone == gone && added == added) {
        countBelowBoth(values, band->size, gone, added, &from, &to);
    } else {
        from = firstNotBefore(values, band->size, gone);
        to = firstNotBefore(values, band->size, added);
    }
    if (from == band->size || slopeOrder(gone, values[from])) return false;
    if (to > from) {
        std::memmove(values + from, values + from + 1,
                     static_cast<std::size_t>(to - 1 - from) * sizeof(double));
        values[to - 1] = added;
    } else {
        std::memmove(values + to + 1, values + to,
                     static_cast<std::size_t>(from - to) * sizeof(double));
        values[to] = added;
    }
    return true;
}

namespace {

// Two int32 from p, in the low half.
__m128i loadTwo(const std::int32_t* p) {
    return _mm_loadl_epi64(static_cast<const __m128i*>(static_cast<const void*>(p)));
}

// The 32-bit lanes 0 and 1 of v widened to the two 64-bit lanes of a mask.
__m128d widened(__m128i v) { return _mm_castsi128_pd(_mm_unpacklo_epi32(v, v)); }

// boundOutside for slots i and i + 1: bits 0 and 1 tell whether each is
// placed below the range, bits 2 and 3 whether above.
int boundPair(const BandEnds& ends, std::int32_t i, MiddleRanks middle, __m128d low,
              __m128d high) {
    const __m128i below = loadTwo(ends.below + i);
    const __m128i end = _mm_add_epi32(below, loadTwo(ends.size + i));
    // The median is at most least where the lower middle rank lies under
    // the band, at least least otherwise; at most greatest where the upper
    // one lies under the band's end, at least greatest otherwise.
    const __m128d atMostLeast = widened(_mm_cmpgt_epi32(below, _mm_set1_epi32(middle.lower)));
    const __m128d atMostGreatest = widened(_mm_cmpgt_epi32(end, _mm_set1_epi32(middle.upper)));
    const __m128d least = _mm_loadu_pd(ends.least + i);
    const __m128d greatest = _mm_loadu_pd(ends.greatest + i);
    const __m128d underLow = _mm_and_pd(
        _mm_cmplt_pd(least, low),
        _mm_or_pd(atMostLeast, _mm_and_pd(atMostGreatest, _mm_cmplt_pd(greatest, low))));
    const __m128d overHigh = _mm_and_pd(
        _mm_cmpgt_pd(greatest, high),
        _mm_or_pd(_mm_andnot_pd(atMostGreatest, _mm_castsi128_pd(_mm_set1_epi32(-1))),
                  _mm_andnot_pd(atMostLeast, _mm_cmpgt_pd(least, high))));
    return _mm_movemask_pd(underLow) | (_mm_movemask_pd(overHigh) << 2);
}

}  // namespace

void settleOutside(const BandRun& run, std::int32_t firstPoint, std::int32_t* near,
                   std::int32_t* listed) {
    // The run taken by value: the stores to near could alias its fields.
    const BandRun r = run;
    std::int32_t i = 0;
    std::int32_t count = *listed;
    for (; i + 2 <= r.count; i += 2) {
        const __m128d gone = _mm_loadu_pd(r.gone + i);
        const __m128d added = _mm_loadu_pd(r.added + i);
        const __m128d least = _mm_loadu_pd(r.least + i);
        const __m128d greatest = _mm_loadu_pd(r.greatest + i);
        const __m128d goneUnder = _mm_cmplt_pd(gone, least);
        const __m128d addedUnder = _mm_cmplt_pd(added, least);
        const __m128d outside =
            _mm_and_pd(_mm_or_pd(goneUnder, _mm_cmplt_pd(greatest, gone)),
                       _mm_or_pd(addedUnder, _mm_cmplt_pd(greatest, added)));
        // Masks are -1 where set: gone under less added under is the
        // change, kept where both lie outside, its 64-bit lanes packed to
        // 32 bits.
        const __m128i change = _mm_and_si128(
            _mm_sub_epi64(_mm_castpd_si128(goneUnder), _mm_castpd_si128(addedUnder)),
            _mm_castpd_si128(outside));
        _mm_storel_epi64(static_cast<__m128i*>(static_cast<void*>(r.below + i)),
                         _mm_add_epi32(loadTwo(r.below + i), _mm_shuffle_epi32(change, 0x08)));
        const int bits = _mm_movemask_pd(outside);
        near[count] = firstPoint + i;
        count += 1 - (bits & 1);
        near[count] = firstPoint + i + 1;
        count += 1 - (bits >> 1);
    }
    for (; i < r.count; ++i) {
        std::int32_t underChange = 0;
        const bool outside =
            outsideBand(r.least[i], r.greatest[i], r.gone[i], r.added[i], &underChange);
        r.below[i] += outside ? underChange : 0;
        near[count] = firstPoint + i;
        count += outside ? 0 : 1;
    }
    *listed = count;
}

OpenBands boundOutside(const BandEnds& ends, std::int32_t count, MiddleRanks middle, double low,
                       double high, std::int32_t* open) {
    const __m128d lowBound = _mm_set1_pd(low);
    const __m128d highBound = _mm_set1_pd(high);
    OpenBands bands{0, 0};
    // Lanes 0 and 1 placed, from boundPair's bits.
    const auto placedFirst = [](int bits) { return (bits | (bits >> 2)) & 1; };
    const auto placedSecond = [](int bits) { return ((bits | (bits >> 2)) >> 1) & 1; };
    std::int32_t i = 0;
    for (; i + 2 <= count; i += 2) {
        const int bits = boundPair(ends, i, middle, lowBound, highBound);
        bands.under += (bits & 1) + ((bits >> 1) & 1);
        open[bands.count] = i;
        bands.count += 1 - placedFirst(bits);
        open[bands.count] = i + 1;
        bands.count += 1 - placedSecond(bits);
    }
    if (i < count) {
        // The last slot of an odd count, as the second of a pair that
        // repeats the slot before it.
        const int bits = boundPair(ends, i - 1, middle, lowBound, highBound);
        bands.under += (bits >> 1) & 1;
        open[bands.count] = i;
        bands.count += 1 - placedSecond(bits);
    }
    return bands;
}

}  // namespace kelvara
