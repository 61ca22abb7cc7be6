#include "estimation/paths/extreme_proxies.h"

#include <cmath>
#include <cstring>

#include "estimation/order_statistics/exact_median.h"

namespace kelvara {
namespace {

// Bounds that no ordinary sample reaches.
constexpr double kExtremeMagnitude = 0x1p1021;
// Proxies stay below this, so that the proxied window is one that every
// path takes (the large-window path's limit).
constexpr double kMaxProxy = 0x1p900;
// The proxy is at least this many times n (max |ordinary| + R): its slopes
// to any ordinary point then exceed 3 (max |ordinary| + R) > R whatever
// the rounding.
constexpr double kProxyMargin = 4.0;
// Below this many points the proxy is wide: n^2 times larger still, so
// that the median of a proxy point whose slopes are nearly as many of
// either sign, a midpoint P (1/b - 1/a) / 2 of two of them, also lies
// beyond R unless a = b; and at least kAbsorbingFactor times the largest
// ordinary sample, which the proxy then absorbs (|w| is below a quarter of
// P's spacing either side, so P - w rounds to P, as DBL_MAX - w does), so
// that where a = b both medians are zero. Larger
// windows keep the proxy small: the large-window path's rounding margin
// grows with the largest sample, and a proxy point whose median falls
// short there is rare (about 2 / n).
constexpr std::int32_t kWideProxyMaxPoints = 256;
constexpr double kAbsorbingFactor = 0x1p55;

constexpr std::uint64_t kExponentMask = 0x7FF0000000000000u;
constexpr std::uint64_t kExponentStep = 0x0010000000000000u;

// At most this many values at either end of count sorted values leave its
// middle ones in place.
std::int32_t endsBesideMiddle(std::int32_t count) {
    const std::int32_t lower = (count - 1) / 2;
    const std::int32_t upper = count / 2;
    return lower < count - 1 - upper ? lower : count - 1 - upper;
}

// Whether median lies beyond range on the side of side's sign.
bool beyondRange(double median, double range, double side) {
    return std::signbit(side) ? median < -range : median > range;
}

// The proxies' magnitude for ordinary samples up to largest in magnitude
// spanning range: the power of two at or above kProxyMargin n (largest +
// range), wide below kWideProxyMaxPoints; 0 when that reaches kMaxProxy.
double proxyMagnitude(std::int32_t n, double largest, double range) {
    const auto points = static_cast<double>(n);
    double least = kProxyMargin * points * (largest + range);
    if (n < kWideProxyMaxPoints) {
        least *= points * points;
        if (least < kAbsorbingFactor * largest) least = kAbsorbingFactor * largest;
    }
    if (!(least < kMaxProxy)) return 0.0;
    if (least < 1.0) return 1.0;
    // The power of two at or above least: its exponent, one up unless
    // least is one already.
    std::uint64_t bits = 0;
    std::memcpy(&bits, &least, sizeof bits);
    const std::uint64_t exponentBits = bits & kExponentMask;
    bits = (bits & ~kExponentMask) == 0 ? exponentBits : exponentBits + kExponentStep;
    double power = 0.0;
    std::memcpy(&power, &bits, sizeof power);
    return power;
}

// Whether the proxies mirror the extremes exactly: one finite value for
// all of them, which absorbs every ordinary sample (H - w rounds to H),
// and a wide proxy, which does too. Then an extreme point's slopes are
// fl(-H / (q - l)) to ordinary points and signed zeros to the other
// extremes, its proxy's fl(-P / (q - l)) and the same zeros: the same
// pattern of signs and distances in the same order (distinct distances
// give distinct quotients). Their middle two are of one side (both beyond
// R), a zero and another (half the other, beyond R), two zeros, or
// opposite quotients at distances a and b: zero in both where a = b, else
// beyond R on the same side, since P / (2 n^2) > R. So both medians agree
// without being computed.
bool mirroredByProxies(const ExtremeProxies& proxies, std::int32_t n, double largest) {
    const double extreme = proxies.extremes[0];
    for (std::int32_t k = 1; k < proxies.count; ++k) {
        if (proxies.extremes[k] != extreme) return false;
    }
    return std::isfinite(extreme) && n < kWideProxyMaxPoints &&
           std::fabs(extreme) >= kAbsorbingFactor * largest;
}

}  // namespace

bool planExtremeProxies(const double* window, std::int32_t n, const WindowClass& windowClass,
                        double* slopes, ExtremeProxies* proxies) {
    if (windowClass.nanSample) return false;
    proxies->count = 0;
    // Bounds of the ordinary samples; at least one is ordinary once the
    // count passes the check below.
    double lowest = kExtremeMagnitude;
    double highest = -kExtremeMagnitude;
    for (std::int32_t p = 0; p < n; ++p) {
        const double value = window[p];
        if (isExtremeSample(value)) {
            if (proxies->count == kMaxProxiedExtremes) return false;
            proxies->positions[proxies->count] = p;
            proxies->extremes[proxies->count] = value;
            ++proxies->count;
            continue;
        }
        lowest = value < lowest ? value : lowest;
        highest = value > highest ? value : highest;
    }
    const std::int32_t count = proxies->count;
    if (count == 0 || count > endsBesideMiddle(n - 1) || count > endsBesideMiddle(n)) {
        return false;
    }
    const double largest =
        std::fabs(lowest) > std::fabs(highest) ? std::fabs(lowest) : std::fabs(highest);
    proxies->ordinaryRange = highest - lowest;
    proxies->proxy = proxyMagnitude(n, largest, proxies->ordinaryRange);
    if (proxies->proxy == 0.0) return false;
    proxies->mirrored = mirroredByProxies(*proxies, n, largest);
    if (proxies->mirrored) return true;
    for (std::int32_t k = 0; k < count; ++k) {
        const double median =
            pointMedianValue(window, n, proxies->positions[k], windowClass, slopes);
        if (std::isnan(median)) return false;
        proxies->medians[k] = median;
    }
    return true;
}

void placeProxies(double* window, const ExtremeProxies& proxies) {
    for (std::int32_t k = 0; k < proxies.count; ++k) {
        window[proxies.positions[k]] = std::copysign(proxies.proxy, proxies.extremes[k]);
    }
}

void restoreExtremes(double* window, const ExtremeProxies& proxies) {
    for (std::int32_t k = 0; k < proxies.count; ++k) {
        window[proxies.positions[k]] = proxies.extremes[k];
    }
}

bool proxyMediansAgree(const double* proxied, std::int32_t n, const ExtremeProxies& proxies,
                       double* slopes) {
    if (proxies.mirrored) return true;
    for (std::int32_t k = 0; k < proxies.count; ++k) {
        const double median =
            pointMedianValue(proxied, n, proxies.positions[k], kProxiedWindowClass, slopes);
        const double extremeMedian = proxies.medians[k];
        const bool sameValue = median == extremeMedian;
        const bool bothBeyond = std::fabs(extremeMedian) > proxies.ordinaryRange &&
                                beyondRange(median, proxies.ordinaryRange, extremeMedian);
        if (!sameValue && !bothBeyond) return false;
    }
    return true;
}

}  // namespace kelvara
