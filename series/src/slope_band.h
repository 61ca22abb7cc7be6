#ifndef KELVARA_SERIES_SLOPE_BAND_H
#define KELVARA_SERIES_SLOPE_BAND_H

// One point's slopes to the other points of a window, kept in order as a
// band around their middle.
//
// Of the point's `count` slopes in ascending order, values[0, size) are the
// ones at ranks below to below + size - 1; the ranks under the band hold
// values no greater than values[0], the ranks past it values no smaller
// than values[size - 1]. Order is slopeOrder: zeros of either sign are
// equal and NaN is above everything, so the band stays ordered whatever the
// samples, but only a nonzero, non-NaN middle has the bits the library's
// sort would give it. Removing and inserting one slope moves the middle by
// at most one rank; when the band no longer covers the middle, the caller
// fills it again from all the point's slopes.

#include <cstdint>

namespace kelvara {

// Strict weak order of slopes: numeric, +0.0 equal to -0.0, NaN last.
// Evaluated without branches (the bands' searches take none on the data).
struct SlopeOrder {
    bool operator()(double a, double b) const {
        const int below = static_cast<int>(a < b);
        const int numberBeforeNaN = static_cast<int>(b != b) & static_cast<int>(a == a);
        return (below | numberBeforeNaN) != 0;
    }
};
constexpr SlopeOrder slopeOrder{};

struct SlopeBand {
    double* values;      // room for capacity doubles
    std::int32_t size;   // ranks held
    std::int32_t below;  // ranks under the band
};

// The middle of count values: ranks lower and upper (equal for odd count).
struct MiddleRanks {
    std::int32_t lower;
    std::int32_t upper;
};

inline MiddleRanks middleRanks(std::int32_t count) {
    const std::int32_t lower = (count - 1) / 2;
    return {lower, count % 2 == 0 ? lower + 1 : lower};
}

// Where a filled band puts the middle: in its centre, or nearer its lower
// or upper end for a middle that moves up or down.
enum class BandLead { centred, upwards, downwards };

// Fills the band from all count slopes (rearranged) with the width ranks
// (at most count) around the middle, placed as lead says.
void fillBand(SlopeBand* band, double* slopes, std::int32_t count,
              std::int32_t width, BandLead lead);

// The same, guided by a band of count similar slopes (the band's own
// former state, or a neighbour's; it may share the band's memory): where
// the guide's values tell the range of values the new ranks lie in, only
// the slopes in that range (gathered in nearby, room for count doubles)
// are ordered. The result is fillBand's whatever the guide; a wrong guess
// costs fillBand's work.
void refillBand(SlopeBand* band, const SlopeBand& guide, double* slopes, std::int32_t count,
                std::int32_t width, BandLead lead, double* nearby);

// How the middle left the band: upwards, downwards, or centred when it did
// not.
inline BandLead leadAfter(const SlopeBand& band, MiddleRanks middle) {
    if (band.below + band.size <= middle.upper) return BandLead::upwards;
    if (band.below > middle.lower) return BandLead::downwards;
    return BandLead::centred;
}

// Removes one slope equal to slope from the count held (band included).
// Returns false when the band is left empty or cannot hold such a value.
bool removeSlope(SlopeBand* band, std::int32_t count, double slope);

// Inserts slope into the count held; a full band (capacity >= 2) first
// gives up its end farther from the middle of count + 1. Returns false
// when the band is empty.
bool insertSlope(SlopeBand* band, std::int32_t count, std::int32_t capacity,
                 double slope);

// Removes gone and inserts added, as removeSlope and insertSlope would
// (count held, capacity as there); where both lie inside the band, only
// the values between them move. Returns false where either would.
bool replaceSlope(SlopeBand* band, std::int32_t count, std::int32_t capacity,
                  double gone, double added);

// True when the band holds both middle ranks of count.
inline bool coversMiddle(const SlopeBand& band, MiddleRanks middle) {
    return band.below <= middle.lower && middle.upper < band.below + band.size;
}

}  // namespace kelvara

#endif
