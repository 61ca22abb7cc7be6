#ifndef KELVARA_SERIES_SIEGEL_STREAM_H
#define KELVARA_SERIES_SIEGEL_STREAM_H

// A live series of points (x, y): the latest rows in buffers of 2 * window,
// kept contiguous (when full, the latest window - 1 rows move to the
// front), and the slope and level of the window of the latest rows after
// each push, as the rolling function gives them at that row.

#include <cstdint>

#include "siegel_window.h"

namespace kelvara {

class SiegelStream {
public:
    // rule.policy is propagate or omit; ready() tells whether the memory
    // was had.
    explicit SiegelStream(const WindowRule& rule);
    ~SiegelStream();
    SiegelStream(const SiegelStream&) = delete;
    SiegelStream& operator=(const SiegelStream&) = delete;

    bool ready() const { return memory_ != nullptr; }
    std::int32_t rowsPerWindow() const { return rule_.window; }

    // Appends (x, y); *result is the window of the latest rows (NaN where
    // the rule gives none). Returns the rows pushed so far, at most window.
    std::int32_t push(double x, double y, WindowLevel* result);

private:
    WindowRule rule_;
    std::int64_t held_ = 0;  // rows in the buffers (up to 2 * window), the newest last
    std::int32_t pushed_ = 0;
    double* memory_;
    double* x_ = nullptr;
    double* y_ = nullptr;
    SiegelWindowScratch scratch_{};
};

}  // namespace kelvara

#endif
