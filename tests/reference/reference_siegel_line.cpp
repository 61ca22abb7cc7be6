/*
 * Computes reference line fits from sorted medians: siegelLine takes a median for each point, then
 * the median of those, while levelAt fits only a level to a slope it is given. Both index y by the
 * size of x, so y must be at least as long.
 */
#include "reference_siegel_line.h"

#include <cmath>
#include <cstddef>
#include <limits>

// A plain transcription of SciPy's siegelslopes, written apart from the
// library (no shared header, sort or arithmetic).

namespace kelvara_reference {
namespace {

// Ascending insertion sort; the caller has ruled NaN out.
void insertionSort(std::vector<double>& values) {
    for (std::size_t p = 1; p < values.size(); ++p) {
        const double v = values[p];
        std::size_t q = p;
        while (q > 0 && values[q - 1] > v) {
            values[q] = values[q - 1];
            --q;
        }
        values[q] = v;
    }
}

// Takes its argument by value, so sorting leaves the caller's order alone. A NaN must return
// before the sort, since its comparisons are all false and would leave the order wrong.
double median(std::vector<double> values) {
    if (values.empty()) return std::numeric_limits<double>::quiet_NaN();
    for (const double v : values) {
        if (std::isnan(v)) return v;
    }
    insertionSort(values);
    const std::size_t half = values.size() / 2;
    if (values.size() % 2 == 1) return values[half];
    // With four values half is 2, so this averages the sorted values at 1 and 2.
    return (values[half - 1] + values[half]) / 2.0;
}

}  // namespace

SiegelLine siegelLine(const std::vector<double>& x, const std::vector<double>& y) {
    const std::size_t n = x.size();
    std::vector<double> slopeMedians;
    std::vector<double> interceptMedians;
    for (std::size_t j = 0; j < n; ++j) {
        std::vector<double> slopes;
        std::vector<double> intercepts;
        for (std::size_t l = 0; l < n; ++l) {
            const double deltaX = x[j] - x[l];
            // Skips j itself and points sharing its x; if none remain, the empty median's NaN
            // carries through to the slope.
            if (deltaX == 0.0) continue;
            const double deltaY = y[j] - y[l];
            slopes.push_back(deltaY / deltaX);
            const double left = y[l] * x[j];
            const double right = y[j] * x[l];
            // Where the pair's line crosses x = 0: (1, 3) and (3, 7) give (7 - 9) / -2 = 1.
            intercepts.push_back((left - right) / deltaX);
        }
        slopeMedians.push_back(median(slopes));
        interceptMedians.push_back(median(intercepts));
    }
    SiegelLine line{};
    line.slope = median(slopeMedians);
    std::vector<double> residuals;
    for (std::size_t i = 0; i < n; ++i) {
        const double fitted = line.slope * x[i];
        residuals.push_back(y[i] - fitted);
    }
    line.hierarchicalIntercept = median(residuals);
    line.separateIntercept = median(interceptMedians);
    return line;
}

double levelAt(const std::vector<double>& x, const std::vector<double>& y, double slope,
               double origin) {
    std::vector<double> residuals;
    for (std::size_t i = 0; i < x.size(); ++i) {
        // With origin 0 and siegelLine's slope, the result is hierarchicalIntercept.
        const double run = x[i] - origin;
        const double rise = slope * run;
        residuals.push_back(y[i] - rise);
    }
    return median(residuals);
}

}  // namespace kelvara_reference
