/* Links the series library from C: the slope of every window of a line
 * with one outlier, and a live feed of it; checks that the header's version
 * is the one the build system reported (KELVARA_EXPECTED_VERSION). */
#include <stdio.h>
#include <string.h>

#include "kelvara.h"
#include "kelvara_series.h"

int main(void) {
    double series[24];
    double slopes[24 - 6 + 1];
    int failures = 0;
    for (int k = 0; k < 24; ++k) series[k] = 5.0 - 0.5 * k;
    series[9] = -1e9;
    if (kelvaraRollingSlopes(series, 24, 6, 1, slopes) != KELVARA_SERIES_OK) ++failures;
    for (int k = 0; k <= 24 - 6; ++k) failures += slopes[k] == -0.5 ? 0 : 1;
    KelvaraSlopeStream *stream = NULL;
    if (kelvaraStreamCreate(6, &stream) != KELVARA_SERIES_OK) return 1;
    double slope = 0.0;
    for (int k = 0; k < 24; ++k) {
        const int32_t status = kelvaraStreamPush(stream, series[k], &slope);
        if (k >= 5) failures += status == KELVARA_SERIES_OK && slope == -0.5 ? 0 : 1;
    }
    kelvaraStreamDestroy(stream);
    printf("Kelvara series %s: %d failed\n", KELVARA_VERSION, failures);
    if (strcmp(KELVARA_VERSION, KELVARA_EXPECTED_VERSION) != 0) {
        printf("expected version %s\n", KELVARA_EXPECTED_VERSION);
        return 1;
    }
    return failures;
}
