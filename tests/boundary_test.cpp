#include "boundary/window_call.h"

#include "boundary/float_environment.h"
#include "boundary/x87_result.h"
#include "estimation/repeated_median.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>

#include "test_support.h"

namespace {

using kelvara::evaluateRequest;
using kelvara::Heap;
using kelvara::isAcceptedRequest;
using kelvara::WindowRequest;
using namespace kelvara_test;

// A heap that counts its blocks and can fail one chosen allocation.
struct HeapLedger {
    int allocations = 0;
    int outstanding = 0;
    int failAllocation = 0;  // 1-based; 0 never fails
    std::vector<std::size_t> sizes;
};
HeapLedger ledger;

void* ledgerAllocate(std::size_t bytes) {
    ++ledger.allocations;
    if (ledger.allocations == ledger.failAllocation) return nullptr;
    ++ledger.outstanding;
    ledger.sizes.push_back(bytes);
    return std::malloc(bytes);
}

void ledgerRelease(void* block) {
    --ledger.outstanding;
    std::free(block);
}

constexpr Heap kLedgerHeap{ledgerAllocate, ledgerRelease};

class EvaluateRequest : public ::testing::Test {
protected:
    void SetUp() override { ledger = HeapLedger{}; }

    // Position k holds k * k, read from the front given by fromEnd.
    static std::vector<double> squares(std::int32_t count, bool fromEnd) {
        std::vector<double> samples(static_cast<std::size_t>(count));
        for (std::int32_t k = 0; k < count; ++k) {
            const auto at = static_cast<std::size_t>(fromEnd ? count - 1 - k : k);
            samples[at] = static_cast<double>(k) * k;
        }
        return samples;
    }
};

struct CheckCase {
    const char* name;
    std::int32_t windowSize;
    std::int32_t sampleCount;
    std::int32_t startPosition;
    bool accepted;
};

// Every boundary of the argument checks, in both orientations. Accepted
// windows of squares have a nonzero slope, so +0.0 means rejected.
TEST_F(EvaluateRequest, ChecksArgumentsAtTheirBoundaries) {
    const CheckCase cases[] = {
        {"window of 2 at the last start", 2, 6, 3, true},
        {"window of 2 one past the last start", 2, 6, 4, false},
        {"window of 0", 0, 10, 0, false},
        {"window of 1", 1, 10, 0, false},
        {"negative window", -3, 10, 0, false},
        {"most negative window", INT32_MIN, 10, 0, false},
        {"five samples never suffice", 2, 5, 0, false},
        {"six samples suffice", 2, 6, 0, true},
        {"window one shorter than the array", 9, 10, 0, true},
        {"window as long as the array", 10, 10, 0, false},
        {"window longer than the array", 11, 10, 0, false},
        {"negative start", 3, 10, -1, false},
        {"most negative start", 3, 10, INT32_MIN, false},
        {"largest start", 3, 10, 6, true},
        {"start past the array", 3, 10, 100, false},
    };
    for (bool fromEnd : {false, true}) {
        for (const auto& c : cases) {
            ledger = HeapLedger{};
            const auto samples = squares(std::max(c.sampleCount, 0), fromEnd);
            const WindowRequest request{samples.data(), fromEnd ? 1 : 0,
                                        c.windowSize, c.sampleCount,
                                        c.startPosition};
            const double slope = evaluateRequest(request, kLedgerHeap, kelvara::repeatedMedianSlope);
            EXPECT_EQ(isAcceptedRequest(request), c.accepted) << c.name;
            if (c.accepted) {
                EXPECT_LT(slope, 0.0) << c.name;
                EXPECT_EQ(ledger.allocations, 3) << c.name;
            } else {
                EXPECT_TRUE(sameResult(slope, 0.0)) << c.name;
                EXPECT_EQ(ledger.allocations, 0) << c.name;
            }
            EXPECT_EQ(ledger.outstanding, 0) << c.name;
        }
    }
}

TEST_F(EvaluateRequest, RejectsNullSamplesWithoutAllocating) {
    const WindowRequest request{nullptr, 0, 3, 10, 0};
    EXPECT_TRUE(sameResult(evaluateRequest(request, kLedgerHeap, kelvara::repeatedMedianSlope), 0.0));
    EXPECT_EQ(ledger.allocations, 0);
}

// Three blocks of windowSize doubles, all released again.
TEST_F(EvaluateRequest, AllocatesThreeWindowSizedBlocks) {
    const auto samples = squares(50, false);
    const WindowRequest request{samples.data(), 0, 17, 50, 4};
    (void)evaluateRequest(request, kLedgerHeap, kelvara::repeatedMedianSlope);
    EXPECT_EQ(ledger.sizes, std::vector<std::size_t>(3, 17 * sizeof(double)));
    EXPECT_EQ(ledger.outstanding, 0);
}

TEST_F(EvaluateRequest, EachFailedAllocationGivesZeroAndLeaksNothing) {
    const auto samples = squares(20, false);
    const WindowRequest request{samples.data(), 0, 8, 20, 2};
    for (int failing = 1; failing <= 3; ++failing) {
        ledger = HeapLedger{};
        ledger.failAllocation = failing;
        EXPECT_TRUE(sameResult(evaluateRequest(request, kLedgerHeap, kelvara::repeatedMedianSlope), 0.0))
            << "allocation " << failing << " failing";
        EXPECT_EQ(ledger.allocations, failing);
        EXPECT_EQ(ledger.outstanding, 0) << "allocation " << failing;
    }
}

// A window of more doubles than size_t can count is rejected; on 64-bit
// platforms every int32 window size is representable.
TEST(IsAcceptedRequest, RejectsWindowsWhoseBlocksCannotBeSized) {
    const double dummy = 0.0;
    const WindowRequest huge{&dummy, 0, INT32_MAX - 1, INT32_MAX, 0};
    EXPECT_EQ(isAcceptedRequest(huge), sizeof(std::size_t) > 4);
}

TEST(CopyWindow, ReadsForwardsOrBackwardsFromTheFront) {
    std::vector<double> samples(10);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<double>(i);
    }
    for (std::int32_t fromEnd : {1, -1, 7}) {
        double window[3] = {};
        kelvara::copyWindow({samples.data(), fromEnd, 3, 10, 2}, window);
        EXPECT_EQ(std::vector<double>(window, window + 3),
                  (std::vector<double>{7, 6, 5}))
            << "fromEnd " << fromEnd;
    }
    double window[3] = {};
    kelvara::copyWindow({samples.data(), 0, 3, 10, 2}, window);
    EXPECT_EQ(std::vector<double>(window, window + 3),
              (std::vector<double>{2, 3, 4}));
}

