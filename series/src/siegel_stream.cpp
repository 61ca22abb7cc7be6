#include "siegel_stream.h"

#include <cstdlib>
#include <cstring>
#include <limits>

namespace kelvara {

namespace {

std::size_t bufferDoubles(std::int32_t window) {
    return 4 * static_cast<std::size_t>(window) +
           static_cast<std::size_t>(siegelWindowScratchDoubles(window));
}

}  // namespace

SiegelStream::SiegelStream(const WindowRule& rule)
    : rule_(rule),
      memory_(static_cast<double*>(std::malloc(bufferDoubles(rule.window) * sizeof(double)))) {
    if (memory_ == nullptr) return;
    x_ = memory_;
    y_ = memory_ + 2 * rule.window;
    scratch_ = siegelWindowScratch(memory_ + 4 * rule.window, rule.window);
}

SiegelStream::~SiegelStream() { std::free(memory_); }

std::int32_t SiegelStream::push(double x, double y, WindowLevel* result) {
    const std::int32_t window = rule_.window;
    if (held_ == 2 * window) {
        const auto kept = static_cast<std::size_t>(window - 1);
        std::memmove(x_, x_ + window + 1, kept * sizeof(double));
        std::memmove(y_, y_ + window + 1, kept * sizeof(double));
        held_ = window - 1;
    }
    x_[held_] = x;
    y_[held_] = y;
    ++held_;
    if (pushed_ < window) ++pushed_;
    const std::int32_t first = held_ - pushed_;
    const PointSeries rows{x_ + first, y_ + first, pushed_};
    *result = siegelWindowLevel(rows, rule_, pushed_ - 1,
                                std::numeric_limits<double>::quiet_NaN(), scratch_);
    return pushed_;
}

}  // namespace kelvara
