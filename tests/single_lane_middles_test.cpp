#include "estimation/paths/single_lane_limits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "estimation/kernels/kernel_choice.h"
#include "kernel_sets.h"

namespace {

using namespace kelvara_test;

// Point j's float quotients, plainly: the rounded difference of the two
// floats, times the rounded reciprocal of the step, sorted.
std::vector<float> sortedQuotients(const std::vector<float>& values, std::size_t j) {
    std::vector<float> quotients;
    for (std::size_t l = 0; l < values.size(); ++l) {
        if (l == j) continue;
        const float difference = values[j] - values[l];
        const float step = static_cast<float>(static_cast<long>(l) - static_cast<long>(j));
        const float reciprocal = 1.0F / step;
        quotients.push_back(difference * reciprocal);
    }
    std::sort(quotients.begin(), quotients.end());
    return quotients;
}

// Samples as the single-precision kernels see them: shifted and rounded
// floats, with ties, zeros of both signs, subnormal floats and magnitudes
// near the largest the kernels take.
std::vector<float> floatWindow(std::mt19937_64& rng, std::size_t n, int shape) {
    std::vector<float> values(n);
    long cents = 0;
    for (std::size_t i = 0; i < n; ++i) {
        switch (shape) {
            case 0:  // a walk of prices, centred
                cents += static_cast<long>(rng() % 41) - 20;
                values[i] = static_cast<float>(static_cast<double>(cents) * 0.01);
                break;
            case 1:  // three levels: ties everywhere
                values[i] = static_cast<float>(rng() % 3) - 1.0F;
                break;
            case 2:  // signed zeros among small integers
                values[i] = rng() % 2 == 0 ? (rng() % 2 == 0 ? 0.0F : -0.0F)
                                           : static_cast<float>(rng() % 5);
                break;
            case 3:  // subnormal floats
                values[i] = std::ldexp(static_cast<float>(rng() % 9) - 4.0F, -146);
                break;
            default:  // near 2^100
                values[i] = std::ldexp(static_cast<float>(rng() % 2001) - 1000.0F, 90);
                break;
        }
    }
    return values;
}

// Every kernel set, every size it takes: each point's two outputs are the
// values at the middle ranks of its sorted quotients (a zero's sign is not
// fixed, so values are compared, not bits).
TEST(SingleLaneMiddles, EveryKernelSetGivesTheMiddlesOfTheSortedQuotients) {
    std::mt19937_64 rng(29);
    for (const kelvara::KernelSet* set : kernelSetsUnderTest()) {
        for (std::size_t n = kelvara::kSingleLaneMinPoints;
             n <= static_cast<std::size_t>(set->singleLaneMaxPoints); ++n) {
            for (int shape = 0; shape < 5; ++shape) {
                const std::vector<float> values = floatWindow(rng, n, shape);
                std::vector<float> lower(n, std::nanf(""));
                std::vector<float> upper(n, std::nanf(""));
                // In two calls, as the path makes them: the points from
                // the split on come second.
                const auto count = static_cast<std::int32_t>(n);
                const auto split = static_cast<std::int32_t>(1 + rng() % (n - 1));
                set->singleLaneMiddles(values.data(), count, 0, split, lower.data(),
                                       upper.data());
                set->singleLaneMiddles(values.data(), count, split, count, lower.data(),
                                       upper.data());
                for (std::size_t j = 0; j < n; ++j) {
                    const std::vector<float> quotients = sortedQuotients(values, j);
                    const std::size_t lowerRank = (quotients.size() - 1) / 2;
                    const std::size_t upperRank = quotients.size() / 2;
                    ASSERT_EQ(lower[j], quotients[lowerRank])
                        << set->name << ", n = " << n << ", shape " << shape << ", point " << j;
                    ASSERT_EQ(upper[j], quotients[upperRank])
                        << set->name << ", n = " << n << ", shape " << shape << ", point " << j;
                }
            }
        }
    }
}

}  // namespace
