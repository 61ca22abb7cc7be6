// Hosts with any floating-point settings. Under every environment of the
// table, every host case must give the bits of the default environment,
// raise no floating-point trap in the host, and come back with MXCSR and
// the x87 control word and flags exactly as the host left them.
//
// A trap is recorded, the interrupted context gets all exceptions masked and
// its flags cleared, and execution resumes: the faulting instruction then
// completes, the call returns, and the test reports the trap as a failure.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "host_cases.h"

#if defined(_WIN32)
#include <windows.h>
#if defined(__i386__)
#include "stdcall_thunk.h"
#endif
#else
#include <csignal>
#include <ucontext.h>
#endif

namespace {

using namespace kelvara_test;

// MXCSR: flags in bits 0-5, denormals-are-zero 6, masks 7-12 (invalid,
// denormal, zero divide, overflow, underflow, precision), rounding 13-14,
// flush-to-zero 15.
constexpr std::uint32_t kMxcsrDefault = 0x1F80;
constexpr std::uint32_t kMxcsrFlags = 0x003F;
constexpr std::uint32_t kMxcsrMasks = 0x1F80;
constexpr std::uint32_t kMxcsrDenormalsAreZero = 0x0040;
constexpr std::uint32_t kMxcsrFlushToZero = 0x8000;
constexpr std::uint32_t kMxcsrInvalidZeroDivideOverflowMasks = 0x0680;
constexpr std::uint32_t kMxcsrRoundingShift = 13;

// x87 control word: masks in bits 0-5 (same order), precision 8-9,
// rounding 10-11.
constexpr std::uint16_t kX87Masks = 0x003F;
constexpr std::uint16_t kX87InvalidZeroDivideOverflowMasks = 0x000D;
constexpr std::uint16_t kX87PrecisionMask = 0x0300;
constexpr std::uint16_t kX87Precision24 = 0x0000;
constexpr std::uint16_t kX87Precision53 = 0x0200;
constexpr std::uint16_t kX87Precision64 = 0x0300;
constexpr std::uint16_t kX87RoundingMask = 0x0C00;
constexpr std::uint16_t kX87RoundingShift = 10;

// x87 status word: exception flags 0-5, stack fault 6, summary 7, stack top
// 11-13. The condition codes are free for any instruction to change.
constexpr std::uint16_t kX87StatusFlags = 0x00FF;
constexpr std::uint16_t kX87StatusKept = 0x38FF;

// The same rounding field value in both units.
enum Rounding : std::uint16_t { kDown = 1, kUp = 2, kTowardZero = 3 };

std::uint16_t readX87Control() {
    std::uint16_t control = 0;
    __asm__ volatile("fnstcw %0" : "=m"(control));
    return control;
}

std::uint16_t readX87Status() {
    std::uint16_t status = 0;
    __asm__ volatile("fnstsw %0" : "=m"(status));
    return status;
}

// Clears the x87 flags first, so that unmasking raises nothing pending.
void writeX87Control(std::uint16_t control) {
    __asm__ volatile("fnclex\n\tfldcw %0" : : "m"(control) : "memory");
}

// The x87 control word the test program started with.
std::uint16_t startingX87Control() {
    static const std::uint16_t control = readX87Control();
    return control;
}

struct HostEnvironment {
    const char* name;
    std::uint32_t mxcsr;
    std::uint16_t x87Control;
};

void PrintTo(const HostEnvironment& environment, std::ostream* out) {
    *out << environment.name;
}

HostEnvironment rounding(const char* name, Rounding mode) {
    const std::uint16_t x87 = startingX87Control();
    return {name, kMxcsrDefault | (std::uint32_t{mode} << kMxcsrRoundingShift),
            static_cast<std::uint16_t>((x87 & ~kX87RoundingMask) |
                                       (mode << kX87RoundingShift))};
}

HostEnvironment precision(const char* name, std::uint16_t bits) {
    const std::uint16_t x87 = startingX87Control();
    return {name, kMxcsrDefault,
            static_cast<std::uint16_t>((x87 & ~kX87PrecisionMask) | bits)};
}

std::vector<HostEnvironment> hostEnvironments() {
    const std::uint16_t x87 = startingX87Control();
    return {
        {"Default", kMxcsrDefault, x87},
        {"FlushToZeroDenormalsAreZero",
         kMxcsrDefault | kMxcsrFlushToZero | kMxcsrDenormalsAreZero, x87},
        rounding("RoundDown", kDown),
        rounding("RoundUp", kUp),
        rounding("RoundTowardZero", kTowardZero),
        {"InvalidZeroDivideOverflowUnmasked",
         kMxcsrDefault & ~kMxcsrInvalidZeroDivideOverflowMasks,
         static_cast<std::uint16_t>(x87 & ~kX87InvalidZeroDivideOverflowMasks)},
        {"EveryExceptionUnmasked", kMxcsrDefault & ~kMxcsrMasks,
         static_cast<std::uint16_t>(x87 & ~kX87Masks)},
        {"EveryMxcsrFlagSet", kMxcsrDefault | kMxcsrFlags, x87},
        precision("X87Precision24", kX87Precision24),
        precision("X87Precision53", kX87Precision53),
        precision("X87Precision64", kX87Precision64),
    };
}

// Traps seen since the last reset; the first one's code and address.
struct TrapLog {
    int count;
    std::uint32_t firstCode;
    std::uintptr_t firstAddress;
};
TrapLog trapLog{};

void recordTrap(std::uint32_t code, std::uintptr_t address) {
    if (trapLog.count++ == 0) {
        trapLog.firstCode = code;
        trapLog.firstAddress = address;
    }
}

std::uint32_t maskedMxcsr(std::uint32_t mxcsr) {
    return (mxcsr | kMxcsrMasks) & ~kMxcsrFlags;
}

#if defined(_WIN32)

bool isFloatingPointTrap(DWORD code) {
    return (code >= EXCEPTION_FLT_DENORMAL_OPERAND &&
            code <= EXCEPTION_FLT_UNDERFLOW) ||
           code == STATUS_FLOAT_MULTIPLE_FAULTS ||
           code == STATUS_FLOAT_MULTIPLE_TRAPS;
}

LONG CALLBACK onFloatingPointTrap(EXCEPTION_POINTERS* exception) {
    const DWORD code = exception->ExceptionRecord->ExceptionCode;
    if (!isFloatingPointTrap(code)) return EXCEPTION_CONTINUE_SEARCH;
    recordTrap(code, reinterpret_cast<std::uintptr_t>(
                         exception->ExceptionRecord->ExceptionAddress));
    CONTEXT* context = exception->ContextRecord;
#if defined(__x86_64__)
    context->MxCsr = maskedMxcsr(context->MxCsr);
    context->FltSave.MxCsr = context->MxCsr;
    context->FltSave.ControlWord |= kX87Masks;
    context->FltSave.StatusWord &= static_cast<WORD>(~kX87StatusFlags);
#else
    context->FloatSave.ControlWord |= kX87Masks;
    context->FloatSave.StatusWord &= ~DWORD{kX87StatusFlags};
    // The FXSAVE image: control word at byte 0, status at 2, MXCSR at 24.
    unsigned char* fxsave = context->ExtendedRegisters;
    std::uint16_t control = 0;
    std::uint16_t status = 0;
    std::uint32_t mxcsr = 0;
    std::memcpy(&control, fxsave, sizeof control);
    std::memcpy(&status, fxsave + 2, sizeof status);
    std::memcpy(&mxcsr, fxsave + 24, sizeof mxcsr);
    control |= kX87Masks;
    status &= static_cast<std::uint16_t>(~kX87StatusFlags);
    mxcsr = maskedMxcsr(mxcsr);
    std::memcpy(fxsave, &control, sizeof control);
    std::memcpy(fxsave + 2, &status, sizeof status);
    std::memcpy(fxsave + 24, &mxcsr, sizeof mxcsr);
#endif
    return EXCEPTION_CONTINUE_EXECUTION;
}

// Catches floating-point traps for its lifetime (a vectored handler).
class TrapCatcher {
public:
    TrapCatcher() : handler_(AddVectoredExceptionHandler(1, onFloatingPointTrap)) {}
    ~TrapCatcher() { RemoveVectoredExceptionHandler(handler_); }
    TrapCatcher(const TrapCatcher&) = delete;
    TrapCatcher& operator=(const TrapCatcher&) = delete;
    bool active() const { return handler_ != nullptr; }

private:
    void* handler_;
};

#else

void onFloatingPointTrap(int /*signal*/, siginfo_t* info, void* context) {
    recordTrap(static_cast<std::uint32_t>(info->si_code),
               reinterpret_cast<std::uintptr_t>(info->si_addr));
    auto* fpu = static_cast<ucontext_t*>(context)->uc_mcontext.fpregs;
    fpu->mxcsr = maskedMxcsr(fpu->mxcsr);
    fpu->cwd |= kX87Masks;
    fpu->swd &= static_cast<std::uint16_t>(~kX87StatusFlags);
}

// Catches SIGFPE for its lifetime.
class TrapCatcher {
public:
    TrapCatcher() {
        struct sigaction action {};
        action.sa_sigaction = onFloatingPointTrap;
        action.sa_flags = SA_SIGINFO;
        sigemptyset(&action.sa_mask);
        installed_ = sigaction(SIGFPE, &action, &previous_) == 0;
    }
    ~TrapCatcher() {
        if (installed_) sigaction(SIGFPE, &previous_, nullptr);
    }
    TrapCatcher(const TrapCatcher&) = delete;
    TrapCatcher& operator=(const TrapCatcher&) = delete;
    bool active() const { return installed_; }

private:
    struct sigaction previous_ {};
    bool installed_ = false;
};

#endif

struct FloatState {
    std::uint32_t mxcsr;
    std::uint16_t x87Control;
    std::uint16_t x87Status;
};

FloatState readState() {
    return {readMxcsr(), readX87Control(),
            static_cast<std::uint16_t>(readX87Status() & kX87StatusKept)};
}

// One call under an environment, and what the host saw around it.
struct Outcome {
    FloatState before;
    FloatState after;
    TrapLog traps;
    double result;
    bool resultIsItsDouble;  // 32-bit: st(0) holds exactly that double
};

#if defined(_WIN32) && defined(__i386__)
constexpr std::uint32_t kMisalignments[] = {0, 4, 8, 12};
#else
constexpr std::uint32_t kMisalignments[] = {0};
#endif

// Nothing but the call runs between setting the environment and reading
// the state after it; the test's own checks run in the default one.
Outcome callUnder(const HostEnvironment& environment, const HostCase& c,
                  std::vector<double>* samples, std::uint32_t misalign) {
    const auto count = static_cast<std::int32_t>(samples->size());
    const KelvaraRepeatedMedianFn function = exported();
    Outcome outcome{};
    trapLog = TrapLog{};
    writeX87Control(environment.x87Control);
    writeMxcsr(environment.mxcsr);
    outcome.before = readState();
#if defined(_WIN32) && defined(__i386__)
    std::int32_t stackDelta = -1;
    std::int32_t calleeSavedKept = 0;
    X87Register result{};
    kelvaraCallStdcall(function, samples->data(), c.fromEnd, c.windowSize,
                       count, c.startPosition, misalign, &stackDelta,
                       &calleeSavedKept, &result);
    outcome.after = readState();
    outcome.traps = trapLog;
    writeMxcsr(kMxcsrDefault);
    writeX87Control(startingX87Control());
    outcome.result = asDouble(result);
    outcome.resultIsItsDouble =
        holdsExactly(result, c.expected) && stackDelta == 0 && calleeSavedKept == 1;
#else
    (void)misalign;
    const double result = function(samples->data(), c.fromEnd, c.windowSize,
                                   count, c.startPosition);
    outcome.after = readState();
    outcome.traps = trapLog;
    writeMxcsr(kMxcsrDefault);
    writeX87Control(startingX87Control());
    outcome.result = result;
    outcome.resultIsItsDouble = true;
#endif
    return outcome;
}

std::string hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}

