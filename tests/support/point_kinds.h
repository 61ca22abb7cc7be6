#ifndef KELVARA_TESTS_POINT_KINDS_H
#define KELVARA_TESTS_POINT_KINDS_H

// Kinds of point sets (x, y) that timestamped data takes, for the tests
// and the benchmark of the Siegel line at any x: each generator makes n
// points from rng.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace kelvara_test {

struct Points {
    std::vector<double> x;
    std::vector<double> y;
};

using PointGenerator = Points (*)(std::mt19937_64& rng, std::size_t n);

struct PointKind {
    const char* name;
    PointGenerator generate;
};

namespace point_kinds {

inline double uniform(std::mt19937_64& rng, double low, double high) {
    return std::uniform_real_distribution<double>(low, high)(rng);
}

// Prices in cents near 1000, steps of up to 20 cents either way.
inline std::vector<double> cents(std::mt19937_64& rng, std::size_t n) {
    std::vector<double> values(n);
    long total = 100000 + static_cast<long>(rng() % 1000);
    for (auto& v : values) {
        total += static_cast<long>(rng() % 41) - 20;
        v = static_cast<double>(total) / 100.0;
    }
    return values;
}

// Seconds since 1970 near 1.7e9 with fractions, rising.
inline std::vector<double> timestamps(std::mt19937_64& rng, std::size_t n) {
    std::vector<double> values(n);
    double t = 1.7e9 + uniform(rng, 0.0, 1e6);
    for (auto& v : values) {
        t += uniform(rng, 0.001, 90.0);
        v = t;
    }
    return values;
}

inline std::vector<double> rowIndex(std::size_t n) {
    std::vector<double> values(n);
    for (std::size_t i = 0; i < n; ++i) values[i] = static_cast<double>(i);
    return values;
}

inline Points centsAtTimestamps(std::mt19937_64& rng, std::size_t n) {
    return {timestamps(rng, n), cents(rng, n)};
}

inline Points gaussAtUnsortedTimestamps(std::mt19937_64& rng, std::size_t n) {
    Points points{timestamps(rng, n), std::vector<double>(n)};
    std::shuffle(points.x.begin(), points.x.end(), rng);
    std::normal_distribution<double> gauss;
    for (auto& v : points.y) v = gauss(rng);
    return points;
}

// Whole seconds, several rows a second.
inline Points tiesInX(std::mt19937_64& rng, std::size_t n) {
    Points points{std::vector<double>(n), cents(rng, n)};
    const auto seconds = std::max<std::uint64_t>(2, n / 3);
    for (auto& v : points.x) v = 1.7e9 + static_cast<double>(rng() % seconds);
    std::sort(points.x.begin(), points.x.end());
    return points;
}

// One x shared by all but one point.
inline Points oneOtherX(std::mt19937_64& rng, std::size_t n) {
    Points points{std::vector<double>(n, 1.7e9 + 0.25), cents(rng, n)};
    points.x[rng() % n] += 30.5;
    return points;
}

inline Points allEqualX(std::mt19937_64& rng, std::size_t n) {
    return {std::vector<double>(n, 1.7e9 + 0.5), cents(rng, n)};
}

inline Points centsAtRowIndex(std::mt19937_64& rng, std::size_t n) {
    return {rowIndex(n), cents(rng, n)};
}

// A line of slope 0.75 over x in [-50, 50), every fifth point thrown far off.
inline Points lineWithOutliers(std::mt19937_64& rng, std::size_t n) {
    Points points{std::vector<double>(n), std::vector<double>(n)};
    for (std::size_t i = 0; i < n; ++i) {
        points.x[i] = uniform(rng, -50.0, 50.0);
        points.y[i] = i % 5 == 4 ? 1e6 : 0.75 * points.x[i] + 3.0;
    }
    return points;
}

// Magnitudes from 1e-6 to 1e6 in both coordinates, either sign.
inline Points wideMagnitudes(std::mt19937_64& rng, std::size_t n) {
    Points points{std::vector<double>(n), std::vector<double>(n)};
    for (std::size_t i = 0; i < n; ++i) {
        points.x[i] = (rng() % 2 != 0 ? 1.0 : -1.0) * std::pow(10.0, uniform(rng, -6.0, 6.0));
        points.y[i] = (rng() % 2 != 0 ? 1.0 : -1.0) * std::pow(10.0, uniform(rng, -6.0, 6.0));
    }
    return points;
}

}  // namespace point_kinds

inline const std::vector<PointKind>& pointKinds() {
    static const std::vector<PointKind> kinds = {
        {"cents at timestamps", point_kinds::centsAtTimestamps},
        {"gauss at unsorted timestamps", point_kinds::gaussAtUnsortedTimestamps},
        {"ties in x", point_kinds::tiesInX},
        {"one other x", point_kinds::oneOtherX},
        {"all-equal x", point_kinds::allEqualX},
        {"cents at row index", point_kinds::centsAtRowIndex},
        {"line with outliers", point_kinds::lineWithOutliers},
        {"wide magnitudes", point_kinds::wideMagnitudes},
    };
    return kinds;
}

}  // namespace kelvara_test

#endif
