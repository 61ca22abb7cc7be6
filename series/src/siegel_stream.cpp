/*
 * Holds the newest rows of a live series in one allocation shared with the scratch memory, and
 * computes the window's slope and level afresh from them on each push.
 */
#include "siegel_stream.h"

#include <cstdlib>
#include <cstring>
#include <limits>

namespace kelvara {

namespace {

std::size_t bufferDoubles(std::int32_t window) {
    return 4 * static_cast<std::size_t>(window) + siegelWindowScratchDoubles(window);
}

}  // namespace

SiegelStream::SiegelStream(const WindowRule& rule)
    : rule_(rule),
      memory_(static_cast<double*>(std::malloc(bufferDoubles(rule.window) * sizeof(double)))) {
    if (memory_ == nullptr) return;
    const auto window = static_cast<std::ptrdiff_t>(rule.window);
    x_ = memory_;
    y_ = memory_ + 2 * window;
    scratch_ = siegelWindowScratch(memory_ + 4 * window, rule.window);
}

SiegelStream::~SiegelStream() { std::free(memory_); }

std::int32_t SiegelStream::push(double x, double y, WindowLevel* result) {
    const std::int64_t window = rule_.window;
    // With window 4, a push onto 8 held rows first moves rows 5 to 7 to the front and then writes
    // at 3, so a move comes once in window + 1 pushes.
    if (held_ == 2 * window) {
        const std::int64_t kept = window - 1;
        const auto bytes = static_cast<std::size_t>(kept) * sizeof(double);
        std::memmove(x_, x_ + (held_ - kept), bytes);
        std::memmove(y_, y_ + (held_ - kept), bytes);
        held_ = kept;
    }
    x_[held_] = x;
    y_[held_] = y;
    ++held_;
    if (pushed_ < rule_.window) ++pushed_;
    const std::int64_t first = held_ - pushed_;
    // Since x is not null here, the NaN passed as the known slope is never used.
    const PointSeries latest{x_ + first, y_ + first, pushed_};
    *result = siegelWindowLevel(latest, rule_, pushed_ - 1,
                                std::numeric_limits<double>::quiet_NaN(), scratch_);
    return pushed_;
}

}  // namespace kelvara
