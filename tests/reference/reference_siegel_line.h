#ifndef KELVARA_TESTS_REFERENCE_SIEGEL_LINE_H
#define KELVARA_TESTS_REFERENCE_SIEGEL_LINE_H

#include <vector>

namespace kelvara_reference {

// SciPy's siegelslopes of points (x[i], y[i]) as written there, by sorting
// whole arrays: for each point j, the slopes to the l with x[j] - x[l] != 0,
// sorted, their median; the sorted point medians' median. A median of an
// even count is (lower + upper) / 2; of an empty array or one holding a NaN,
// NaN. Shares no code with the library.
struct SiegelLine {
    double slope;
    double hierarchicalIntercept;  // median of y - slope * x
    double separateIntercept;      // median of the point medians of (y_l x_j - y_j x_l) / (x_j - x_l)
};

SiegelLine siegelLine(const std::vector<double>& x, const std::vector<double>& y);

// median(y - slope * (x - origin)).
double levelAt(const std::vector<double>& x, const std::vector<double>& y, double slope,
               double origin);

}  // namespace kelvara_reference

#endif
