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
// at most one rank. A band that no longer covers the middle still holds its
// ranks in order, so its ends bound the median; the caller fills it again
// from the point's slopes when it needs the median itself.

#include <cmath>
#include <cstdint>

#include "core/series_core.h"
#include "network_sort.h"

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

// Where a filled band puts the middle: in its centre, or nearer its lower
// or upper end for a middle that moves up or down.
enum class BandLead { centred, upwards, downwards };

// Ranks [first, end) of a point's slopes.
struct RankRange {
    std::int32_t first;
    std::int32_t end;
};

// The ranks a band of width ranks (at most count) of count takes around
// the middle, placed as lead says.
RankRange bandRanks(std::int32_t count, std::int32_t width, BandLead lead);

// Puts ranks [first, end) of slopes[0, count) (rearranged; room doubles,
// the places past count free to overwrite) into the band, which then holds
// ranks [first + offset, end + offset) of the point's.
void takeRanks(SlopeBand* band, double* slopes, std::int32_t count, std::int32_t room,
               RankRange ranks, std::int32_t offset);

// takeRanks for slopes known to hold no NaN.
void takeNumberRanks(SlopeBand* band, double* slopes, std::int32_t count, std::int32_t room,
                     RankRange ranks, std::int32_t offset);

// takeNumberRanks from negations[0, count), the slopes negated.
void takeNegatedRanks(SlopeBand* band, double* negations, std::int32_t count,
                      std::int32_t room, RankRange ranks, std::int32_t offset);

// Ranks a guessed range reaches beyond those wanted, either way: a wider
// range is gathered in one pass more often, at the cost of sorting more
// (measured).
constexpr std::int32_t kGuessMarginRanks = 12;

// Where the band's values put the ranks, widened by kGuessMarginRanks
// either way: a guess, from the spacing of the values held; false when the
// band cannot tell (fewer than two values, or a range that is not finite).
bool guessRange(const SlopeBand& band, RankRange ranks, double* low, double* high);

// A point's slopes in a range [low, high): kept of them gathered (as
// their negations), under more below low.
struct GatheredSlopes {
    std::int32_t kept;
    std::int32_t under;
};

// A range that misses ranks is widened on the side that missed them, up to
// kRangeAttempts gathers in all.
constexpr std::int32_t kRangeAttempts = 3;
constexpr double kRangeWidening = 2.0;

// Fills the band with the ranks [first, end) of a point's slopes, which
// hold no NaN, from the negations of those that gather(low, high) puts in
// nearby (room doubles), once they hold all those ranks: a range that misses some is
// widened by the missing ranks and a quarter of the band more, at twice the
// spacing of the slopes inside.
// Returns false, the band unchanged, when no attempt held them.
template <typename Gather>
bool fillBandInRange(SlopeBand* band, RankRange ranks, double low, double high, double* nearby,
                     std::int32_t room, Gather gather) {
    const auto holdsRanks = [ranks](const GatheredSlopes& gathered) {
        return gathered.under <= ranks.first && ranks.end <= gathered.under + gathered.kept;
    };
    const auto take = [&](const GatheredSlopes& gathered) {
        takeNegatedRanks(band, nearby, gathered.kept, room,
                         {ranks.first - gathered.under, ranks.end - gathered.under},
                         gathered.under);
    };
    for (std::int32_t attempt = 0; attempt < kRangeAttempts; ++attempt) {
        GatheredSlopes inside = gather(low, high);
        const bool lowEnough = inside.under <= ranks.first;
        const bool highEnough = ranks.end <= inside.under + inside.kept;
        if (lowEnough && highEnough) {
            if (inside.kept > kNetworkSortMaxValues) {
                // More than the networks sort: first the ranks' share of
                // the range, with a band's width more either way.
                const double share = (high - low) / inside.kept;
                const std::int32_t spare = ranks.end - ranks.first;
                const GatheredSlopes near =
                    gather(low + share * (ranks.first - inside.under - spare),
                           low + share * (ranks.end - inside.under + spare));
                if (holdsRanks(near)) {
                    take(near);
                    return true;
                }
                inside = gather(low, high);
            }
            take(inside);
            return true;
        }
        const double spacing = (high - low) / (inside.kept > 1 ? inside.kept : 1);
        const std::int32_t spare = (ranks.end - ranks.first) / 4;
        if (!lowEnough) low -= kRangeWidening * spacing * (inside.under - ranks.first + spare);
        if (!highEnough) {
            high += kRangeWidening * spacing * (ranks.end - inside.under - inside.kept + spare);
        }
        if (!(spacing > 0.0) || !std::isfinite(low) || !std::isfinite(high)) return false;
    }
    return false;
}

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
// (count held, capacity as there), where outsideBand is false; where both
// lie inside the band, only the values between them move. Returns false
// where either would.
bool replaceSlopeNearBand(SlopeBand* band, std::int32_t count, std::int32_t capacity,
                          double gone, double added);

// For slopes gone and added both strictly outside [least, greatest], the
// values of a band (the common case): true, with the change that replacing
// gone by added makes to the count under the band, which is all it changes.
// A slope below the band has a rank there, so the count stays >= 0. NaN is
// never strictly outside.
inline bool outsideBand(double least, double greatest, double gone, double added,
                        std::int32_t* underChange) {
    const auto goneUnder = static_cast<std::int32_t>(gone < least);
    const auto addedUnder = static_cast<std::int32_t>(added < least);
    *underChange = addedUnder - goneUnder;
    return ((goneUnder | static_cast<std::int32_t>(greatest < gone)) &
            (addedUnder | static_cast<std::int32_t>(greatest < added))) != 0;
}

// A run of points whose bands sit in consecutive slots: point i gives up
// gone[i] and takes in added[i]; its band's first and last values are
// least[i] and greatest[i], the count under it below[i].
struct BandRun {
    const double* gone;
    const double* added;
    const double* least;
    const double* greatest;
    std::int32_t* below;
    std::int32_t count;
};

// For the points of run where outsideBand holds: its change applied to
// below. The others, numbered from firstPoint, are appended to near at
// *listed. Two points at a time, nothing branching on the data.
void settleOutside(const BandRun& run, std::int32_t firstPoint, std::int32_t* near,
                   std::int32_t* listed);

// The counts and ends of bands, slot by slot.
struct BandEnds {
    const std::int32_t* below;
    const std::int32_t* size;
    const double* least;
    const double* greatest;
};

// The bands whose medians boundOutside leaves open.
struct OpenBands {
    std::int32_t count;  // listed
    std::int32_t under;  // of the others, those placed below the range
};

// For the bands of slots [0, count), count >= 2: the slots whose band's
// counts and ends do not place the point's median below low or above
// high, listed in open in order. A median lies within a band that holds
// its point's middle ranks, at or past the end nearest them otherwise (a
// midpoint is never below the smaller of two values nor above the
// larger). Two slots at a time, nothing branching on the data.
OpenBands boundOutside(const BandEnds& ends, std::int32_t count, MiddleRanks middle, double low,
                       double high, std::int32_t* open);

// True when the band holds both middle ranks of count.
inline bool coversMiddle(const SlopeBand& band, MiddleRanks middle) {
    return band.below <= middle.lower && middle.upper < band.below + band.size;
}

}  // namespace kelvara

#endif
