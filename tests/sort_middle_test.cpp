#include "estimation/order_statistics/sort_middle.h"

#include <gtest/gtest.h>

#include <random>

#include "estimation/order_statistics/sort.h"
#include "test_support.h"

namespace {

using namespace kelvara_test;

std::vector<double> fullySorted(std::vector<double> values) {
    kelvara::sortAscending(values.data(), static_cast<std::int32_t>(values.size()));
    return values;
}

void expectMiddleAsSorted(const std::vector<double>& input, std::int32_t lower,
                          std::int32_t upper) {
    const auto sorted = fullySorted(input);
    auto values = input;
    kelvara::sortMiddle(values.data(), static_cast<std::int32_t>(values.size()), lower,
                        upper);
    for (std::int32_t at : {lower, upper}) {
        const auto i = static_cast<std::size_t>(at);
        ASSERT_EQ(bitsOf(values[i]), bitsOf(sorted[i]))
            << "n = " << input.size() << ", index " << at << ": got "
            << describe(values[i]) << ", the sort gives " << describe(sorted[i]);
    }
    ASSERT_EQ(sortedBits(values), sortedBits(input)) << "values lost";
}

// Values from a small pool, so ties, both zeros and NaN are frequent.
std::vector<double> pooled(std::mt19937_64& rng, std::size_t n, bool withNaN) {
    const double pool[] = {-2.5, -1, -0.0, 0.0, 0.0, 1, 3, kInf, -kInf, kNaN};
    const std::size_t poolSize = withNaN ? std::size(pool) : std::size(pool) - 1;
    std::vector<double> values(n);
    for (auto& v : values) v = pool[rng() % poolSize];
    return values;
}

TEST(SortMiddle, LeavesWhatTheSortLeavesAtTheMiddle) {
    std::mt19937_64 rng(5);
    for (std::size_t n = 1; n <= 300; ++n) {
        for (bool withNaN : {false, true}) {
            const auto values = pooled(rng, n, withNaN);
            const auto count = static_cast<std::int32_t>(n);
            const std::int32_t lower = (count - 1) / 2;
            expectMiddleAsSorted(values, lower, count % 2 == 0 ? lower + 1 : lower);
        }
    }
}

TEST(SortMiddle, LeavesWhatTheSortLeavesAtAnyTwoIndices) {
    std::mt19937_64 rng(6);
    for (std::size_t n : {8u, 9u, 17u, 64u, 1000u, 4097u}) {
        for (int trial = 0; trial < 20; ++trial) {
            const auto values = pooled(rng, n, trial % 2 == 1);
            auto a = static_cast<std::int32_t>(rng() % n);
            auto b = static_cast<std::int32_t>(rng() % n);
            if (b < a) std::swap(a, b);
            expectMiddleAsSorted(values, a, b);
        }
    }
}

TEST(SortMiddle, FollowsTheSortOnItsStatedExamples) {
    // The sort turns the first into [1, 4, 5, 6, NaN, 2, 7, 8, 9] and the
    // second into [-1, -1, 0.0, -0.0, 0.0, -0.0, 1, 1].
    expectMiddleAsSorted({1, 9, 8, 7, kNaN, 6, 5, 4, 2}, 4, 4);
    expectMiddleAsSorted({-0.0, -0.0, 1, -1, 0.0, 0.0, -1, 1}, 3, 4);
}

// Zeros compare equal whatever their signs, so random sign patterns show
// where each middle zero came from.
TEST(MiddleOriginsOfEqualValues, NameWhereTheSortTakesTheMiddleFrom) {
    std::mt19937_64 rng(7);
    for (std::int32_t count = 1; count <= 300; ++count) {
        const std::int32_t lower = (count - 1) / 2;
        const std::int32_t upper = count % 2 == 0 ? lower + 1 : lower;
        std::vector<double> scratch(static_cast<std::size_t>(count));
        const kelvara::MiddleOrigins origins =
            kelvara::middleOriginsOfEqualValues(count, lower, upper, scratch.data());
        ASSERT_GE(origins.lower, 0);
        ASSERT_LT(origins.upper, count);
        for (int pattern = 0; pattern < 8; ++pattern) {
            std::vector<double> zeros(static_cast<std::size_t>(count));
            for (auto& z : zeros) z = rng() % 2 == 0 ? 0.0 : -0.0;
            const auto sorted = fullySorted(zeros);
            ASSERT_EQ(bitsOf(sorted[static_cast<std::size_t>(lower)]),
                      bitsOf(zeros[static_cast<std::size_t>(origins.lower)]))
                << "count " << count;
            ASSERT_EQ(bitsOf(sorted[static_cast<std::size_t>(upper)]),
                      bitsOf(zeros[static_cast<std::size_t>(origins.upper)]))
                << "count " << count;
        }
    }
}

}  // namespace

namespace {

// Which zero of values the sort takes to index at, found by marking one zero
// at a time as the only -0.0 and sorting fully; -1 when no zero ends there.
std::int32_t zeroTakenTo(const std::vector<double>& values, std::size_t at) {
    for (std::size_t z = 0; z < values.size(); ++z) {
        if (values[z] != 0.0) continue;
        auto marked = values;
        for (auto& v : marked) v = v == 0.0 ? 0.0 : v;
        marked[z] = -0.0;
        const double landed = fullySorted(marked)[at];
        if (landed == 0.0 && std::signbit(landed)) return static_cast<std::int32_t>(z);
    }
    return -1;
}

void expectEntry(const kelvara::MiddleEntry& entry, const std::vector<double>& input,
                 std::size_t at) {
    const double sorted = fullySorted(input)[at];
    ASSERT_EQ(entry.zeroOrigin, zeroTakenTo(input, at)) << "n = " << input.size() << ", index " << at;
    if (std::isnan(sorted)) {
        ASSERT_TRUE(std::isnan(entry.value));
    } else {
        ASSERT_EQ(entry.value, sorted) << "n = " << input.size() << ", index " << at;
    }
}

// The zero the sort takes to each middle index is known by where it
// started, whatever the zeros' signs, NaN among the values or not.
TEST(MiddleEntriesOfValues, NameTheZeroThatTheSortTakesToTheMiddle) {
    std::mt19937_64 rng(11);
    for (int trial = 0; trial < 3000; ++trial) {
        const auto n = static_cast<std::size_t>(1 + rng() % 70);
        const auto input = pooled(rng, n, trial % 4 == 0);
        const auto lower = static_cast<std::int32_t>((n - 1) / 2);
        const auto upper = static_cast<std::int32_t>(n / 2);
        auto values = input;
        const kelvara::MiddleEntries entries = kelvara::middleEntriesOfValues(
            values.data(), static_cast<std::int32_t>(n), lower, upper);
        expectEntry(entries.lower, input, static_cast<std::size_t>(lower));
        expectEntry(entries.upper, input, static_cast<std::size_t>(upper));
    }
}

}  // namespace
