// The series library's exports over points (x, y): SciPy's siegelslopes of
// a whole series, the slope and level of every window under a NaN policy,
// and of the latest window of a live series. Argument checks, working
// memory, the default floating-point environment for the length of each
// call, status codes.

#include <cmath>
#include <cstdlib>
#include <new>

#include "core/series_core.h"
#include "exact_window.h"
#include "kelvara_series.h"
#include "rolling_siegel.h"
#include "siegel_stream.h"

struct KelvaraSiegelStream {
    kelvara::SiegelStream stream;
    explicit KelvaraSiegelStream(const kelvara::WindowRule& rule) : stream(rule) {}
};

namespace {

const kelvara::Heap kCHeap{std::malloc, std::free};

// Reads every value with no early exit, so the loop has no branch on the data; a count of 0 gives
// true.
bool allFinite(const double* values, int32_t count) {
    bool finite = true;
    for (int32_t i = 0; i < count; ++i) finite &= std::isfinite(values[i]);
    return finite;
}

// The line of (x, y) with x given, or of (index, y) with x null; memory
// has room for 4 * count doubles. With x null and finite y the slope is the
// one-call export's.
kelvara::SiegelLine seriesLine(const double* x, const double* y, int32_t count,
                               kelvara::InterceptRule rule, double* memory) {
    double* const work = memory;
    // With x given only work is handed over, which starts at the front of memory; the index block
    // is not needed.
    if (x != nullptr) return kelvara::siegelLine(x, y, count, rule, work, kCHeap);
    const auto size = static_cast<std::ptrdiff_t>(count);
    // The index goes in the third of the four blocks of count doubles. For count 5 it takes
    // doubles 10 to 14, leaving 0 to 9 for work and 15 to 19 as a spare block.
    double* const index = memory + 2 * size;
    for (int32_t i = 0; i < count; ++i) index[i] = static_cast<double>(i);
    // A single point or a sample that is not finite goes to the general line function, with the
    // index as x.
    if (count < 2 || !allFinite(y, count)) {
        return kelvara::siegelLine(index, y, count, rule, work, kCHeap);
    }
    // The three blocks step around the index, which the intercept still needs. The first two share
    // memory with work; that holds because the slope is returned by value before the intercept
    // writes to work.
    const kelvara::ExactWindowScratch ordered{memory, memory + size, index + size};
    const double slope = kelvara::exactWindowSlope(y, count, ordered);
    const double intercept = rule == kelvara::InterceptRule::hierarchical
                                 ? kelvara::hierarchicalIntercept(index, y, count, slope, work)
                                 : kelvara::separateIntercept(index, y, count, work);
    return {slope, intercept};
}

}  // namespace

extern "C" KELVARA_SERIES_API int32_t KELVARA_SERIES_CALL
kelvaraSiegelSlopes(const double* x, const double* y, int32_t count, int32_t method,
                    double* slope, double* intercept) {
    // Checked up front because the choice of rule below takes whatever is not hierarchical as
    // separate.
    const bool knownMethod =
        method == KELVARA_SIEGEL_HIERARCHICAL || method == KELVARA_SIEGEL_SEPARATE;
    // A null x is no error: it stands for the row index.
    if (y == nullptr || slope == nullptr || intercept == nullptr || count < 1 || !knownMethod) {
        return KELVARA_SERIES_BAD_ARGUMENT;
    }
    // The count is widened before it is multiplied; in 32 bits, 4 * count would overflow from a
    // count of 2^29 on.
    auto* const memory =
        static_cast<double*>(std::malloc(4 * static_cast<std::size_t>(count) * sizeof(double)));
    if (memory == nullptr) return KELVARA_SERIES_OUT_OF_MEMORY;
    const kelvara::DefaultFloatEnvironment environment;
    const auto rule = method == KELVARA_SIEGEL_HIERARCHICAL ? kelvara::InterceptRule::hierarchical
                                                             : kelvara::InterceptRule::separate;
    const kelvara::SiegelLine line = seriesLine(x, y, count, rule, memory);
    std::free(memory);
    *slope = line.slope;
    *intercept = line.intercept;
    return KELVARA_SERIES_OK;
}

