#include "estimation/paths/lane_medians.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <random>
#include <utility>
#include <vector>

#include "estimation/kernels/kernel_choice.h"
#include "estimation/order_statistics/rank_networks.h"
#include "estimation/paths/single_lane_limits.h"
#include "estimation/arithmetic/slope_arithmetic.h"
#include "estimation/order_statistics/sort.h"
#include "estimation/window_class.h"
#include "kernel_sets.h"
#include "test_support.h"
#include "window_kinds.h"

namespace {

using namespace kelvara_test;

// Applies a network as compare-exchanges that keep both values.
void applyNetwork(const kelvara::RankNetwork& network, std::vector<double>* values) {
    for (int c = 0; c < network.size; ++c) {
        double& low = (*values)[network.comparators[c].low];
        double& high = (*values)[network.comparators[c].high];
        const double smaller = high < low ? high : low;
        const double larger = low > high ? low : high;
        low = smaller;
        high = larger;
    }
}

// By the 0-1 principle a comparator network leaves the right value at a
// rank for every input if it does for every input of zeros and ones:
// every pattern up to 16 inputs, a sample of them up to the largest window
// a network is run on (fewer past 64 inputs, whose networks are larger).
TEST(PointMedianNetwork, FindsBothMiddleRanksOfEveryZeroOneInput) {
    if (!firstKernelSetRepetition()) GTEST_SKIP() << "builds networks, calls no kernel";
    std::mt19937_64 rng(13);
    for (int n = 2; n <= kelvara::kSingleLaneMaxPoints; ++n) {
        const kelvara::RankNetwork network = kelvara::pointMedianNetwork(n);
        const int slopes = n - 1;
        const int lowerRank = (slopes - 1) / 2;
        const int upperRank = slopes % 2 == 0 ? lowerRank + 1 : lowerRank;
        const std::uint64_t patterns =
            n <= 16 ? (std::uint64_t{1} << n) : (n <= 64 ? 20000 : 5000);
        for (std::uint64_t p = 0; p < patterns; ++p) {
            // Bit i % 64 of word i / 64 is input i.
            const std::uint64_t words[2] = {n <= 16 ? p : rng(), n <= 64 ? 0 : rng()};
            std::vector<double> values(static_cast<std::size_t>(n));
            int ones = 0;
            for (int i = 0; i < n; ++i) {
                const auto bit = static_cast<int>((words[i / 64] >> (i % 64)) & 1u);
                values[static_cast<std::size_t>(i)] = static_cast<double>(bit);
                ones += bit;
            }
            applyNetwork(network, &values);
            const auto rankValue = [&](int rank) { return rank >= n - ones ? 1.0 : 0.0; };
            ASSERT_EQ(values[static_cast<std::size_t>(network.lowerOut)], rankValue(lowerRank))
                << "n = " << n << ", pattern " << p;
            ASSERT_EQ(values[static_cast<std::size_t>(network.upperOut)], rankValue(upperRank))
                << "n = " << n << ", pattern " << p;
        }
    }
}

// The comparators that read each register, in their order.
std::vector<std::vector<std::pair<int, int>>> readersByRegister(
    const kelvara::RankNetwork& network, int n) {
    std::vector<std::vector<std::pair<int, int>>> readers(static_cast<std::size_t>(n));
    for (int c = 0; c < network.size; ++c) {
        const std::pair<int, int> comparator{network.comparators[c].low,
                                             network.comparators[c].high};
        readers[static_cast<std::size_t>(comparator.first)].push_back(comparator);
        readers[static_cast<std::size_t>(comparator.second)].push_back(comparator);
    }
    return readers;
}

// A reordering in which every register meets its comparators in the same
// order computes the same values in every register: the same comparators,
// each register's readers unchanged, the same outputs, and bit for bit the
// same registers on inputs with ties, zeros of both signs and infinities.
TEST(FewLiveValuesOrder, KeepsEveryRegistersComparatorsAndValues) {
    if (!firstKernelSetRepetition()) GTEST_SKIP() << "builds networks, calls no kernel";
    std::mt19937_64 rng(17);
    const double pool[] = {-kInf, -2.5, -1.0, -0.0, 0.0, 0.5, 1.0, 3.0, kInf};
    for (int n = 2; n <= kelvara::kSingleLaneMaxPoints; ++n) {
        const kelvara::RankNetwork unordered = kelvara::pointMedianNetwork(n);
        const kelvara::RankNetwork ordered = kelvara::fewLiveValuesOrder(unordered);
        ASSERT_EQ(ordered.size, unordered.size) << "n = " << n;
        ASSERT_EQ(ordered.lowerOut, unordered.lowerOut) << "n = " << n;
        ASSERT_EQ(ordered.upperOut, unordered.upperOut) << "n = " << n;
        ASSERT_EQ(readersByRegister(ordered, n), readersByRegister(unordered, n)) << "n = " << n;
        for (int trial = 0; trial < 200; ++trial) {
            std::vector<double> values(static_cast<std::size_t>(n));
            for (auto& v : values) {
                v = trial % 2 == 0 ? pool[rng() % std::size(pool)]
                                   : std::ldexp(static_cast<double>(rng() % 2001) - 1000.0, -7);
            }
            std::vector<double> reordered = values;
            applyNetwork(unordered, &values);
            applyNetwork(ordered, &reordered);
            for (std::size_t r = 0; r < values.size(); ++r) {
                ASSERT_TRUE(sameResult(values[r], reordered[r]))
                    << "n = " << n << ", register " << r;
            }
        }
    }
}

// A schedule computes every input once, at least lead comparators before
// the first that reads it (or at the start), and keeps the network's
// comparators in their order.
TEST(InputSchedule, ComputesEachInputOnceAndBeforeItsFirstRead) {
    if (!firstKernelSetRepetition()) GTEST_SKIP() << "builds networks, calls no kernel";
    const int lead = 24;
    const int spacing = 4;
    for (int n = 2; n <= kelvara::kSingleLaneMaxPoints; ++n) {
        const kelvara::RankNetwork network =
            kelvara::fewLiveValuesOrder(kelvara::pointMedianNetwork(n));
        const kelvara::InputSchedule schedule = kelvara::inputSchedule(network, n, lead, spacing);
        ASSERT_TRUE(schedule.everyInputRead) << "n = " << n;
        std::vector<int> computedAt(static_cast<std::size_t>(n), -1);  // comparators before
        int comparators = 0;
        for (int s = 0; s < schedule.size; ++s) {
            const kelvara::Comparator step = schedule.steps[s];
            if (schedule.computesInput[s]) {
                ASSERT_EQ(computedAt[step.low], -1)
                    << "n = " << n << ", input " << int{step.low};
                computedAt[step.low] = comparators;
                continue;
            }
            ASSERT_LT(comparators, network.size) << "n = " << n;
            ASSERT_EQ(step.low, network.comparators[comparators].low) << "n = " << n;
            ASSERT_EQ(step.high, network.comparators[comparators].high) << "n = " << n;
            for (const int reg : {int{step.low}, int{step.high}}) {
                const int at = computedAt[static_cast<std::size_t>(reg)];
                ASSERT_GE(at, 0) << "n = " << n << ", register " << reg << " read first";
            }
            ++comparators;
        }
        ASSERT_EQ(comparators, network.size) << "n = " << n;
        std::vector<bool> read(static_cast<std::size_t>(n), false);
        for (int c = 0; c < network.size; ++c) {
            const kelvara::Comparator comparator = network.comparators[c];
            for (const int reg : {int{comparator.low}, int{comparator.high}}) {
                if (read[static_cast<std::size_t>(reg)]) continue;
                read[static_cast<std::size_t>(reg)] = true;
                const int at = computedAt[static_cast<std::size_t>(reg)];
                ASSERT_TRUE(at == 0 || at <= c - lead) << "n = " << n << ", input " << reg;
            }
        }
    }
}

struct SortedMedian {
    double median;
    bool zero;  // both middle values (the one, for an odd count) are zeros
};

SortedMedian sortedPointMedian(const std::vector<double>& window, std::size_t j) {
    std::vector<double> slopes;
    for (std::size_t l = 0; l < window.size(); ++l) {
        if (l != j) {
            slopes.push_back(kelvara::plainSlope(window[l], window[j],
                                                 static_cast<std::int32_t>(j),
                                                 static_cast<std::int32_t>(l)));
        }
    }
    const auto count = static_cast<std::int32_t>(slopes.size());
    kelvara::sortAscending(slopes.data(), count);
    const auto lower = static_cast<std::size_t>((count - 1) / 2);
    const bool zero = slopes[lower] == 0.0 && (count % 2 == 1 || slopes[lower + 1] == 0.0);
    return SortedMedian{kelvara::medianOfSorted(slopes.data(), count), zero};
}

// Windows the lane kernels take: no NaN slope, no difference that
// overflows; ties, zeros, infinities and subnormal values included.
std::vector<double> laneWindow(std::mt19937_64& rng, std::size_t n, int shape) {
    switch (shape) {
        case 0: return window_kinds::centsWalk(rng, n);
        case 1: return window_kinds::walkWithInfinity(rng, n);
        case 2: return window_kinds::twoLevels(rng, n);
        case 3: return window_kinds::flatStretches(rng, n);
        default: {
            std::vector<double> window(n);
            for (auto& v : window) v = std::ldexp(static_cast<double>(rng() % 7) - 3.0, -1070);
            return window;
        }
    }
}

// Up to 8 points every median comes out as the sort's, zeros with their
// signs; beyond, a zero median is flagged for the caller instead.
TEST(LaneMedians, EveryKernelSetGivesTheSortedMediansAndFlagsZeros) {
    std::mt19937_64 rng(21);
    for (const kelvara::KernelSet* set : kernelSetsUnderTest()) {
        for (std::size_t n = 2; n <= static_cast<std::size_t>(kelvara::kLaneMaxPoints); ++n) {
            for (int shape = 0; shape < 5; ++shape) {
                const auto window = laneWindow(rng, n, shape);
                std::vector<double> medians(n, kNaN);
                const kelvara::PointMask zeros = set->laneMedians(
                    window.data(), static_cast<std::int32_t>(n), medians.data());
                for (std::size_t j = 0; j < n; ++j) {
                    const SortedMedian expected = sortedPointMedian(window, j);
                    const bool flagged = expected.zero && n > 8;
                    ASSERT_EQ(zeros.has(static_cast<std::int32_t>(j)), flagged)
                        << set->name << ", n = " << n << ", shape " << shape << ", point " << j;
                    if (!flagged) {
                        ASSERT_TRUE(sameResult(medians[j], expected.median))
                            << set->name << ", n = " << n << ", shape " << shape
                            << ", point " << j << ": " << describe(medians[j]) << " vs "
                            << describe(expected.median);
                    }
                }
            }
        }
    }
}

struct ClassCase {
    const char* name;
    std::vector<double> window;
    bool plainArithmetic;
    bool noNaNSlope;
    bool nanSample;
    bool finiteSamples;
    bool constant;
};

TEST(ClassifyWindow, ReadsWhatTheSamplesAllow) {
    const double modestLimit = 0x1p1021;
    const ClassCase cases[] = {
        {"walk", {1.5, 1.25, 2.0}, true, true, false, true, false},
        {"constant", {3.0, 3.0, 3.0}, true, true, false, true, true},
        {"zeros of both signs", {0.0, -0.0, 0.0}, true, true, false, true, false},
        {"one infinity of each sign", {kInf, 1.0, -kInf}, true, true, false, false, false},
        {"two equal infinities", {kInf, 1.0, kInf}, true, false, false, false, false},
        {"constant infinity", {kInf, kInf}, true, false, false, false, false},
        {"NaN", {1.0, kNaN, 2.0}, true, false, true, false, false},
        {"largest modest magnitude", {std::nextafter(modestLimit, 0.0), -1.0}, true, true, false, true, false},
        {"huge", {-modestLimit, 1.0}, false, true, false, true, false},
        {"largest double", {kMax, kMax}, false, true, false, true, true},
        {"odd count, last sample differs", {2.0, 2.0, 2.0, 2.0, 2.5}, true, true, false, true, false},
        {"odd count, last sample NaN", {2.0, 2.0, 2.0, 2.0, kNaN}, true, false, true, false, false},
        {"odd count, last sample huge", {2.0, 2.0, 2.0, 2.0, modestLimit}, false, true, false, true, false},
        {"bits differ in the low word only", {1.0, std::nextafter(1.0, 2.0), 1.0}, true, true, false, true, false},
    };
    for (const auto& c : cases) {
        const kelvara::WindowClass got = kelvara::classifyWindow(
            c.window.data(), static_cast<std::int32_t>(c.window.size()));
        EXPECT_EQ(got.plainArithmetic, c.plainArithmetic) << c.name;
        EXPECT_EQ(got.noNaNSlope, c.noNaNSlope) << c.name;
        EXPECT_EQ(got.nanSample, c.nanSample) << c.name;
        EXPECT_EQ(got.finiteSamples, c.finiteSamples) << c.name;
        EXPECT_EQ(got.constant, c.constant) << c.name;
    }
}

}  // namespace
