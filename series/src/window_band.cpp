#include "window_band.h"

#include "core/series_core.h"

namespace kelvara {

bool fillBandWithin(SlopeBand* band, const double* first, std::int32_t n, std::int32_t point,
                    RankRange ranks, double low, double high, double* nearby) {
    return fillBandInRange(band, ranks, low, high, nearby, n, [=](double from, double to) {
        // s >= from is -s <= -from, that is -s < nextAbove(-from); s < to
        // is -s > -to, that is -s >= nextAbove(-to).
        const InsideSlopes inside =
            pointSlopesInside(first, n, point, nextAbove(-to), nextAbove(-from), nearby);
        return GatheredSlopes{inside.kept, inside.atOrAbove};
    });
}

}  // namespace kelvara