extern "C" KELVARA_SERIES_API int32_t KELVARA_SERIES_CALL
kelvaraRollingSiegelSlopes(const double* x, const double* y, int32_t count, int32_t window,
                           int32_t minCount, int32_t nanPolicy, int32_t threads,
                           double* slopes, double* levels) {
    // The as-export policy is accepted only without x, as WindowRule requires.
    const bool knownPolicy = nanPolicy == KELVARA_NAN_PROPAGATE ||
                             nanPolicy == KELVARA_NAN_OMIT ||
                             (nanPolicy == KELVARA_NAN_AS_EXPORT && x == nullptr);
    // Unlike kelvaraRollingSlopes, a window longer than the series is accepted, since windows near
    // the start may hold fewer rows. A minCount above window is refused because no window could
    // reach it.
    if (y == nullptr || slopes == nullptr || levels == nullptr || count < 1 || window < 2 ||
        minCount < 2 || minCount > window || threads < 0 || !knownPolicy) {
        return KELVARA_SERIES_BAD_ARGUMENT;
    }
    const kelvara::DefaultFloatEnvironment environment;
    const kelvara::PointSeries series{x, y, count};
    // The cast relies on the KELVARA_NAN constants having the values of the NaNPolicy enumerators;
    // the check above keeps other numbers out.
    const kelvara::WindowRule rule{window, minCount, static_cast<kelvara::NaNPolicy>(nanPolicy)};
    const auto outcome =
        kelvara::rollingSiegel(series, rule, threads > 1 ? threads : 1, slopes, levels);
    return outcome == kelvara::RollingOutcome::done ? KELVARA_SERIES_OK
                                                    : KELVARA_SERIES_OUT_OF_MEMORY;
}

extern "C" KELVARA_SERIES_API int32_t KELVARA_SERIES_CALL
kelvaraSiegelStreamCreate(int32_t window, int32_t minCount, int32_t nanPolicy,
                          KelvaraSiegelStream** stream) {
    // Cleared before the remaining checks, so the caller holds null after every later failure.
    if (stream == nullptr) return KELVARA_SERIES_BAD_ARGUMENT;
    *stream = nullptr;
    // As-export is refused here because a stream always has its own x values.
    const bool knownPolicy = nanPolicy == KELVARA_NAN_PROPAGATE || nanPolicy == KELVARA_NAN_OMIT;
    if (window < 2 || minCount < 2 || minCount > window || !knownPolicy) {
        return KELVARA_SERIES_BAD_ARGUMENT;
    }
    void* const memory = std::malloc(sizeof(KelvaraSiegelStream));
    if (memory == nullptr) return KELVARA_SERIES_OUT_OF_MEMORY;
    const kelvara::WindowRule rule{window, minCount, static_cast<kelvara::NaNPolicy>(nanPolicy)};
    auto* const made = new (memory) KelvaraSiegelStream(rule);
    // The stream's buffers are allocated apart from the object, so this second allocation can fail
    // after the first has succeeded.
    if (!made->stream.ready()) {
        kelvaraSiegelStreamDestroy(made);
        return KELVARA_SERIES_OUT_OF_MEMORY;
    }
    *stream = made;
    return KELVARA_SERIES_OK;
}

extern "C" KELVARA_SERIES_API int32_t KELVARA_SERIES_CALL
kelvaraSiegelStreamPush(KelvaraSiegelStream* stream, double x, double y, double* slope,
                        double* level) {
    if (stream == nullptr || slope == nullptr || level == nullptr) {
        return KELVARA_SERIES_BAD_ARGUMENT;
    }
    const kelvara::DefaultFloatEnvironment environment;
    kelvara::WindowLevel result{};
    // Slope and level are written whatever the status. With window 10 and minCount 3, the third
    // push can already give numbers while the status is still filling; a full window can give NaN,
    // for instance when a NaN is propagated.
    const int32_t rows = stream->stream.push(x, y, &result);
    *slope = result.slope;
    *level = result.level;
    return rows == stream->stream.rowsPerWindow() ? KELVARA_SERIES_OK : KELVARA_SERIES_FILLING;
}

extern "C" KELVARA_SERIES_API void KELVARA_SERIES_CALL
kelvaraSiegelStreamDestroy(KelvaraSiegelStream* stream) {
    if (stream == nullptr) return;
    // The destructor releases the stream's buffers, so it must run before the memory of the object
    // itself is freed.
    stream->~KelvaraSiegelStream();
    std::free(stream);
}
