// What a Windows host relies on beyond the results: the export by ordinal,
// the calling convention, and an untouched floating-point state.

#include <gtest/gtest.h>

#include "host_cases.h"

namespace {

using namespace kelvara_test;

TEST(WindowsModule, OrdinalOneIsRepeatedMedian) {
    ASSERT_TRUE(loadedModule().loaded());
    EXPECT_NE(exported(), nullptr);
    EXPECT_EQ(loadedModule().resolveOrdinal(1), exported());
    EXPECT_EQ(loadedModule().resolveOrdinal(2), nullptr);
}

// Rounding mode, exception masks, flush-to-zero and denormals-are-zero; the
// sticky exception flags below them are raised by arithmetic as usual.
constexpr std::uint32_t kMxcsrControlBits = 0xFFC0;

std::uint32_t readMxcsr() {
    std::uint32_t mxcsr = 0;
    __asm__ volatile("stmxcsr %0" : "=m"(mxcsr));
    return mxcsr;
}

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

}  // namespace

// Calls fn as a __stdcall function of five 4-byte arguments with the stack
// aligned to 16 bytes less `misalign`. *stackDelta receives how far the
// stack pointer ended from where it was before the arguments were pushed
// (0 when the callee removed exactly 20 bytes); *calleeSavedKept whether
// EBX, ESI, EDI and EBP came back unchanged.
extern "C" double kelvaraCallStdcall(KelvaraRepeatedMedianFn fn,
                                     const double* samples,
                                     std::int32_t fromEnd,
                                     std::int32_t windowSize,
                                     std::int32_t sampleCount,
                                     std::int32_t startPosition,
                                     std::uint32_t misalign,
                                     std::int32_t* stackDelta,
                                     std::int32_t* calleeSavedKept);
__asm__(R"(
    .text
    .globl _kelvaraCallStdcall
_kelvaraCallStdcall:
    pushl %ebp
    movl  %esp, %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    andl  $-16, %esp
    subl  32(%ebp), %esp
    movl  %esp, %esi
    pushl 28(%ebp)
    pushl 24(%ebp)
    pushl 20(%ebp)
    pushl 16(%ebp)
    pushl 12(%ebp)
    movl  $0x5EB05EB0, %ebx
    movl  $0x5ED15ED1, %edi
    call  *8(%ebp)
    movl  %esp, %eax
    subl  %esi, %eax
    movl  36(%ebp), %ecx
    movl  %eax, (%ecx)
    xorl  %eax, %eax
    cmpl  $0x5EB05EB0, %ebx
    jne   1f
    cmpl  $0x5ED15ED1, %edi
    jne   1f
    movl  $1, %eax
1:
    movl  40(%ebp), %ecx
    movl  %eax, (%ecx)
    leal  -12(%ebp), %esp
    popl  %edi
    popl  %esi
    popl  %ebx
    popl  %ebp
    ret
)");

namespace {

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
                volatile double got = kelvaraCallStdcall(
                    exported(), samples.data(), c.fromEnd, c.windowSize,
                    static_cast<std::int32_t>(samples.size()), c.startPosition,
                    misalign, &stackDelta, &kept);
                const X87Environment after = readX87();
                const double result = got;
                setX87Control(original);
                const std::string where = std::string(c.name) + ", precision " +
                                          std::to_string(precision) +
                                          ", misalign " +
                                          std::to_string(misalign);
                ASSERT_EQ(stackDelta, 0) << where;
                ASSERT_EQ(kept, 1) << where;
                ASSERT_EQ(after.control & 0xFFFFu, control) << where;
                ASSERT_EQ(stackTop(after), stackTop(before)) << where;
                ASSERT_EQ(after.tags & 0xFFFFu, 0xFFFFu) << where;
                ASSERT_TRUE(sameResult(result, c.expected))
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
