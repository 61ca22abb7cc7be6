#ifndef KELVARA_SERIES_WINDOW_BAND_H
#define KELVARA_SERIES_WINDOW_BAND_H

// A point's band filled straight from the window's samples by the
// library's vectorised slope kernel: only the slopes in a guessed range of
// values reach memory, so a refill of a large window costs about one pass
// of divisions.
//
// The kernel's slope of point j to l is fl(fl(x[l] - x[j]) / (j - l)) for
// the window x stored oldest first, the negation of the band's slope of the
// pair but for the sign of a zero; the range is negated to match, and the
// band takes the negations of the slopes gathered. Only for
// windows whose samples are all finite and below 2^1021 in magnitude (no
// NaN slope, no difference that overflows).

#include <cstdint>

#include "slope_band.h"

namespace kelvara {

// Fills the band of point of first[0, n) with the ranks [first, end),
// taking only the slopes in [low, high) (gathered in nearby, room for n
// doubles); a range that does not hold all the ranks is widened and tried
// again a few times. Returns false, the band unchanged, when none did.
bool fillBandWithin(SlopeBand* band, const double* first, std::int32_t n, std::int32_t point,
                    RankRange ranks, double low, double high, double* nearby);

}  // namespace kelvara

#endif
