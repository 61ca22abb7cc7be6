#ifndef KELVARA_TESTS_WINDOW_KINDS_H
#define KELVARA_TESTS_WINDOW_KINDS_H

// Kinds of windows that host data takes, for the differential tests and
// the benchmark: each generator makes one window of n points from rng.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace kelvara_test {

using WindowGenerator = std::vector<double> (*)(std::mt19937_64& rng, std::size_t n);

struct WindowKind {
    const char* name;
    WindowGenerator generate;
};

namespace window_kinds {

inline std::size_t randomIndex(std::mt19937_64& rng, std::size_t n) {
    return static_cast<std::size_t>(rng() % n);
}

// Prices in cents from startCents, each step up to maxStepCents either way.
inline std::vector<double> centsWalkFrom(std::mt19937_64& rng, std::size_t n,
                                         long startCents, long maxStepCents) {
    std::vector<double> window(n);
    long cents = startCents;
    const auto steps = static_cast<std::uint64_t>(2 * maxStepCents + 1);
    for (auto& v : window) {
        cents += static_cast<long>(rng() % steps) - maxStepCents;
        v = static_cast<double>(cents) / 100.0;
    }
    return window;
}

// Prices rounded to cents near 1000, steps of up to 20 cents either way.
inline std::vector<double> centsWalk(std::mt19937_64& rng, std::size_t n) {
    const long start = 100000 + static_cast<long>(rng() % 1000);
    return centsWalkFrom(rng, n, start, 20);
}

inline std::vector<double> constant(std::mt19937_64& rng, std::size_t n) {
    return std::vector<double>(n, static_cast<double>(rng() % 10000) / 4.0);
}

inline std::vector<double> twoLevels(std::mt19937_64& rng, std::size_t n) {
    std::vector<double> window(n);
    for (auto& v : window) v = static_cast<double>(rng() % 2);
    return window;
}

// A missing value somewhere in a walk.
inline std::vector<double> walkWithNaN(std::mt19937_64& rng, std::size_t n) {
    auto window = centsWalk(rng, n);
    window[randomIndex(rng, n)] = std::numeric_limits<double>::quiet_NaN();
    return window;
}

inline std::vector<double> walkWithInfinity(std::mt19937_64& rng, std::size_t n) {
    auto window = centsWalk(rng, n);
    const double infinity = std::numeric_limits<double>::infinity();
    window[randomIndex(rng, n)] = rng() % 2 == 0 ? infinity : -infinity;
    return window;
}

// Steps of a quarter, four in five samples unchanged.
inline std::vector<double> flatStretches(std::mt19937_64& rng, std::size_t n) {
    std::vector<double> window(n);
    double level = 250.0 + static_cast<double>(rng() % 100);
    for (auto& v : window) {
        const auto draw = rng() % 10;
        if (draw == 0) level += 0.25;
        if (draw == 1) level -= 0.25;
        v = level;
    }
    return window;
}

inline std::vector<double> lineWithGaussianNoise(std::mt19937_64& rng, std::size_t n) {
    std::normal_distribution<double> noise(0.0, 3.0);
    const double slope = std::uniform_real_distribution<double>(-2.0, 2.0)(rng);
    std::vector<double> window(n);
    for (std::size_t p = 0; p < n; ++p) {
        window[p] = 100.0 - slope * static_cast<double>(p) + noise(rng);
    }
    return window;
}

inline std::vector<double> lineWithUniformNoise(std::mt19937_64& rng, std::size_t n) {
    std::uniform_real_distribution<double> noise(-5.0, 5.0);
    const double slope = std::uniform_real_distribution<double>(-2.0, 2.0)(rng);
    std::vector<double> window(n);
    for (std::size_t p = 0; p < n; ++p) {
        window[p] = 100.0 - slope * static_cast<double>(p) + noise(rng);
    }
    return window;
}

// Values +-2^(e * |l - m|) around the middle m = n / 2, e close to 1022 / m:
// magnitudes from 1 to nearly the largest double, signs at random. Hostile
// to median-of-three pivots, and huge enough for the wide-range slopes.
inline std::vector<double> exponentialOrganPipe(std::mt19937_64& rng, std::size_t n) {
    const auto middle = static_cast<double>(n / 2);
    const double rate =
        1022.0 / std::max(middle, 1.0) * std::uniform_real_distribution<double>(0.9, 1.0)(rng);
    std::vector<double> window(n);
    for (std::size_t l = 0; l < n; ++l) {
        const double magnitude =
            std::exp2(std::floor(rate * std::fabs(static_cast<double>(l) - middle)));
        window[l] = rng() % 2 == 0 ? magnitude : -magnitude;
    }
    return window;
}

// Daily returns around zero: Gaussian, a percent or so either way. Their
// differences round.
inline std::vector<double> returnsAroundZero(std::mt19937_64& rng, std::size_t n) {
    std::normal_distribution<double> daily(0.0, 0.01);
    std::vector<double> window(n);
    for (auto& v : window) v = daily(rng);
    return window;
}

// A cents walk from 5.00 with steps of up to a dollar: it crosses binades,
// so many differences round.
inline std::vector<double> binadeCrossingWalk(std::mt19937_64& rng, std::size_t n) {
    return centsWalkFrom(rng, n, 500 + static_cast<long>(rng() % 100), 100);
}

// Prices from three levels a few cents apart: ties everywhere, and most
// point medians are zeros.
inline std::vector<double> threePriceLevels(std::mt19937_64& rng, std::size_t n) {
    const double levels[] = {100.25, 100.26, 100.28};
    std::vector<double> window(n);
    for (auto& v : window) v = levels[randomIndex(rng, 3)];
    return window;
}

// A cents walk whose price moves on one bar in four.
inline std::vector<double> flatCents(std::mt19937_64& rng, std::size_t n) {
    std::vector<double> window(n);
    long cents = 100000 + static_cast<long>(rng() % 1000);
    for (auto& v : window) {
        if (rng() % 4 == 0) cents += static_cast<long>(rng() % 11) - 5;
        v = static_cast<double>(cents) / 100.0;
    }
    return window;
}

// A line with noise whose samples span many binades of either sign.
inline std::vector<double> mixedMagnitudes(std::mt19937_64& rng, std::size_t n) {
    std::vector<double> window(n);
    for (std::size_t p = 0; p < n; ++p) {
        const double scale = std::ldexp(1.0, static_cast<int>(rng() % 40) - 20);
        window[p] = 0.3 * static_cast<double>(p) +
                    scale * std::uniform_real_distribution<double>(-1.0, 1.0)(rng);
    }
    return window;
}

}  // namespace window_kinds

inline const std::vector<WindowKind>& hostWindowKinds() {
    static const std::vector<WindowKind> kinds = {
        {"walk", window_kinds::centsWalk},
        {"constant", window_kinds::constant},
        {"two levels", window_kinds::twoLevels},
        {"walk + NaN", window_kinds::walkWithNaN},
        {"walk + inf", window_kinds::walkWithInfinity},
        {"flat", window_kinds::flatStretches},
        {"line + gauss", window_kinds::lineWithGaussianNoise},
        {"line + uniform", window_kinds::lineWithUniformNoise},
        {"organ pipe", window_kinds::exponentialOrganPipe},
        {"returns", window_kinds::returnsAroundZero},
        {"binade walk", window_kinds::binadeCrossingWalk},
        {"three levels", window_kinds::threePriceLevels},
        {"flat cents", window_kinds::flatCents},
        {"mixed magnitudes", window_kinds::mixedMagnitudes},
    };
    return kinds;
}

}  // namespace kelvara_test

#endif
