/*
 * Kelvara series: the repeated-median slope of every window of a series.
 *
 * A companion of kelvara.h (libkelvara_series.so, KelvaraSeries.dll) for
 * hosts that want the slope at every index of a history or of a live feed.
 * The series is stored oldest first: series[0] is the oldest sample,
 * series[count - 1] the newest. The window that ends at index t holds
 * series[t - window + 1] to series[t]; its slope is, bit for bit (signed
 * zeros and NaN included), what repeatedMedian of kelvara.h gives for those
 * samples with fromEnd = 1 (the newest sample at the front, position 0):
 * the change of value per index step, positive when the series rises.
 * Unlike the one-call export, any window of at least 2 points is accepted,
 * the series may be as short as the window, and a misuse comes back as a
 * status, never as a slope.
 *
 * Work. Each point of the window keeps the slopes to the other points in
 * order (all of them up to 128 points, else those around the middle of its
 * own) from one window to the next (a slope depends only on the two
 * samples and their distance, so it outlives the shift); a step removes
 * the slope to the leaving point and inserts the slope to the entering
 * one. A point whose median is surely far from the
 * middle of all the point medians is left so until it comes near. A window
 * whose result the kept order cannot settle (a zero median, whose sign is
 * the library's sort's to decide, or a NaN, infinite or huge sample,
 * magnitude >= 2^1021) is computed from scratch, as the one-call export
 * would compute it. Windows of fewer than KELVARA_SERIES_INCREMENTAL_FROM
 * points or more than KELVARA_SERIES_INCREMENTAL_UP_TO points are computed
 * from scratch one by one (for small windows that is faster), and so are,
 * with the same bits, constant windows, runs of windows too few to repay
 * building the kept order (fewer than 8 + window / 32), and stretches of
 * windows where the kept order's steps, timed as they run, prove slower
 * than windows from scratch (tied prices whose medians are mostly zeros).
 *
 * Memory. An incremental state of n = window points holds at most
 * n * (n + 34) doubles up to 128 points (every slope of every point, in
 * rows of whole cache lines: for n = 64: 50 KB; for n = 128: 0.17 MB),
 * n * 44 doubles from 129 to 511 points, n * 76 from 512 (for n = 256:
 * 90 KB; for n = 1024: 0.6 MB; for n = 8192: 5.0 MB), each with 64 bytes
 * more for that alignment; for other window sizes a state is 3 * n
 * doubles. A stream holds one state and 2 * n samples; the rolling
 * function one state per thread.
 *
 * Floating point. As in kelvara.h, every call computes in the default
 * SSE2 environment whatever the host set, and leaves the host's MXCSR as it
 * found it.
 *
 * Threads. Calls keep no shared state: any number may run at once, on
 * different streams. One stream must not be pushed to from two threads at
 * once.
 */
#ifndef KELVARA_SERIES_H
#define KELVARA_SERIES_H

#include <stdint.h>

#if defined(_WIN32)
#  define KELVARA_SERIES_CALL __stdcall
#else
#  define KELVARA_SERIES_CALL
#endif

#if defined(KELVARA_BUILDING_SERIES)
#  if defined(_WIN32)
#    define KELVARA_SERIES_API
#  else
#    define KELVARA_SERIES_API __attribute__((visibility("default")))
#  endif
#elif defined(_WIN32)
#  define KELVARA_SERIES_API __declspec(dllimport)
#else
#  define KELVARA_SERIES_API
#endif

/* Window sizes kept incrementally; others are computed window by window. */
#define KELVARA_SERIES_INCREMENTAL_FROM 40
#define KELVARA_SERIES_INCREMENTAL_UP_TO 8192