class FloatEnvironment : public ::testing::TestWithParam<HostEnvironment> {};

TEST_P(FloatEnvironment, DefaultBitsNoTrapStateAsFound) {
    ASSERT_NE(exported(), nullptr);
    const TrapCatcher catcher;
    ASSERT_TRUE(catcher.active());
    const HostEnvironment& environment = GetParam();
    for (const std::uint32_t misalign : kMisalignments) {
        for (const auto& c : hostCases()) {
            auto samples = c.samples;
            const Outcome outcome = callUnder(environment, c, &samples, misalign);
            const std::string where =
                std::string(c.name) + ", misalign " + std::to_string(misalign);
            // The environment really was in place for the call.
            ASSERT_EQ(outcome.before.mxcsr, environment.mxcsr) << where;
            ASSERT_EQ(outcome.before.x87Control, environment.x87Control) << where;

            EXPECT_EQ(outcome.traps.count, 0)
                << where << ": trap " << hex(outcome.traps.firstCode) << " at "
                << hex(static_cast<std::uint32_t>(outcome.traps.firstAddress));
            EXPECT_TRUE(sameSlope(outcome.result, c.expected))
                << where << ": got " << describe(outcome.result) << " ("
                << std::hexfloat << outcome.result << "), expected "
                << describe(c.expected);
            EXPECT_TRUE(outcome.resultIsItsDouble) << where;
            EXPECT_EQ(hex(outcome.after.mxcsr), hex(outcome.before.mxcsr)) << where;
            EXPECT_EQ(hex(outcome.after.x87Control), hex(outcome.before.x87Control))
                << where;
            EXPECT_EQ(hex(outcome.after.x87Status), hex(outcome.before.x87Status))
                << where;
            EXPECT_TRUE(sameBits(samples, c.samples)) << where;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    HostEnvironments, FloatEnvironment, ::testing::ValuesIn(hostEnvironments()),
    [](const ::testing::TestParamInfo<HostEnvironment>& param) {
        return std::string(param.param.name);
    });

}  // namespace
