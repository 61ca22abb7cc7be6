// The series library's exports: argument checks, the default floating-point
// environment for the length of each call, status codes.

#include <cstdlib>
#include <limits>
#include <new>

#include "core/series_core.h"
#include "kelvara_series.h"
#include "rolling_slopes.h"
#include "slope_stream.h"

struct KelvaraSlopeStream {
    kelvara::SlopeStream stream;
    explicit KelvaraSlopeStream(std::int32_t n) : stream(n) {}
};

extern "C" KELVARA_SERIES_API int32_t KELVARA_SERIES_CALL
kelvaraRollingSlopes(const double* series, int32_t count, int32_t window,
                     int32_t threads, double* slopes) {
    if (series == nullptr || slopes == nullptr || window < 2 || count < window ||
        threads < 0) {
        return KELVARA_SERIES_BAD_ARGUMENT;
    }
    const kelvara::DefaultFloatEnvironment environment;
    const int32_t windows = count - window + 1;
    const auto outcome =
        kelvara::rollingSlopes(series, windows, window, threads > 1 ? threads : 1, slopes);
    return outcome == kelvara::RollingOutcome::done ? KELVARA_SERIES_OK
                                                    : KELVARA_SERIES_OUT_OF_MEMORY;
}

extern "C" KELVARA_SERIES_API int32_t KELVARA_SERIES_CALL
kelvaraStreamCreate(int32_t window, KelvaraSlopeStream** stream) {
    if (stream == nullptr) return KELVARA_SERIES_BAD_ARGUMENT;
    *stream = nullptr;
    if (window < 2) return KELVARA_SERIES_BAD_ARGUMENT;
    void* const memory = std::malloc(sizeof(KelvaraSlopeStream));
    if (memory == nullptr) return KELVARA_SERIES_OUT_OF_MEMORY;
    auto* const made = new (memory) KelvaraSlopeStream(window);
    if (!made->stream.ready()) {
        kelvaraStreamDestroy(made);
        return KELVARA_SERIES_OUT_OF_MEMORY;
    }
    *stream = made;
    return KELVARA_SERIES_OK;
}

extern "C" KELVARA_SERIES_API int32_t KELVARA_SERIES_CALL
kelvaraStreamPush(KelvaraSlopeStream* stream, double sample, double* slope) {
    if (stream == nullptr || slope == nullptr) return KELVARA_SERIES_BAD_ARGUMENT;
    const kelvara::DefaultFloatEnvironment environment;
    if (stream->stream.push(sample, slope)) return KELVARA_SERIES_OK;
    *slope = std::numeric_limits<double>::quiet_NaN();
    return KELVARA_SERIES_FILLING;
}

extern "C" KELVARA_SERIES_API void KELVARA_SERIES_CALL
kelvaraStreamDestroy(KelvaraSlopeStream* stream) {
    if (stream == nullptr) return;
    stream->~KelvaraSlopeStream();
    std::free(stream);
}
