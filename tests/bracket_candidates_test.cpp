#include "estimation/paths/bracket_candidates.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "reference/reference_repeated_median.h"
#include "test_support.h"
#include "window_kinds.h"

namespace {

using namespace kelvara_test;

// Point j's slopes, plainly, sorted: the rounded difference, then the
// rounded quotient by the step, index 0 being the newest sample.
std::vector<double> sortedSlopes(const std::vector<double>& window, std::size_t j) {
    std::vector<double> slopes;
    for (std::size_t l = 0; l < window.size(); ++l) {
        if (l == j) continue;
        const double difference = window[l] - window[j];
        slopes.push_back(difference / (static_cast<double>(j) - static_cast<double>(l)));
    }
    std::sort(slopes.begin(), slopes.end());
    return slopes;
}

double medianOf(const std::vector<double>& sorted) {
    const std::size_t lower = (sorted.size() - 1) / 2;
    return (sorted[lower] + sorted[sorted.size() - 1 - lower]) * 0.5;
}

// A narrow bracket around the middle point medians, which the final median
// is, or lies between.
kelvara::Bracket bracketOfMiddleMedians(const std::vector<double>& window) {
    std::vector<double> medians;
    for (std::size_t j = 0; j < window.size(); ++j) {
        medians.push_back(medianOf(sortedSlopes(window, j)));
    }
    std::sort(medians.begin(), medians.end());
    const std::size_t lower = (medians.size() - 1) / 2;
    const double low = medians[lower];
    const double high = medians[medians.size() - 1 - lower];
    const double reach = (std::fabs(low) + std::fabs(high)) * 0x1p-20;
    return {low - reach, high + reach};
}

// What the range given for point j holds of its two middle slopes.
enum class RangeKind { BothMiddles, LowerMiddleOnly, UpperMiddleOnly, NeitherMiddle };

kelvara::Bracket rangeOf(const std::vector<double>& slopes, RangeKind kind) {
    const std::size_t lower = (slopes.size() - 1) / 2;
    const std::size_t upper = slopes.size() - 1 - lower;
    const double below = slopes[lower];
    const double above = slopes[upper];
    const double gap = std::fabs(above) + std::fabs(below) + 1.0;
    switch (kind) {
        case RangeKind::BothMiddles:
            return {below, above};
        case RangeKind::LowerMiddleOnly:
            return {below, std::nextafter(above, below)};
        case RangeKind::UpperMiddleOnly:
            return {std::nextafter(below, above), above};
        case RangeKind::NeitherMiddle:
            break;
    }
    return {above + gap, above + 2.0 * gap};
}

// Every point left open, in reverse order, each with a range of the given
// kind: whatever the ranges hold, the final median comes out exact, as the
// counts of the point's slopes in its range show whether the range serves.
TEST(OpenPoints, MedianIsExactWhateverTheMiddleRangesHold) {
    std::mt19937_64 rng(41);
    const RangeKind kinds[] = {RangeKind::BothMiddles, RangeKind::LowerMiddleOnly,
                               RangeKind::UpperMiddleOnly, RangeKind::NeitherMiddle};
    for (const std::size_t n : {std::size_t{48}, std::size_t{65}, std::size_t{97},
                                std::size_t{150}}) {
        for (int trial = 0; trial < 4; ++trial) {
            const std::vector<double> window = trial % 2 == 0
                                                   ? window_kinds::centsWalk(rng, n)
                                                   : window_kinds::lineWithGaussianNoise(rng, n);
            std::vector<double> referenceSlopes(n);
            std::vector<double> referenceMedians(n);
            const double expected = kelvara_reference::repeatedMedianSlope(
                window.data(), static_cast<std::int32_t>(n), referenceSlopes.data(),
                referenceMedians.data());
            if (expected == 0.0) continue;  // zero final medians are given up on
            const kelvara::Bracket bracket = bracketOfMiddleMedians(window);
            const auto count = static_cast<std::int32_t>(n);
            const kelvara::SingleWindow single = kelvara::singleWindowOf(window.data(), count);
            ASSERT_TRUE(single.fits);
            const kelvara::CandidateSlopes candidates =
                kelvara::candidateSlopesFor(single, bracket);
            for (const RangeKind kind : kinds) {
                std::vector<double> pointMedians(n);
                std::vector<kelvara::Bracket> ranges(n);
                for (std::size_t c = 0; c < n; ++c) {
                    const std::size_t j = n - 1 - c;
                    pointMedians[c] = static_cast<double>(j);
                    ranges[c] = rangeOf(sortedSlopes(window, j), kind);
                }
                std::vector<double> slopes(n);
                double result = 0.0;
                const kelvara::Pass pass = kelvara::medianOfOpenPoints(
                    window.data(), count, bracket, candidates, {count, 0, 0},
                    {ranges.data(), count}, slopes.data(), pointMedians.data(), &result);
                const std::string where = "n " + std::to_string(n) + ", trial " +
                                          std::to_string(trial) + ", range kind " +
                                          std::to_string(static_cast<int>(kind));
                ASSERT_EQ(pass.outcome, kelvara::Outcome::Found) << where;
                EXPECT_TRUE(sameResult(result, expected))
                    << where << ": " << describe(result) << " vs " << describe(expected);
            }
        }
    }
}

}  // namespace
