#include "reference_repeated_median.h"

#include <cmath>

// A plain transcription of the estimator's definition, written apart from
// the library (no shared header, sort or arithmetic), so that a fault in
// the library's code cannot move both sides of a comparison at once.

namespace kelvara_reference {
namespace {

// Quicksort of entries[0, n) as defined: median-of-three pivot, insertion
// sort of ranges of at most 7 elements, an explicit stack of deferred
// ranges, the larger part deferred (the right one on equal sizes).
void quicksort(double* entries, std::int32_t n) {
    std::int32_t stackLow[64];
    std::int32_t stackHigh[64];
    int depth = 0;
    std::int32_t l = 0;
    std::int32_t r = n - 1;
    for (;;) {
        if (r - l < 7) {
            for (std::int32_t p = l + 1; p <= r; ++p) {
                const double v = entries[p];
                std::int32_t q = p - 1;
                while (q >= l && !(entries[q] <= v)) {
                    entries[q + 1] = entries[q];
                    --q;
                }
                entries[q + 1] = v;
            }
            if (depth == 0) return;
            --depth;
            l = stackLow[depth];
            r = stackHigh[depth];
            continue;
        }
        const std::int32_t m = l + (r - l) / 2;
        double t = entries[m];
        entries[m] = entries[l + 1];
        entries[l + 1] = t;
        if (entries[r] < entries[l]) {
            t = entries[l]; entries[l] = entries[r]; entries[r] = t;
        }
        if (entries[r] < entries[l + 1]) {
            t = entries[l + 1]; entries[l + 1] = entries[r]; entries[r] = t;
        }
        if (entries[l + 1] < entries[l]) {
            t = entries[l]; entries[l] = entries[l + 1]; entries[l + 1] = t;
        }
        const double v = entries[l + 1];
        std::int32_t i = l + 1;
        std::int32_t j = r;
        for (;;) {
            do ++i; while (entries[i] < v);
            do --j; while (entries[j] > v);
            if (j < i) break;
            t = entries[i]; entries[i] = entries[j]; entries[j] = t;
        }
        entries[l + 1] = entries[j];
        entries[j] = v;
        if (r - i + 1 >= j - l) {
            stackLow[depth] = i;
            stackHigh[depth] = r;
            r = j - 1;
        } else {
            stackLow[depth] = l;
            stackHigh[depth] = j - 1;
            l = i;
        }
        ++depth;
    }
}

// (a - b) / steps with the exponent range of an extended intermediate:
// a difference of finite samples that overflows is taken at half scale.
double slope(double a, double b, std::int32_t steps) {
    const double d = static_cast<double>(steps);
    const double difference = a - b;
    if (std::isinf(difference) && std::isfinite(a) && std::isfinite(b)) {
        return ((a / 2 - b / 2) / d) * 2;
    }
    return difference / d;
}

// Median of sorted[0, count): the middle one, or (upper + lower) * 0.5,
// again with a wider exponent range for the sum of finite values.
double median(const double* sorted, std::int32_t count) {
    const std::int32_t h = (count - 1) / 2;
    if (count % 2 == 1) return sorted[h];
    const double upper = sorted[h + 1];
    const double lower = sorted[h];
    const double sum = upper + lower;
    if (std::isinf(sum) && std::isfinite(upper) && std::isfinite(lower)) {
        return upper / 2 + lower / 2;
    }
    return sum * 0.5;
}

}  // namespace

double repeatedMedianSlope(const double* window, std::int32_t n,
                           double* slopes, double* pointMedians) {
    for (std::int32_t j = 0; j < n; ++j) {
        std::int32_t k = 0;
        for (std::int32_t l = 0; l < n; ++l) {
            if (l != j) slopes[k++] = slope(window[l], window[j], j - l);
        }
        quicksort(slopes, n - 1);
        pointMedians[j] = median(slopes, n - 1);
    }
    quicksort(pointMedians, n);
    return median(pointMedians, n);
}

}  // namespace kelvara_reference
