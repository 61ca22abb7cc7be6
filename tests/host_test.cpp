// Drives the shipped module through the platform loader, as a host does.

#include <gtest/gtest.h>

#include <initializer_list>
#include <thread>

#include "host_cases.h"
#include "kelvara_loader.h"

#ifndef KELVARA_HOST_MODULE
#error "KELVARA_HOST_MODULE names the module under test"
#endif

namespace kelvara_test {

const kelvara_host::LoadedModule& loadedModule() {
    static const kelvara_host::LoadedModule module(KELVARA_HOST_MODULE);
    return module;
}

KelvaraRepeatedMedianFn exported() {
    static const KelvaraRepeatedMedianFn function = loadedModule().repeatedMedian();
    return function;
}

const std::vector<double> kSquares = {0, 1, 4, 9, 16, 25, 36, 49, 64, 81};
const std::vector<double> kLine = {-8, -6, -4, -2, 0, 2, 4, 6, 8, 10, 12};

// count samples of the line 100 - 2 p with value at the given positions:
// read from the first element, a window of them has slope 2 with up to a
// few such outliers (-2 read from the last).
std::vector<double> lineWith(std::size_t count, std::initializer_list<std::size_t> at,
                             double value) {
    std::vector<double> samples(count);
    for (std::size_t p = 0; p < count; ++p) samples[p] = 100.0 - 2.0 * static_cast<double>(p);
    for (const std::size_t p : at) samples[p] = value;
    return samples;
}

std::vector<HostCase> hostCases() {
    return {
        {"worked example", {3, 2, 0, 9, 9, 9}, 0, 3, 0, 1.5},
        {"worked example, front at the end", {9, 9, 9, 0, 2, 3}, 1, 3, 0, 1.5},
        {"elements 2, 3, 4", kSquares, 0, 3, 2, -6.0},
        {"elements 7, 6, 5", kSquares, 1, 3, 2, 12.0},
        {"fromEnd -1", kSquares, -1, 3, 2, 12.0},
        {"fromEnd 7", kSquares, 7, 3, 2, 12.0},
        {"line rising away from the front", kLine, 0, 6, 1, -2.0},
        {"line, front at the end", kLine, 1, 6, 1, 2.0},
        {"window of 2 at the last start", {1, 2, 3, 4, 6, 99}, 0, 2, 3, -2.0},
        {"window one shorter than the array", kLine, 0, 10, 0, -2.0},
        {"-0.0 window", {1.5, 1.5, -2.25, -2.25, -2.25, -2.25, 1.5, -2.25, 0},
         0, 8, 0, -0.0},
        {"constant window", std::vector<double>(40, 2.5), 1, 39, 0, 0.0},
        {"window with NaN", {kNaN, kNaN, kNaN, 1, 2, 3, 4}, 0, 3, 0, kNaN},
        {"subnormal slope", {0x1p-1074, 0, 0, 0, 0, 0}, 0, 2, 0, 0x1p-1074},
        {"subnormal samples", {0x1p-1070, 0, 0x3p-1070, 0x1p-1068, 0, 0, 0}, 0,
         5, 0, -0x1p-1070},
        {"median of a sum that rounds", {1, 1, 0, 0, 9, 9}, 0, 4, 0,
         0x1.aaaaaaaaaaaaap-2},
        {"window of zeros", {0, 0, 0, 0, 0, 0}, 0, 2, 0, 0.0},
        {"infinities", {kInf, kInf, 1, 2, 3, 4}, 0, 3, 0, kNaN},
        {"opposite infinities", {kInf, -kInf, kInf, 2, 3, 4, 5}, 0, 4, 0, kInf},
        {"differences beyond the double range",
         {kMax, -kMax, kMax / 2, -kMax, 0, 0, 0}, 0, 4, 0, 0x1.d555555555555p+1022},
        {"a host's empty value in a line", lineWith(13, {3}, kMax), 0, 12, 0, 2.0},
        {"three empty values in a line, front at the end", lineWith(41, {5, 6, 30}, kMax), 1,
         40, 0, -2.0},
        {"empty values in a long line", lineWith(501, {7, 250}, -kMax), 0, 500, 0, 2.0},
        {"equal infinities in a line", lineWith(301, {10, 200}, kInf), 0, 300, 0, 2.0},
        {"rejected: window of 1", kLine, 0, 1, 0, 0.0},
        {"rejected: negative window", kLine, 0, -5, 0, 0.0},
        {"rejected: five samples", {1, 2, 3, 4, 5}, 0, 2, 0, 0.0},
        {"rejected: window past the last start", {1, 2, 3, 4, 6, 99}, 0, 2, 4,
         0.0},
        {"rejected: window as long as the array", kLine, 0, 11, 0, 0.0},
        {"rejected: window longer than the array", kLine, 1, 12, 0, 0.0},
        {"rejected: negative start", kLine, 0, 3, -1, 0.0},
    };
}

}  // namespace kelvara_test

