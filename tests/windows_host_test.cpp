// What a Windows host relies on beyond the results: the export by ordinal,
// the calling convention, and an untouched floating-point state.

#include <gtest/gtest.h>

#include <random>

#include "host_cases.h"
#include "stdcall_thunk.h"
#include "window_kinds.h"

namespace {

using namespace kelvara_test;

TEST(WindowsModule, OrdinalOneIsRepeatedMedian) {
    ASSERT_TRUE(loadedModule().loaded());
    EXPECT_NE(exported(), nullptr);
    EXPECT_EQ(loadedModule().resolveOrdinal(1), exported());
    EXPECT_EQ(loadedModule().resolveOrdinal(2), nullptr);
}

// Rounding mode, exception masks, flush-to-zero and denormals-are-zero. The
// sticky flags below them come back as the host left them too; the host
// tests' environment table compares all of MXCSR.
constexpr std::uint32_t kMxcsrControlBits = 0xFFC0;

TEST(WindowsModule, LeavesTheMxcsrControlBitsUnchanged) {
    ASSERT_NE(exported(), nullptr);
    const std::uint32_t before = readMxcsr() & kMxcsrControlBits;
    for (const auto& c : hostCases()) {
        (void)exported()(c.samples.data(), c.fromEnd, c.windowSize,
                         static_cast<std::int32_t>(c.samples.size()),
                         c.startPosition);
        ASSERT_EQ(readMxcsr() & kMxcsrControlBits, before) << c.name;
    }
}

// Windows of the walk that reach the lane, single-lane, bracketed and
// large-window paths.
constexpr std::int32_t kKernelWindowSizes[] = {13, 16, 20, 24, 32, 40, 48, 64, 65, 96,
                                               100, 128, 200, 300, 500};

#if defined(__i386__)
// A 32-bit host's stack is aligned to 4 bytes.
constexpr std::uint32_t kStackStep = 4;
#else
constexpr std::uint32_t kStackStep = 16;
#endif

// The export's result on the first windowSize samples, called with the stack
// `offset` bytes further down: whole 16-byte steps taken here, the rest by
// the stdcall thunk on 32-bit Windows.
double resultWithStackOffset(std::uint32_t offset, const std::vector<double>& samples,
                             std::int32_t windowSize) {
    auto* below = static_cast<volatile char*>(__builtin_alloca(16 + (offset & ~15u)));
    below[0] = 0;
    const auto count = static_cast<std::int32_t>(samples.size());
#if defined(__i386__)
    std::int32_t stackDelta = -1;
    std::int32_t kept = 0;
    X87Register got{};
    kelvaraCallStdcall(exported(), samples.data(), 0, windowSize, count, 0, offset & 15u,
                       &stackDelta, &kept, &got);
    return asDouble(got);
#else
    return exported()(samples.data(), 0, windowSize, count, 0);
#endif
}

// The kernels spill 32- and 64-byte registers, which a Windows stack may
// leave at any 16-byte offset (4-byte on 32-bit Windows): every offset within
// 64 bytes gives the bits of the first, for windows on every kernel's path.
TEST(WindowsModule, RunsItsKernelsFromAnyStackAlignment) {
    ASSERT_NE(exported(), nullptr);
    std::mt19937_64 rng(17);
    const std::vector<double> walk = window_kinds::centsWalk(rng, 501);
    for (const std::int32_t windowSize : kKernelWindowSizes) {
        const double first = resultWithStackOffset(0, walk, windowSize);
        for (std::uint32_t offset = kStackStep; offset < 64; offset += kStackStep) {
            ASSERT_TRUE(sameSlope(resultWithStackOffset(offset, walk, windowSize), first))
                << windowSize << " points, offset " << offset;
        }
    }
}

#if defined(__i386__)

// The x87 environment as FNSTENV stores it in 32-bit protected mode.
struct X87Environment {
    std::uint32_t control;
    std::uint32_t status;
    std::uint32_t tags;
    std::uint32_t rest[4];
};

X87Environment readX87() {
    X87Environment environment{};
    // FNSTENV masks all exceptions afterwards; FLDENV puts them back.
    __asm__ volatile("fnstenv %0\n\tfldenv %0" : "=m"(environment));
    return environment;
}

std::uint16_t stackTop(const X87Environment& environment) {
    return static_cast<std::uint16_t>((environment.status >> 11) & 7u);
}

void setX87Control(std::uint16_t control) {
    __asm__ volatile("fldcw %0" : : "m"(control));
}

constexpr std::uint16_t kPrecisionMask = 0x0300;
constexpr std::uint16_t kSinglePrecision = 0x0000;
constexpr std::uint16_t kDoublePrecision = 0x0200;
constexpr std::uint16_t kExtendedPrecision = 0x0300;

// Every case through the raw calling convention, from every 4-byte stack
// alignment and under every x87 precision a host may have set.
TEST(WindowsModule, KeepsTheStdcallContractAndTheX87State) {
    ASSERT_NE(exported(), nullptr);
    const std::uint16_t original =
        static_cast<std::uint16_t>(readX87().control);
    for (std::uint16_t precision :
         {kDoublePrecision, kSinglePrecision, kExtendedPrecision}) {
        const auto control =
            static_cast<std::uint16_t>((original & ~kPrecisionMask) | precision);
        setX87Control(control);
        for (std::uint32_t misalign : {0u, 4u, 8u, 12u}) {
            for (const auto& c : hostCases()) {
                auto samples = c.samples;
                const X87Environment before = readX87();
                std::int32_t stackDelta = -1;
                std::int32_t kept = 0;
                X87Register got{};
                kelvaraCallStdcall(exported(), samples.data(), c.fromEnd,
                                   c.windowSize,
                                   static_cast<std::int32_t>(samples.size()),
                                   c.startPosition, misalign, &stackDelta,
                                   &kept, &got);
                const X87Environment after = readX87();
                setX87Control(original);
                const double result = asDouble(got);
                const std::string where = std::string(c.name) + ", precision " +
                                          std::to_string(precision) +
                                          ", misalign " +
                                          std::to_string(misalign);
                ASSERT_EQ(stackDelta, 0) << where;
                ASSERT_EQ(kept, 1) << where;
                ASSERT_EQ(after.control & 0xFFFFu, control) << where;
                ASSERT_EQ(stackTop(after), stackTop(before)) << where;
                ASSERT_EQ(after.tags & 0xFFFFu, 0xFFFFu) << where;
                ASSERT_TRUE(sameSlope(result, c.expected))
                    << where << ": got " << describe(result);
                ASSERT_TRUE(sameBits(samples, c.samples)) << where;
                setX87Control(control);
            }
        }
    }
    setX87Control(original);
}

#endif

}  // namespace
