// The ordered-replace kernel of every kernel set against erasing and
// inserting in a plain vector: ties, zeros of both signs, the new value
// below, above, between and equal to the others and to the one it replaces,
// the rows of a ring taken in turn, and the infinities around the values
// left as they were.

#include "estimation/kernels/kernel_choice.h"
#include "estimation/order_statistics/ordered_replace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "kernel_sets.h"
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

// A ring of three rows, the changes starting at its last row and wrapping
// to its first; the row between is left alone.
TEST(OrderedReplace, EveryKernelSetKeepsTheOrder) {
    std::mt19937_64 rng(5);
    constexpr std::int32_t kRows = 3;
    for (const kelvara::KernelSet* set : kernelSetsUnderTest()) {
        for (std::int32_t count = 1; count <= 140; count += (count < 40 ? 1 : 13)) {
            const auto size = static_cast<std::size_t>(count);
            const std::int32_t stride = kelvara::orderedReplacePadded(count) + 2;
            for (int trial = 0; trial < 60; ++trial) {
                std::vector<double> layout(static_cast<std::size_t>(kRows * stride), kInf);
                std::vector<std::vector<double>> rows;
                for (std::int32_t r = 0; r < kRows; ++r) {
                    rows.push_back(tiedValues(rng, size));
                    layout[static_cast<std::size_t>(r * stride)] = -kInf;
                    std::copy(rows.back().begin(), rows.back().end(),
                              layout.begin() + r * stride + 1);
                }
                // Rows 2 and 0 change, in that order; row 1 keeps its values.
                double gone[2] = {};
                double added[2] = {};
                std::vector<std::vector<double>> expected = rows;
                for (int k = 0; k < 2; ++k) {
                    const std::vector<double>& values = rows[k == 0 ? 2 : 0];
                    const auto anyIndex = [&] { return static_cast<std::size_t>(rng() % size); };
                    gone[k] = values[anyIndex()];
                    const double candidates[] = {gone[k], values[anyIndex()], -20.0, 20.0,
                                                 -0.0, values[anyIndex()] + 0.005};
                    added[k] = candidates[static_cast<std::size_t>(trial + k) % 6];
                    expected[k == 0 ? 2 : 0] = replacedPlainly(values, gone[k], added[k]);
                }
                const kelvara::OrderedRows ring{layout.data() + 1, stride, kRows, count};
                set->replaceOrdered(ring, 2, gone, added, 2);
                for (std::int32_t r = 0; r < kRows; ++r) {
                    const auto row = static_cast<std::size_t>(r);
                    const double* values = layout.data() + r * stride + 1;
                    ASSERT_EQ(values[-1], -kInf) << set->name << ", count " << count;
                    for (std::size_t k = 0; k < size; ++k) {
                        // Equal, zeros of either sign included: which zero
                        // is taken out is not the contract's.
                        ASSERT_EQ(values[k], expected[row][k])
                            << set->name << ", count " << count << ", trial " << trial
                            << ", row " << r << ", place " << k;
                    }
                    for (std::int32_t k = count; k < stride - 1; ++k) {
                        ASSERT_EQ(values[k], kInf) << set->name << ", count " << count;
                    }
                }
            }
        }
    }
}

}  // namespace
