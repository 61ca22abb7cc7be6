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

// Exact counts, or bounds where differences are rounded.
enum Bound { exact, atMost, atLeast };

void expectCounts(const std::vector<std::int32_t>& counted,
                  const std::vector<std::int32_t>& oneByOne, Bound bound) {
    for (std::size_t j = 0; j < counted.size(); ++j) {
        const bool holds = bound == exact    ? counted[j] == oneByOne[j]
                           : bound == atMost ? counted[j] <= oneByOne[j]
                                             : counted[j] >= oneByOne[j];
        ASSERT_TRUE(holds) << "point " << j << ": " << counted[j] << " counted, "
                           << oneByOne[j] << " one by one, bound " << bound;
    }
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
            counted += kelvara::countsAreExact(counter) ? 1 : 0;
            for (const double t : thresholds(points, rng)) {
                if (!kelvara::thresholdIsCountable(t)) continue;
                std::vector<std::int32_t> below(n, -1);
                kelvara::countSlopesBelow(counter, t, below.data());
                expectCounts(below, countedOneByOne(points, t, false),
                             kelvara::countsAreExact(counter) ? exact : atMost);
                if (!kelvara::upToIsCountable(t)) continue;
                kelvara::countSlopesUpTo(counter, t, below.data());
                expectCounts(below, countedOneByOne(points, t, true),
                             kelvara::countsAreExact(counter) ? exact : atLeast);
            }
        }
    }
    EXPECT_GE(counted, 14);  // four kinds of exact differences, at every size but 2
}

// Rounded differences: a bound leaves out only quotients next to the
// threshold, so at thresholds near no slope both bounds are the counts.
TEST(PointSlopeCounting, BoundsAreExactAwayFromEverySlope) {
    std::mt19937_64 rng(32);
    const Points points = point_kinds::gaussAtUnsortedTimestamps(rng, 300);
    std::vector<double> memory(kelvara::slopeCounterBytes(300) / sizeof(double) + 1);
    kelvara::SlopeCounter* const counter =
        kelvara::makeSlopeCounter(points.x.data(), points.y.data(), 300, memory.data());
    ASSERT_NE(counter, nullptr);
    ASSERT_FALSE(kelvara::countsAreExact(counter));
    for (const double t : {-0.01, 0.0, 0.003}) {
        std::vector<std::int32_t> counted(300, -1);
        kelvara::countSlopesBelow(counter, t, counted.data());
        EXPECT_EQ(counted, countedOneByOne(points, t, false)) << t;
        kelvara::countSlopesUpTo(counter, t, counted.data());
        EXPECT_EQ(counted, countedOneByOne(points, t, true)) << t;
    }
}

}  // namespace
}  // namespace kelvara_test
