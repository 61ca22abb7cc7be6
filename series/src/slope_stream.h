#ifndef KELVARA_SERIES_SLOPE_STREAM_H
#define KELVARA_SERIES_SLOPE_STREAM_H

// A live series: the latest samples in a buffer of 2 * n, kept contiguous
// (when the buffer is full its last n samples, the latest window's
// predecessor, move to its front), and one AdaptiveWindows over them.

#include <cstdint>

#include "adaptive_windows.h"

namespace kelvara {

class SlopeStream {
public:
    // ready() tells whether the memory for windows of n >= 2 was had.
    explicit SlopeStream(std::int32_t n);
    ~SlopeStream();
    SlopeStream(const SlopeStream&) = delete;
    SlopeStream& operator=(const SlopeStream&) = delete;

    bool ready() const { return samples_ != nullptr && state_.ready(); }

    // Appends sample; true and *slope set once n samples were pushed.
    bool push(double sample, double* slope);

private:
    std::int32_t n_;
    std::int32_t held_ = 0;    // samples in the buffer, the newest last
    bool started_ = false;     // a window came before the newest
    double* samples_;
    AdaptiveWindows state_;
};

}  // namespace kelvara

#endif