#ifdef __cplusplus
extern "C" {
#endif

/* What a call did. Every function returns one of these. */
typedef enum KelvaraSeriesStatus {
    KELVARA_SERIES_OK = 0,
    /* A null pointer, window < 2, count < window, threads < 0: nothing
     * was read or written. */
    KELVARA_SERIES_BAD_ARGUMENT = 1,
    /* Working memory could not be had: nothing was written. */
    KELVARA_SERIES_OUT_OF_MEMORY = 2,
    /* kelvaraStreamPush: fewer than window samples so far; *slope is NaN. */
    KELVARA_SERIES_FILLING = 3
} KelvaraSeriesStatus;

/* Slopes of every window of `window` points of series[0, count), oldest
 * first: slopes[k] is the slope of the window ending at index
 * window - 1 + k, for k = 0 .. count - window (slopes has room for
 * count - window + 1 doubles; nothing else is written). threads = 0 or 1
 * computes on the calling thread; more splits the windows into up to that
 * many chunks, each with its own state on its own thread (the results do
 * not depend on the split; threads that cannot be started leave their
 * chunks to the calling thread). */
KELVARA_SERIES_API int32_t KELVARA_SERIES_CALL
kelvaraRollingSlopes(const double *series, int32_t count, int32_t window,
                     int32_t threads, double *slopes);

/* A live series: push samples oldest first, get the slope of the window of
 * the latest `window` samples after each push. */
typedef struct KelvaraSlopeStream KelvaraSlopeStream;

/* Makes a stream of windows of `window` points (window >= 2) into *stream;
 * *stream is null unless the status is KELVARA_SERIES_OK. */
KELVARA_SERIES_API int32_t KELVARA_SERIES_CALL
kelvaraStreamCreate(int32_t window, KelvaraSlopeStream **stream);

/* Appends sample; *slope gets the slope of the window of the latest
 * `window` samples (KELVARA_SERIES_OK), or NaN while fewer were pushed
 * (KELVARA_SERIES_FILLING). The stream's memory was all taken by
 * kelvaraStreamCreate, so a push cannot run out of it. */
KELVARA_SERIES_API int32_t KELVARA_SERIES_CALL
kelvaraStreamPush(KelvaraSlopeStream *stream, double sample, double *slope);

/* Releases the stream; a null stream is ignored. */
KELVARA_SERIES_API void KELVARA_SERIES_CALL
kelvaraStreamDestroy(KelvaraSlopeStream *stream);

/* Points at any x: SciPy's siegelslopes.
 *
 * x[i] is the abscissa of y[i]: timestamps (seconds since 1970 with
 * fractions, say), in any order, with ties. A null x stands for x = 0, 1,
 * 2, ... (the row index). The definitions are those of SciPy's
 * scipy.stats.siegelslopes (1.10), value for value:
 *
 *   slope      median over j of the median over the l with x[l] != x[j]
 *              of (y[j] - y[l]) / (x[j] - x[l])
 *   intercept  KELVARA_SIEGEL_HIERARCHICAL: median of y[i] - slope * x[i];
 *              KELVARA_SIEGEL_SEPARATE: median over j of the median over
 *              the same l of (y[l] * x[j] - y[j] * x[l]) / (x[j] - x[l])
 *
 * each difference, product and quotient rounded to a double as it is
 * formed, a median of an even count the mean (lower + upper) / 2 of its
 * two middle values. On finite data the results are SciPy's bits, but for
 * the sign of a zero. NaN: a median of values that hold a NaN is NaN (as
 * NumPy's), so a NaN in x or y gives a NaN slope and intercept; a point
 * whose x every other point shares has no slopes, and its median is NaN
 * too (SciPy reads an empty array there): so all-equal x give NaN. With x
 * null and finite y the slope has the bits of repeatedMedian of kelvara.h
 * (fromEnd = 1). Work: O(count^2) time, O(count) memory; from 1200 points
 * (finite, magnitudes from 2^-400 to 2^400) the slope takes about
 * O(count^1.5), the 'separate' intercept still O(count^2); with x null and
 * finite y the slope takes the one-call export's time. */
typedef enum KelvaraSiegelMethod {
    KELVARA_SIEGEL_HIERARCHICAL = 0,
    KELVARA_SIEGEL_SEPARATE = 1
} KelvaraSiegelMethod;

/* The slope and intercept of the count >= 1 points (x[i], y[i]) (x may be
 * null) by method into *slope and *intercept. KELVARA_SERIES_BAD_ARGUMENT
 * for a null y or output, count < 1 or another method. */
KELVARA_SERIES_API int32_t KELVARA_SERIES_CALL
kelvaraSiegelSlopes(const double *x, const double *y, int32_t count, int32_t method,
                    double *slope, double *intercept);

/* What a window of kelvaraRollingSiegelSlopes does with a NaN in x or y. */
typedef enum KelvaraNaNPolicy {
    /* x null only: every row counts; the slope has the bits of
     * kelvaraRollingSlopes (what repeatedMedian gives for a NaN). */
    KELVARA_NAN_AS_EXPORT = 0,
    /* A window holding a NaN in x or y has a NaN slope and level. */
    KELVARA_NAN_PROPAGATE = 1,
    /* A window drops its rows with a NaN in x or y and takes the others at
     * their x; fewer than minCount left give NaN. */
    KELVARA_NAN_OMIT = 2
} KelvaraNaNPolicy;

/* Slope and level of the window ending at every row t = 0 .. count - 1 of
 * the points (x[i], y[i]) (x null for x = row index), rows
 * max(0, t - window + 1) .. t (the first window - 1 windows have fewer):
 * slopes[t] is kelvaraSiegelSlopes' slope of the points the window keeps,
 * levels[t] the height of that line at the newest point kept p,
 * median(y[i] - slope * (x[i] - x[p])) (the hierarchical intercept with x
 * measured from x[p]). A window keeping fewer than minCount points
 * (2 <= minCount <= window) gets NaN for both. With x null, a whole window
 * without NaN has the slope of kelvaraRollingSlopes, bit for bit; other
 * windows compute as kelvaraSiegelSlopes with x = row index. slopes and
 * levels have room for count doubles each. threads as in
 * kelvaraRollingSlopes. KELVARA_SERIES_BAD_ARGUMENT for null y or outputs,
 * count < 1, window < 2, minCount out of range, threads < 0, another
 * policy or KELVARA_NAN_AS_EXPORT with x given; after
 * KELVARA_SERIES_OUT_OF_MEMORY the outputs' contents are unspecified.
 * Work: a window with x given takes O(window^2) time. */
KELVARA_SERIES_API int32_t KELVARA_SERIES_CALL
kelvaraRollingSiegelSlopes(const double *x, const double *y, int32_t count, int32_t window,
                           int32_t minCount, int32_t nanPolicy, int32_t threads,
                           double *slopes, double *levels);

/* A live series of points (x, y): push rows oldest first, get the slope
 * and level of the window of the latest `window` rows after each push,
 * bit for bit what kelvaraRollingSiegelSlopes gives at that row for the
 * same rows, window, minCount and policy. */
typedef struct KelvaraSiegelStream KelvaraSiegelStream;

/* Makes a stream into *stream (null unless KELVARA_SERIES_OK): window >= 2,
 * 2 <= minCount <= window, nanPolicy KELVARA_NAN_PROPAGATE or
 * KELVARA_NAN_OMIT. It holds 11 * window doubles, all taken here. */
KELVARA_SERIES_API int32_t KELVARA_SERIES_CALL
kelvaraSiegelStreamCreate(int32_t window, int32_t minCount, int32_t nanPolicy,
                          KelvaraSiegelStream **stream);

/* Appends the row (x, y); *slope and *level get the window of the latest
 * rows: KELVARA_SERIES_OK once window rows were pushed, before that
 * KELVARA_SERIES_FILLING with the results of the rows so far (NaN below
 * minCount). Work: O(window^2) a push. */
KELVARA_SERIES_API int32_t KELVARA_SERIES_CALL
kelvaraSiegelStreamPush(KelvaraSiegelStream *stream, double x, double y, double *slope,
                        double *level);

/* Releases the stream; a null stream is ignored. */
KELVARA_SERIES_API void KELVARA_SERIES_CALL
kelvaraSiegelStreamDestroy(KelvaraSiegelStream *stream);

/* Types of the functions, for hosts that resolve them at run time. */
typedef int32_t(KELVARA_SERIES_CALL *KelvaraRollingSlopesFn)(
    const double *series, int32_t count, int32_t window, int32_t threads,
    double *slopes);
typedef int32_t(KELVARA_SERIES_CALL *KelvaraStreamCreateFn)(
    int32_t window, KelvaraSlopeStream **stream);
typedef int32_t(KELVARA_SERIES_CALL *KelvaraStreamPushFn)(
    KelvaraSlopeStream *stream, double sample, double *slope);
typedef void(KELVARA_SERIES_CALL *KelvaraStreamDestroyFn)(
    KelvaraSlopeStream *stream);
typedef int32_t(KELVARA_SERIES_CALL *KelvaraSiegelSlopesFn)(
    const double *x, const double *y, int32_t count, int32_t method, double *slope,
    double *intercept);
typedef int32_t(KELVARA_SERIES_CALL *KelvaraRollingSiegelSlopesFn)(
    const double *x, const double *y, int32_t count, int32_t window, int32_t minCount,
    int32_t nanPolicy, int32_t threads, double *slopes, double *levels);
typedef int32_t(KELVARA_SERIES_CALL *KelvaraSiegelStreamCreateFn)(
    int32_t window, int32_t minCount, int32_t nanPolicy, KelvaraSiegelStream **stream);
typedef int32_t(KELVARA_SERIES_CALL *KelvaraSiegelStreamPushFn)(
    KelvaraSiegelStream *stream, double x, double y, double *slope, double *level);
typedef void(KELVARA_SERIES_CALL *KelvaraSiegelStreamDestroyFn)(
    KelvaraSiegelStream *stream);

#ifdef __cplusplus
}
#endif

#endif /* KELVARA_SERIES_H */
