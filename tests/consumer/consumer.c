/* Links the installed library from C and checks one documented result. */
#include <stdio.h>
#include <string.h>

#include "kelvara.h"

int main(void) {
    const double samples[] = {3, 2, 0, 9, 9, 9};
    const double slope = repeatedMedian(samples, 0, 3, 6, 0);
    printf("Kelvara %s: slope %.17g\n", KELVARA_VERSION, slope);
    return slope == 1.5 ? 0 : 1;
}
