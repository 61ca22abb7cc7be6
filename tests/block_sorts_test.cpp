// The 64- and 32-value sort kernels of every kernel set against std::sort:
// ties, zeros of both signs, infinities (the padding their callers use),
// values already in order and in reverse; every value's bits kept.

#include "estimation/order_statistics/block_sorts.h"
#include "estimation/kernels/kernel_choice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <vector>

#include "kernel_sets.h"
#include "test_support.h"

namespace {

using namespace kelvara_test;

TEST(SixtyFourSort, EveryKernelSetSortsAsStdSort) {
    const struct {
        std::int32_t values;
        void (kelvara::KernelSet::*kernel)(double* values) const;
    } sorts[] = {{kelvara::kSortKernelValues, &kelvara::KernelSet::sortSixtyFour},
                 {kelvara::kShortSortKernelValues, &kelvara::KernelSet::sortThirtyTwo}};
    for (const auto& sort : sorts) {
        const auto size = static_cast<std::size_t>(sort.values);
        for (const kelvara::KernelSet* set : kernelSetsUnderTest()) {
            std::mt19937_64 rng(11);
            for (int trial = 0; trial < 3000; ++trial) {
                std::vector<double> values(size);
                const std::uint64_t levels = trial % 5 == 0 ? 3 : 1000;
                for (double& v : values) {
                    v = static_cast<double>(rng() % levels) - 1.5;
                    if (rng() % 17 == 0) v = rng() % 2 == 0 ? 0.0 : -0.0;
                    if (rng() % 23 == 0) v = rng() % 2 == 0 ? kInf : -kInf;
                }
                if (trial % 7 == 1) std::sort(values.begin(), values.end());
                if (trial % 7 == 2) std::sort(values.begin(), values.end(), std::greater<double>());
                std::vector<double> expected = values;
                std::sort(expected.begin(), expected.end());
                const std::vector<std::uint64_t> inputBits = sortedBits(values);
                (set->*sort.kernel)(values.data());
                // Every value kept with its bits: a compare-exchange of +0.0
                // and -0.0 must not leave two of one sign.
                ASSERT_EQ(sortedBits(values), inputBits) << set->name << ", " << size
                                                         << " values, trial " << trial;
                for (std::size_t k = 0; k < size; ++k) {
                    // Equal, zeros of either sign included.
                    ASSERT_EQ(values[k], expected[k]) << set->name << ", " << size
                                                      << " values, trial " << trial
                                                      << ", place " << k;
                }
            }
        }
    }
}

}  // namespace
