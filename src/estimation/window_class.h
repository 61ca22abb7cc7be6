#ifndef KELVARA_ESTIMATION_WINDOW_CLASS_H
#define KELVARA_ESTIMATION_WINDOW_CLASS_H

// What a window's samples allow, read from their bits (no arithmetic
// touches them, so no sample can raise a floating-point exception here).
// Windows have n >= 2 samples.

#include <cmath>
#include <cstdint>

namespace kelvara {

struct WindowClass {
    // No finite sample of magnitude >= 2^1021: no difference of two finite
    // samples overflows and no sum of two slopes of finite samples does, so
    // plainSlope and a plain midpoint give the exact results.
    bool plainArithmetic;
    // No NaN sample and at most one +infinity and one -infinity: no slope
    // is NaN (infinity - infinity needs two equal infinities).
    bool noNaNSlope;
    // Some sample is NaN: every point has a NaN slope.
    bool nanSample;
    // Every sample is finite: with plainArithmetic, so is every slope and
    // every midpoint of two (no point median is a NaN).
    bool finiteSamples;
    // Every sample has the bits of the first, which is finite: every slope
    // is +0.0 (l < j) or -0.0 (l > j).
    bool constant;
};

WindowClass classifyWindow(const double* window, std::int32_t n);

// Whether a sample is not finite below 2^1021 in magnitude: what a window
// of plainArithmetic and finiteSamples has none of.
inline bool isExtremeSample(double sample) { return !(std::fabs(sample) < 0x1p1021); }

// The two classes the short-window path asks for, in a shorter pass.
struct ShortWindowClass {
    bool plainArithmetic;  // as WindowClass::plainArithmetic
    bool constant;         // as WindowClass::constant
};

ShortWindowClass classifyShortWindow(const double* window, std::int32_t n);

}  // namespace kelvara

#endif
