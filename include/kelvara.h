/*
 * Kelvara: robust trend of a numeric series.
 *
 * The library exports one function, repeatedMedian, the repeated-median
 * (Siegel) slope of a window of consecutive samples of the host's array.
 *
 * Orientation. The series has a front, position 0. With fromEnd zero the
 * first array element is the front (position k is samples[k]); with fromEnd
 * nonzero (any nonzero value) the last element is the front (position k is
 * samples[sampleCount - 1 - k]). The window covers positions startPosition
 * to startPosition + windowSize - 1. Point p of the window lies at x = -p,
 * so the result is the change of value per position step towards the
 * front: positive when the values rise towards position 0.
 *
 * Estimate. For every window point, the median of its slopes to all other
 * window points; the result is the median of those per-point medians. The
 * median of an even count is (upper + lower) * 0.5 of the two middle values.
 * With four or more points on a line whose pairwise slopes are exact (integer
 * values and slope, say), replacing any one point by any finite value leaves
 * the result unchanged.
 *
 * Rejected calls return +0.0 at once, before anything is read or allocated:
 *   - samples is NULL;
 *   - windowSize < 2;
 *   - sampleCount <= 5 (the array must hold at least 6 samples);
 *   - startPosition < 0;
 *   - startPosition >= sampleCount - windowSize (the window must end no
 *     further back than position sampleCount - 2: the element at position
 *     sampleCount - 1 never belongs to a window).
 * If working memory (three blocks of windowSize doubles) cannot be had, the
 * result is +0.0 as well. A host cannot tell these from a true slope of 0.
 *
 * Values are not examined: NaN and infinities flow through the arithmetic.
 * A window with a NaN returns without fault; the result may then be NaN or
 * any value the library's fixed sort order leads to. Differences and means
 * that would overflow between finite samples are taken at half scale, so the
 * median of finite slopes is never infinite.
 *
 * The host's array is only read, never written. The library keeps no state
 * between calls, takes no locks and allocates only for the duration of a
 * call; calls are reentrant and may run on any number of threads at once.
 *
 * Floating-point settings. The result is the same bit for bit whatever the
 * calling thread's settings: any MXCSR (rounding, flush-to-zero,
 * denormals-are-zero, exception masks, sticky flags) and any x87 control
 * word (precision, rounding, masks). Each call computes on SSE2 in the
 * default environment (round to nearest, no flushing, every exception
 * masked), so no floating-point exception reaches the host from inside it,
 * whatever the host unmasked. On return MXCSR is exactly as the host left
 * it, sticky flags included: flags raised inside the call are not reported
 * (they tell of internal steps, not of the result). The x87 unit is not
 * used, so its control word and flags stay as they are; on 32-bit Windows
 * the result reaches st(0) by a load from the 80-bit format, which raises
 * no exception (a NaN result is a quiet NaN).
 *
 * Platforms: Linux x86-64 (libkelvara.so), 32-bit and 64-bit Windows
 * (Kelvara.dll, export "repeatedMedian" at ordinal 1, imports KERNEL32.dll
 * only). On 32-bit Windows the function is __stdcall.
 */
#ifndef KELVARA_H
#define KELVARA_H

#include <stdint.h>

/* Library version, set here alone: the build, the packages and
 * KELVARA_VERSION ("MAJOR.MINOR.PATCH") take it from these three numbers. */
#define KELVARA_VERSION_MAJOR 0
#define KELVARA_VERSION_MINOR 1
#define KELVARA_VERSION_PATCH 0
#define KELVARA_VERSION_TEXT_(major, minor, patch) #major "." #minor "." #patch
#define KELVARA_VERSION_TEXT(major, minor, patch) KELVARA_VERSION_TEXT_(major, minor, patch)
#define KELVARA_VERSION                                                    \
    KELVARA_VERSION_TEXT(KELVARA_VERSION_MAJOR, KELVARA_VERSION_MINOR,     \
                         KELVARA_VERSION_PATCH)

#if defined(_WIN32)
#  define KELVARA_CALL __stdcall
#else
#  define KELVARA_CALL
#endif

#if defined(KELVARA_BUILDING_LIBRARY)
#  if defined(_WIN32)
#    define KELVARA_API
#  else
#    define KELVARA_API __attribute__((visibility("default")))
#  endif
#elif defined(_WIN32)
#  define KELVARA_API __declspec(dllimport)
#else
#  define KELVARA_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Repeated-median slope of the window; +0.0 for a rejected call. */
KELVARA_API double KELVARA_CALL repeatedMedian(const double *samples,
                                               int32_t fromEnd,
                                               int32_t windowSize,
                                               int32_t sampleCount,
                                               int32_t startPosition);

/* Type of repeatedMedian, for hosts that resolve it at run time
 * (GetProcAddress(module, "repeatedMedian") or dlsym(handle, ...)). */
typedef double(KELVARA_CALL *KelvaraRepeatedMedianFn)(const double *samples,
                                                     int32_t fromEnd,
                                                     int32_t windowSize,
                                                     int32_t sampleCount,
                                                     int32_t startPosition);

#ifdef __cplusplus
}
#endif

#endif /* KELVARA_H */