// The ten bytes FLD m80 reads.
using ExtendedBytes = std::array<unsigned char, 10>;

ExtendedBytes bytesOf(const kelvara::X87Extended& extended) {
    ExtendedBytes bytes{};
    std::memcpy(bytes.data(), &extended.significand, 8);
    std::memcpy(bytes.data() + 8, &extended.signAndExponent, 2);
    return bytes;
}

// The x87 unit's own widening of value (long double is its extended format).
ExtendedBytes widenedByTheX87Unit(double value) {
    const long double widened = value;
    ExtendedBytes bytes{};
    std::memcpy(bytes.data(), &widened, bytes.size());
    return bytes;
}

double fromBits(std::uint64_t bits) {
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

TEST(X87Result, WidensEveryKindOfDoubleAsTheX87UnitDoes) {
    for (const double value :
         {0.0, -0.0, 0x1p-1074, -0x1p-1074, 0x1.23456789abcdep-1050,
          0x0.fffffffffffffp-1022, 0x1p-1022, -0x1.8p-1022, 1.0, -1.5,
          0x1.aaaaaaaaaaaaap-2, kMax, -kMax, kInf, -kInf, kNaN, -kNaN}) {
        EXPECT_EQ(bytesOf(kelvara::toX87Extended(value)),
                  widenedByTheX87Unit(value))
            << std::hexfloat << value;
    }
}

TEST(X87Result, KeepsSignAndPayloadOfNaNAndMakesThemQuiet) {
    const kelvara::X87Extended quiet =
        kelvara::toX87Extended(fromBits(0x7FF8000000ABCDEFu));
    EXPECT_EQ(quiet.signAndExponent, 0x7FFFu);
    EXPECT_EQ(quiet.significand, 0xC00000055E6F7800u);
    const kelvara::X87Extended signalling =
        kelvara::toX87Extended(fromBits(0xFFF0000000000123u));
    EXPECT_EQ(signalling.signAndExponent, 0xFFFFu);
    EXPECT_EQ(signalling.significand, 0xC000000000091800u);
}

// The guard's effect on a host MXCSR: inside, what MXCSR holds; after, the
// host's MXCSR, whatever the division inside raised.
struct GuardCase {
    const char* name;
    std::uint32_t host;
    std::uint32_t inside;
};

void expectGuardCase(const GuardCase& c) {
    volatile double three = 3.0;
    writeMxcsr(c.host);
    std::uint32_t inside = 0;
    volatile double third = 0;
    {
        const kelvara::DefaultFloatEnvironment environment;
        inside = readMxcsr();
        third = kelvara::DefaultFloatEnvironment::settled(1.0 / three);
    }
    const std::uint32_t after = readMxcsr();
    writeMxcsr(kelvara::kDefaultMxcsr);
    EXPECT_EQ(inside, c.inside) << c.name;
    EXPECT_EQ(third, 0x1.5555555555555p-2) << c.name;
    // The division's inexact flag is dropped with the rest of the call's.
    EXPECT_EQ(after, c.host) << c.name;
}

constexpr std::uint32_t kRoundUp = kelvara::kDefaultMxcsr | 0x4000u;

TEST(DefaultFloatEnvironment, RoundsToNearestInsideAndRestoresTheHostsMxcsr) {
    expectGuardCase({"default", kelvara::kDefaultMxcsr, kelvara::kDefaultMxcsr});
    expectGuardCase({"round up", kRoundUp, kelvara::kDefaultMxcsr});
}

// Flags change no result: a host whose control bits are the default keeps
// its flags inside; any other gets the default without flags.
TEST(DefaultFloatEnvironment, KeepsTheHostsFlagsWhereTheControlBitsAreDefault) {
    constexpr std::uint32_t kInexactAndUnderflow = 0x0030u;
    const GuardCase cases[] = {
        {"round up, flags", kRoundUp | kInexactAndUnderflow, kelvara::kDefaultMxcsr},
        {"flags", kelvara::kDefaultMxcsr | kInexactAndUnderflow,
         kelvara::kDefaultMxcsr | kInexactAndUnderflow},
        {"every flag", kelvara::kDefaultMxcsr | kelvara::kMxcsrFlags,
         kelvara::kDefaultMxcsr | kelvara::kMxcsrFlags},
    };
    for (const GuardCase& c : cases) expectGuardCase(c);
}

}  // namespace
