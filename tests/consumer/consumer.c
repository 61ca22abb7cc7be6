/* Links the library from C, checks one documented result and that the
 * header's version is the one the build system reported (passed in as
 * KELVARA_EXPECTED_VERSION). */
#include <stdio.h>
#include <string.h>

#include "kelvara.h"

int main(void) {
    const double samples[] = {3, 2, 0, 9, 9, 9};
    const double slope = repeatedMedian(samples, 0, 3, 6, 0);
    printf("Kelvara %s: slope %.17g\n", KELVARA_VERSION, slope);
    if (strcmp(KELVARA_VERSION, KELVARA_EXPECTED_VERSION) != 0) {
        printf("expected version %s\n", KELVARA_EXPECTED_VERSION);
        return 1;
    }
    return slope == 1.5 ? 0 : 1;
}
