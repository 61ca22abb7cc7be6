// Every point's count of slopes below, and up to, a threshold against
// counting the slopes one by one, at thresholds that are slopes themselves
// (ties of the rounded slope), the doubles next to them and zero.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "estimation/timestamped/slope_counting.h"
#include "point_kinds.h"

namespace kelvara_test {
namespace {

std::vector<std::int32_t> countedOneByOne(const Points& points, double t, bool orEqual) {
    const std::size_t n = points.x.size();
    std::vector<std::int32_t> below(n, 0);
    for (std::size_t j = 0; j < n; ++j) {
        for (std::size_t l = 0; l < n; ++l) {
            const double run = points.x[j] - points.x[l];
            if (run == 0.0) continue;
            const double slope = (points.y[j] - points.y[l]) / run;
            if (slope < t || (orEqual && slope == t)) ++below[j];
        }
    }
    return below;
}

// Thresholds: a few slopes of the points, the doubles beside them, zero.
std::vector<double> thresholds(const Points& points, std::mt19937_64& rng) {
    std::vector<double> chosen = {0.0};
    const std::size_t n = points.x.size();
    for (int k = 0; k < 6; ++k) {
        const std::size_t j = rng() % n;
        const std::size_t l = rng() % n;
        const double run = points.x[j] - points.x[l];
        if (run == 0.0) continue;
        const double slope = (points.y[j] - points.y[l]) / run;
        chosen.push_back(slope);
        chosen.push_back(std::nextafter(slope, -INFINITY));
        chosen.push_back(std::nextafter(slope, INFINITY));
    }
    return chosen;
}

TEST(PointSlopeCounting, CountsEveryPointsSlopesBelowAndUpToAThreshold) {
    std::mt19937_64 rng(31);
    int counted = 0;
    for (const PointKind& kind : pointKinds()) {
        for (const std::size_t n : {std::size_t{2}, std::size_t{7}, std::size_t{60},
                                    std::size_t{333}}) {
            const Points points = kind.generate(rng, n);
            const auto size = static_cast<std::int32_t>(n);
            std::vector<double> memory(kelvara::slopeCounterBytes(size) / sizeof(double) + 1);
            kelvara::SlopeCounter* const counter =
                kelvara::makeSlopeCounter(points.x.data(), points.y.data(), size, memory.data());
            if (counter == nullptr) continue;
            ++counted;
            for (const double t : thresholds(points, rng)) {
                if (!kelvara::thresholdIsCountable(t)) continue;
                std::vector<std::int32_t> below(n, -1);
                kelvara::countSlopesBelow(counter, t, below.data());
                EXPECT_EQ(below, countedOneByOne(points, t, false))
                    << kind.name << ", n = " << n << ", t = " << t;
                if (!kelvara::upToIsCountable(t)) continue;
                kelvara::countSlopesUpTo(counter, t, below.data());
                EXPECT_EQ(below, countedOneByOne(points, t, true))
                    << "up to: " << kind.name << ", n = " << n << ", t = " << t;
            }
        }
    }
    EXPECT_GE(counted, 14);  // four kinds of exact differences, at every size but 2
}

}  // namespace
}  // namespace kelvara_test
