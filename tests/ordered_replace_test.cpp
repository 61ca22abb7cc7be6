// The ordered-replace kernel of every kernel set against erasing and
// inserting in a plain vector: ties, zeros of both signs, the new value
// below, above, between and equal to the others and to the one it replaces,
// and the infinities around the values left as they were.

#include "estimation/kernel_choice.h"
#include "estimation/ordered_replace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "test_support.h"

namespace {

using namespace kelvara_test;

// count values from a few levels (so that ties are common), zeros of both
// signs among them, in ascending order.
std::vector<double> tiedValues(std::mt19937_64& rng, std::size_t count) {
    const double levels[] = {-3.5, -1.0, -0.0, 0.0, 0.25, 2.0, 7.0};
    std::vector<double> values(count);
    for (double& v : values) {
        v = rng() % 3 == 0 ? levels[rng() % 7] : static_cast<double>(rng() % 2001) / 100.0 - 10.0;
    }
    std::sort(values.begin(), values.end());
    return values;
}

// The values as the contract leaves them: gone taken out (the first
// value equal to it), added put in order.
std::vector<double> replacedPlainly(std::vector<double> values, double gone, double added) {
    values.erase(std::find(values.begin(), values.end(), gone));
    values.insert(std::upper_bound(values.begin(), values.end(), added), added);
    return values;
}

TEST(OrderedReplace, EveryKernelSetKeepsTheOrder) {
    int setCount = 0;
    const kelvara::KernelSet* sets = kelvara::kernelSets(&setCount);
    std::mt19937_64 rng(5);
    for (int s = 0; s < setCount; ++s) {
        if (!sets[s].supported()) continue;
        for (std::int32_t count = 1; count <= 140; count += (count < 40 ? 1 : 13)) {
            for (int trial = 0; trial < 60; ++trial) {
                const auto size = static_cast<std::size_t>(count);
                const std::vector<double> values = tiedValues(rng, size);
                const double gone = values[rng() % size];
                const double candidates[] = {gone, values[rng() % size], -20.0, 20.0, -0.0,
                                             values[rng() % size] + 0.005};
                const double added = candidates[static_cast<std::size_t>(trial) % 6];
                const std::int32_t padded = kelvara::orderedReplacePadded(count);
                std::vector<double> layout(static_cast<std::size_t>(padded) + 2, kInf);
                layout[0] = -kInf;
                std::copy(values.begin(), values.end(), layout.begin() + 1);
                sets[s].replaceOrdered(layout.data() + 1, count, gone, added);
                const std::vector<double> expected = replacedPlainly(values, gone, added);
                ASSERT_EQ(layout[0], -kInf) << sets[s].name << ", count " << count;
                for (std::size_t k = 0; k < size; ++k) {
                    // Equal, zeros of either sign included: which zero is
                    // taken out is not the contract's.
                    ASSERT_EQ(layout[k + 1], expected[k])
                        << sets[s].name << ", count " << count << ", trial " << trial
                        << ", place " << k << ", gone " << gone << ", added " << added;
                }
                for (std::size_t k = size + 1; k < layout.size(); ++k) {
                    ASSERT_EQ(layout[k], kInf) << sets[s].name << ", count " << count;
                }
            }
        }
    }
}

}  // namespace
