#ifndef KELVARA_SERIES_ROLLING_SIEGEL_H
#define KELVARA_SERIES_ROLLING_SIEGEL_H

// Slope and level of every window of a series of points (x, y), the
// windows split into chunks of consecutive ends, one per thread.

#include <cstdint>

#include "rolling_slopes.h"
#include "siegel_window.h"

namespace kelvara {

// slopes[t], levels[t] = siegelWindowLevel of the window ending at row t,
// for t in [0, series.count). With x null the whole windows' slopes come
// from rollingSlopes first. threads >= 1. On outOfMemory the outputs hold
// no results.
RollingOutcome rollingSiegel(const PointSeries& series, const WindowRule& rule,
                             std::int32_t threads, double* slopes, double* levels);

}  // namespace kelvara

#endif
