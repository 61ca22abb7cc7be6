#ifndef KELVARA_SERIES_SIEGEL_WINDOW_H
#define KELVARA_SERIES_SIEGEL_WINDOW_H

// One window of a series of points (x, y) under a NaN policy: which points
// it keeps, its slope and its level (the height of its Siegel line at the
// newest point kept, median(y - slope * (x - x_newest))).

#include <cstddef>
#include <cstdint>

namespace kelvara {

// What a window does with a NaN in x or y (kelvara_series.h tells them).
enum class NaNPolicy : std::int32_t { asExport = 0, propagate = 1, omit = 2 };

// A series of count rows; x null stands for x = row index.
struct PointSeries {
    const double* x;
    const double* y;
    std::int32_t count;
};

// The rule of every window of a rolling run.
struct WindowRule {
    std::int32_t window;    // rows per window, >= 2
    std::int32_t minCount;  // fewest points a result needs, 2 .. window
    NaNPolicy policy;       // asExport only with x null
};

// Working memory of windows of at most `rows` rows: 7 * rows doubles.
struct SiegelWindowScratch {
    double* x;        // rows doubles: the kept points' x
    double* y;        // rows doubles: their y
    double* work;     // 2 * rows doubles, for the line
    double* ordered;  // 3 * rows doubles, for an equally spaced slope
};

// Doubles of SiegelWindowScratch for windows of at most `rows` rows.
std::size_t siegelWindowScratchDoubles(std::int32_t rows);

// Lays scratch out over memory of siegelWindowScratchDoubles(rows) doubles.
SiegelWindowScratch siegelWindowScratch(double* memory, std::int32_t rows);

struct WindowLevel {
    double slope;
    double level;
};

// Slope and level of the window of rows [max(0, t - window + 1), t]. With
// x null, knownSlope is the rolling function's slope of that window when
// it has all `window` rows (taken as it is), else ignored. NaN for both
// where the rule leaves no result.
WindowLevel siegelWindowLevel(const PointSeries& series, const WindowRule& rule,
                              std::int32_t t, double knownSlope,
                              const SiegelWindowScratch& scratch);

}  // namespace kelvara

#endif
