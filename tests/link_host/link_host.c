/*
 * A host linked at build time, against Kelvara's import library on Windows
 * or libkelvara.so on Linux: calls repeatedMedian directly through the
 * shipped header (dllimport, and __stdcall on 32-bit Windows) and checks a
 * few documented results. Exits with 0 when all of them hold.
 *
 * Built with MinGW-w64 or cc it is an ordinary C program. Built with
 * KELVARA_HOST_NO_CRT (clang-cl and lld-link) it has no C runtime: its own
 * entry point, hostEntry, and ExitProcess from KERNEL32 alone.
 */
#include <stdint.h>

#include "kelvara.h"

struct LinkCase {
    const double *samples;
    int32_t sampleCount;
    int32_t fromEnd;
    int32_t windowSize;
    int32_t startPosition;
    double expected;
};

static const double kWorked[] = {3, 2, 0, 9, 9, 9};
static const double kWorkedReversed[] = {9, 9, 9, 0, 2, 3};
/* 10 + 2k at index k, with one gross outlier the estimate ignores. */
static const double kLineWithOutlier[] = {10, 12, 14, 1e6, 18, 20, 22, 24};

static const struct LinkCase kCases[] = {
    {kWorked, 6, 0, 3, 0, 1.5},
    {kWorkedReversed, 6, 1, 3, 0, 1.5},
    {kLineWithOutlier, 8, 0, 7, 0, -2.0},
    {kLineWithOutlier, 8, 1, 7, 0, 2.0},
    {kWorked, 6, 0, 1, 0, 0.0},  /* rejected: window of 1 */
    {kWorked, 5, 0, 2, 0, 0.0},  /* rejected: five samples */
};

/* Number of failed cases. Repeated calls would drift the stack pointer if
 * caller and callee disagreed on who removes the arguments. */
static int failedCases(void) {
    int failed = 0;
    for (int round = 0; round < 100; ++round) {
        for (unsigned i = 0; i < sizeof kCases / sizeof kCases[0]; ++i) {
            const struct LinkCase *c = &kCases[i];
            const double got = repeatedMedian(c->samples, c->fromEnd, c->windowSize,
                                              c->sampleCount, c->startPosition);
            if (!(got == c->expected)) ++failed;
        }
    }
    return failed;
}

#if defined(KELVARA_HOST_NO_CRT)
__declspec(dllimport) void __stdcall ExitProcess(unsigned int exitCode);

/* The compiler references this symbol in programs that use floating point;
 * the C runtime would define it. */
int _fltused = 0;

void hostEntry(void) { ExitProcess(failedCases() == 0 ? 0u : 1u); }
#else
#include <stdio.h>

int main(void) {
    const int failed = failedCases();
    printf("Kelvara %s linked at build time: %d failed calls\n", KELVARA_VERSION, failed);
    return failed == 0 ? 0 : 1;
}
#endif
