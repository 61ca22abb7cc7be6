/*
 * A host linked at build time against the series library's import library
 * (KelvaraSeries.lib) on Windows: calls every export directly through the
 * shipped header (dllimport, __stdcall on 32-bit Windows) on a line with
 * one outlier, many times, so a disagreement on who removes the arguments
 * would show. Exits with the number of failed checks.
 */
#include <stdint.h>
#include <stdio.h>

#include "kelvara_series.h"

int main(void) {
    /* 10 + 2k at index k, one gross outlier the estimate ignores. */
    double series[48];
    double slopes[48 - 8 + 1];
    int failures = 0;
    for (int k = 0; k < 48; ++k) series[k] = 10.0 + 2.0 * k;
    series[20] = 1e6;
    for (int round = 0; round < 100; ++round) {
        if (kelvaraRollingSlopes(series, 48, 8, 2, slopes) != KELVARA_SERIES_OK) ++failures;
        for (int k = 0; k <= 48 - 8; ++k) failures += slopes[k] == 2.0 ? 0 : 1;
        KelvaraSlopeStream *stream = NULL;
        if (kelvaraStreamCreate(8, &stream) != KELVARA_SERIES_OK) return 1;
        double slope = 0.0;
        for (int k = 0; k < 48; ++k) {
            const int32_t status = kelvaraStreamPush(stream, series[k], &slope);
            failures += status == (k < 7 ? KELVARA_SERIES_FILLING : KELVARA_SERIES_OK) ? 0 : 1;
            if (k >= 7) failures += slope == 2.0 ? 0 : 1;
        }
        kelvaraStreamDestroy(stream);
        if (kelvaraRollingSlopes(series, 4, 8, 1, slopes) != KELVARA_SERIES_BAD_ARGUMENT) ++failures;
    }
    printf("%d failed\n", failures);
    return failures;
}
