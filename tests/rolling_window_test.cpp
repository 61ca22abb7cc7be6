// The series' incremental state in process, window for window against the
// same window computed from scratch. The program runs once per kernel set
// (kernel_set_switch.cpp), so that the kernels the state calls (ordered
// replace, 64-value sort, inside slopes) run end to end in every set, not
// only in the one this machine would choose.

#include "rolling_window.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "exact_window.h"
#include "test_support.h"
#include "window_kinds.h"

namespace kelvara_test {
namespace {

// Whole orders with the entering point sorted in its row (64) and apart
// from it (100), bands (129 to 511) and wide bands (520).
struct SizeCase {
    std::int32_t n;
    std::int32_t windows;
};
constexpr SizeCase kSizeCases[] = {{40, 200}, {64, 300}, {100, 200}, {129, 200},
                                   {256, 200}, {520, 60}};

TEST(RollingWindow, EveryWindowAsFromScratch) {
    std::mt19937_64 rng(20261222);
    for (const WindowKind& kind : hostWindowKinds()) {
        for (const SizeCase& size : kSizeCases) {
            const auto n = static_cast<std::size_t>(size.n);
            const std::vector<double> series =
                kind.generate(rng, n + static_cast<std::size_t>(size.windows) - 1);
            std::vector<double> scratch(3 * n);
            const kelvara::ExactWindowScratch exact{scratch.data(), scratch.data() + n,
                                                    scratch.data() + 2 * n};
            kelvara::RollingWindow state(size.n, true);
            ASSERT_TRUE(state.ready());
            for (std::int32_t w = 0; w < size.windows; ++w) {
                const double* const first = series.data() + w;
                const double expected = kelvara::exactWindowSlope(first, size.n, exact);
                const double actual = w == 0 ? state.start(first) : state.advance(first);
                ASSERT_TRUE(sameSlope(actual, expected))
                    << kind.name << ", n = " << size.n << ", window " << w << ": "
                    << describe(actual) << " against " << describe(expected);
            }
        }
    }
}

}  // namespace
}  // namespace kelvara_test
