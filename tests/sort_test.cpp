#include "estimation/order_statistics/sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "test_support.h"

namespace {

using kelvara::sortAscending;
using namespace kelvara_test;

std::vector<double> sorted(std::vector<double> values) {
    sortAscending(values.data(), static_cast<std::int32_t>(values.size()));
    return values;
}

struct ExactOrderCase {
    const char* name;
    std::vector<double> input;
    std::vector<double> expected;
};

// Where zeros and NaN land is part of the library's results, so these are
// compared bit for bit.
TEST(SortAscending, PlacesZerosAndNaNExactly) {
    const ExactOrderCase cases[] = {
        {"NaN first, two elements", {kNaN, 1}, {1, kNaN}},
        {"NaN last, two elements", {1, kNaN}, {kNaN, 1}},
        {"+0 before -0 stays", {0.0, -0.0}, {0.0, -0.0}},
        {"-0 before +0 stays", {-0.0, 0.0}, {-0.0, 0.0}},
        {"partition leaving an element between the parts",
         {-0.0, -0.0, 1, -1, 0.0, 0.0, -1, 1},
         {-1, -1, 0.0, -0.0, 0.0, -0.0, 1, 1}},
        {"NaN pivot separates nothing",
         {1, 9, 8, 7, kNaN, 6, 5, 4, 2},
         {1, 4, 5, 6, kNaN, 2, 7, 8, 9}},
        {"insertion moves NaN to the front, later values move past it",
         {3, 2, kNaN, 1}, {1, kNaN, 2, 3}},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(sameBits(sorted(c.input), c.expected))
            << c.name << ": got " << describe(sorted(c.input)) << ", expected "
            << describe(c.expected);
    }
}

TEST(SortAscending, EmptyAndSingleElementAreUntouched) {
    double guard[2] = {7.0, kNaN};
    sortAscending(guard, 0);
    sortAscending(nullptr, 0);
    sortAscending(guard + 1, 1);
    EXPECT_EQ(guard[0], 7.0);
    EXPECT_TRUE(std::isnan(guard[1]));
}

std::vector<double> randomValues(std::mt19937_64& rng, std::size_t n,
                                 int distinct) {
    std::uniform_int_distribution<int> pick(-distinct, distinct);
    std::vector<double> values(n);
    for (auto& v : values) {
        const int k = pick(rng);
        v = k == 0 ? (rng() % 2 ? 0.0 : -0.0) : k * 0.25;
    }
    return values;
}

void expectAscendingPermutation(const std::vector<double>& input,
                                const char* shape) {
    const auto output = sorted(input);
    EXPECT_TRUE(std::is_sorted(output.begin(), output.end()))
        << shape << ", n = " << input.size();
    EXPECT_EQ(sortedBits(output), sortedBits(input))
        << shape << ", n = " << input.size();
}

TEST(SortAscending, OrdersRandomArraysWithTies) {
    std::mt19937_64 rng(20261222);
    for (std::size_t n = 2; n <= 300; ++n) {
        expectAscendingPermutation(randomValues(rng, n, 3), "few values");
        expectAscendingPermutation(randomValues(rng, n, 1000), "many values");
    }
}

TEST(SortAscending, OrdersAdversarialShapes) {
    for (std::size_t n : {8u, 9u, 17u, 35u, 71u, 1151u, 5000u, 65536u}) {
        std::vector<double> ascending(n), descending(n), equal(n, 1.5),
            organPipe(n);
        for (std::size_t i = 0; i < n; ++i) {
            ascending[i] = static_cast<double>(i);
            descending[i] = static_cast<double>(n - i);
            organPipe[i] = static_cast<double>(std::min(i, n - i));
        }
        expectAscendingPermutation(ascending, "ascending");
        expectAscendingPermutation(descending, "descending");
        expectAscendingPermutation(equal, "all equal");
        expectAscendingPermutation(organPipe, "organ pipe");
    }
}

// NaN disables the ordering guarantees but never memory safety: every
// element stays in the array (run under the sanitizers to catch strays).
TEST(SortAscending, KeepsEveryElementWithNaNAnywhere) {
    std::mt19937_64 rng(7);
    for (std::size_t n = 1; n <= 64; ++n) {
        for (std::size_t at : {std::size_t{0}, n / 2, n - 1}) {
            auto values = randomValues(rng, n, 5);
            values[at] = kNaN;
            EXPECT_EQ(sortedBits(sorted(values)), sortedBits(values))
                << "n = " << n << ", NaN at " << at;
            std::vector<double> allNaN(n, kNaN);
            EXPECT_EQ(sortedBits(sorted(allNaN)), sortedBits(allNaN));
        }
    }
}

}  // namespace
