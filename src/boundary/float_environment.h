#ifndef KELVARA_BOUNDARY_FLOAT_ENVIRONMENT_H
#define KELVARA_BOUNDARY_FLOAT_ENVIRONMENT_H

// The floating-point environment a call computes in, whatever the host set.
//
// All arithmetic of the library runs on SSE2 (the x87 unit is never used;
// on 32-bit x86 only the export's load of the result touches it), so MXCSR
// is the whole environment: for the length of a call its control bits hold
// the default, round to nearest, no flush-to-zero, no denormals-are-zero,
// every exception masked. On return MXCSR is exactly what the host left,
// its sticky flags included; the flags raised by the call itself are
// dropped (they tell of internal steps, such as a difference taken at half
// scale after it overflowed, not of the result).

#include <cstdint>

namespace kelvara {

// MXCSR with all exceptions masked, round to nearest, no flushing, no flags.
constexpr std::uint32_t kDefaultMxcsr = 0x1F80;
// The six sticky exception flags, bits 0-5: they change no result.
constexpr std::uint32_t kMxcsrFlags = 0x003F;

// Holds the default control bits from construction to destruction and then
// leaves the host's MXCSR in place. Reading MXCSR waits for the arithmetic
// in flight and costs several times a load, so it is read once: on
// construction, which loads the default only when the host's control bits
// differ from it (the host's flags may stay meanwhile); destruction loads
// the host's value back unconditionally, dropping the flags the call raised.
//
// The asm statements are volatile and clobber memory, so no load, store,
// call or other asm statement moves across them; register arithmetic can,
// so the result of the work must pass through settled() before the guard
// is destroyed.
class DefaultFloatEnvironment {
public:
    DefaultFloatEnvironment() {
        __asm__ volatile("stmxcsr %0" : "=m"(hostMxcsr_) : : "memory");
        if ((hostMxcsr_ & ~kMxcsrFlags) != kDefaultMxcsr) {
            __asm__ volatile("ldmxcsr %0" : : "m"(kDefaultMxcsr) : "memory");
        }
    }
    ~DefaultFloatEnvironment() {
        __asm__ volatile("ldmxcsr %0" : : "m"(hostMxcsr_) : "memory");
    }
    DefaultFloatEnvironment(const DefaultFloatEnvironment&) = delete;
    DefaultFloatEnvironment& operator=(const DefaultFloatEnvironment&) = delete;

    // Returns result unchanged, fully computed: the arithmetic that produces
    // it cannot move past this point, whatever the compiler inlines.
    static double settled(double result) {
        __asm__ volatile("" : "+x"(result));
        return result;
    }

private:
    std::uint32_t hostMxcsr_ = 0;
};

}  // namespace kelvara

#endif