namespace {

using namespace kelvara_test;

TEST(Module, ExportsRepeatedMedian) { ASSERT_NE(exported(), nullptr); }

TEST(Module, ReturnsTheDocumentedResults) {
    ASSERT_NE(exported(), nullptr);
    for (const auto& c : hostCases()) {
        auto samples = c.samples;
        const double got =
            exported()(samples.data(), c.fromEnd, c.windowSize,
                       static_cast<std::int32_t>(samples.size()),
                       c.startPosition);
        EXPECT_TRUE(sameSlope(got, c.expected))
            << c.name << ": got " << describe(got) << ", expected "
            << describe(c.expected);
        EXPECT_TRUE(sameBits(samples, c.samples))
            << c.name << ": the host's array changed";
    }
}

TEST(Module, RejectsNullSamples) {
    ASSERT_NE(exported(), nullptr);
    EXPECT_TRUE(sameResult(exported()(nullptr, 0, 3, 10, 0), 0.0));
}

std::vector<double> walk(std::size_t count, unsigned seed) {
    std::vector<double> series(count);
    unsigned state = seed;
    double level = 100.0;
    for (auto& v : series) {
        state = state * 1103515245u + 12345u;
        level += static_cast<double>(static_cast<int>(state >> 16) % 201 - 100) /
                 100.0;
        v = level;
    }
    return series;
}

// Reversing the array and flipping the orientation reads the same window.
TEST(Module, OrientationsAgreeOnReversedArrays) {
    ASSERT_NE(exported(), nullptr);
    const auto series = walk(200, 3);
    const std::vector<double> reversed(series.rbegin(), series.rend());
    const auto count = static_cast<std::int32_t>(series.size());
    for (std::int32_t windowSize : {2, 3, 8, 31, 199}) {
        for (std::int32_t start = 0; start < count - windowSize; start += 7) {
            const double forwards =
                exported()(series.data(), 0, windowSize, count, start);
            for (std::int32_t fromEnd : {1, -1, 7}) {
                const double backwards = exported()(reversed.data(), fromEnd,
                                                    windowSize, count, start);
                ASSERT_TRUE(sameSlope(backwards, forwards))
                    << "window " << windowSize << " at " << start;
            }
        }
    }
}

std::vector<double> rollingSlopes(const std::vector<double>& series,
                                  std::int32_t windowSize) {
    const auto count = static_cast<std::int32_t>(series.size());
    std::vector<double> slopes;
    for (std::int32_t start = 0; start < count - windowSize; ++start) {
        slopes.push_back(exported()(series.data(), 1, windowSize, count, start));
    }
    return slopes;
}

TEST(Module, ConcurrentCallsMatchSerialCalls) {
    ASSERT_NE(exported(), nullptr);
    const auto series = walk(600, 11);
    const std::int32_t sizes[] = {9, 16, 33, 64};
    std::vector<std::vector<double>> serial;
    for (std::int32_t size : sizes) serial.push_back(rollingSlopes(series, size));

    std::vector<std::vector<double>> concurrent(2 * std::size(sizes));
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < concurrent.size(); ++t) {
        threads.emplace_back([&, t] {
            concurrent[t] = rollingSlopes(series, sizes[t % std::size(sizes)]);
        });
    }
    for (auto& thread : threads) thread.join();
    for (std::size_t t = 0; t < concurrent.size(); ++t) {
        const auto& expected = serial[t % std::size(sizes)];
        ASSERT_EQ(concurrent[t].size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            ASSERT_TRUE(sameSlope(concurrent[t][i], expected[i]))
                << "thread " << t << ", window " << i;
        }
    }
}

}  // namespace
