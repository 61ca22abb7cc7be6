#ifndef KELVARA_ESTIMATION_PATHS_EXTREME_PROXIES_H
#define KELVARA_ESTIMATION_PATHS_EXTREME_PROXIES_H

// Windows with a few extreme samples (infinite, or finite of magnitude
// 2^1021 or more: a host's empty value, DBL_MAX, say) and no NaN sample,
// settled by the fast paths of ordinary windows: each extreme is replaced
// in place by a proxy, a power of two far beyond the other samples with
// the extreme's sign, and the proxied window's result is the window's
// whenever the checks below hold.
//
// Why. Let R = fl(max - min) over the ordinary samples: no slope between
// two of them exceeds R in magnitude, so neither does an ordinary point's
// median when its middle slopes are ordinary. An extreme at q gives point
// j a slope of the extreme's sign times that of j - q and of magnitude
// beyond R, and so does its proxy: in j's sorted slopes the extremes, and
// in the proxied window the proxies, take the same places at the two
// ends. With no more of them than the middle index from either end, j's
// middle slopes are the same ordinary values. If moreover every extreme's
// own median and its proxy's are the same value (the zero slope of two
// equal extremes, say, in the middle of both) or lie beyond R on the same
// side, with no more of the latter than the middle index from either end,
// the sorted point medians of both windows hold the same values in the
// middle: the same result.
// Only the sign of a zero could differ (where zeros land follows every
// comparison of a sort), so a zero result is refused, as is a NaN one.
//
// Cost: two medians of n - 1 slopes per extreme, besides the proxied
// window's own path; none where the proxies mirror the extremes (one
// finite value for all of them, a host's empty value, in a window of up
// to 255 points).

#include <cstdint>

#include "estimation/window_class.h"

namespace kelvara {

// Windows with more extremes than this take the other paths (a window of
// 1,024 bars with an empty value in every hundredth holds ten).
constexpr std::int32_t kMaxProxiedExtremes = 32;

// The extremes of a window and their proxies.
struct ExtremeProxies {
    std::int32_t count;
    std::int32_t positions[kMaxProxiedExtremes];
    double extremes[kMaxProxiedExtremes];
    double medians[kMaxProxiedExtremes];  // each extreme point's median, unless mirrored
    double proxy;                         // the proxies' magnitude, a power of two
    double ordinaryRange;                 // R
    bool mirrored;  // the medians agree by construction (extreme_proxies.cpp)
};

// Whether window[0, n) (of class windowClass) qualifies: no NaN sample, 1
// to kMaxProxiedExtremes extremes, too few to reach any middle, no NaN
// median of an extreme point, and a proxy magnitude below 2^900. Fills
// *proxies; slopes (n - 1 doubles) is overwritten.
bool planExtremeProxies(const double* window, std::int32_t n, const WindowClass& windowClass,
                        double* slopes, ExtremeProxies* proxies);

// The class of every proxied window: finite samples below 2^1021, not all
// equal (a proxy exceeds every ordinary sample).
constexpr WindowClass kProxiedWindowClass{true, true, false, true, false};

// Puts each extreme's proxy in its place, and back again.
void placeProxies(double* window, const ExtremeProxies& proxies);
void restoreExtremes(double* window, const ExtremeProxies& proxies);

// Whether, in the proxied window, every proxy point's median has the
// extreme point's median's value, or both lie beyond R on one side.
// slopes (n - 1 doubles) is overwritten.
bool proxyMediansAgree(const double* proxied, std::int32_t n, const ExtremeProxies& proxies,
                       double* slopes);

}  // namespace kelvara

#endif
