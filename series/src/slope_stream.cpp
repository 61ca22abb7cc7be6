#include "slope_stream.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace kelvara {

namespace {

double* sampleBuffer(std::int32_t n) {
    const auto length = static_cast<std::size_t>(n);
    if (length > static_cast<std::size_t>(-1) / (2 * sizeof(double))) return nullptr;
    return static_cast<double*>(std::malloc(2 * length * sizeof(double)));
}

}  // namespace

SlopeStream::SlopeStream(std::int32_t n)
    : n_(n), samples_(sampleBuffer(n)), state_(n, AdaptiveWindows::kOpenEnded) {}

SlopeStream::~SlopeStream() { std::free(samples_); }

bool SlopeStream::push(double sample, double* slope) {
    if (held_ == 2 * n_) {
        std::memcpy(samples_, samples_ + n_, static_cast<std::size_t>(n_) * sizeof(double));
        held_ = n_;
    }
    samples_[held_++] = sample;
    if (held_ < n_) return false;
    const double* const first = samples_ + (held_ - n_);
    *slope = started_ ? state_.next(first) : state_.first(first);
    started_ = true;
    return true;
}

}  // namespace kelvara
