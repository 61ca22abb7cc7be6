#ifndef KELVARA_BOUNDARY_FLOAT_ENVIRONMENT_H
#define KELVARA_BOUNDARY_FLOAT_ENVIRONMENT_H

// The floating-point environment a call computes in, whatever the host set.
//
// All arithmetic of the library runs on SSE2 (the x87 unit is never used;
// on 32-bit x86 only the export's load of the result touches it), so MXCSR
// is the whole environment: for the length of a call it holds the default,
// round to nearest, no flush-to-zero, no denormals-are-zero, every exception
// masked, no flags. On return MXCSR is exactly what the host left, its
// sticky flags included; the flags raised by the call itself are dropped
// (they tell of internal steps, such as a difference taken at half scale
// after it overflowed, not of the result).

#include <cstdint>

namespace kelvara {

// MXCSR with all exceptions masked, round to nearest, no flushing, no flags.
constexpr std::uint32_t kDefaultMxcsr = 0x1F80;

// Holds the default environment from construction to destruction and then
// restores the host's MXCSR. The asm statements clobber memory, so no load,
// store or call moves across them; work that must run in the default
// environment must therefore reach memory or an outside call (the
// estimator's work does: it is a call of another translation unit).
class DefaultFloatEnvironment {
public:
    DefaultFloatEnvironment() {
        __asm__ volatile("stmxcsr %0" : "=m"(hostMxcsr_) : : "memory");
        __asm__ volatile("ldmxcsr %0" : : "m"(kDefaultMxcsr) : "memory");
    }
    ~DefaultFloatEnvironment() {
        __asm__ volatile("ldmxcsr %0" : : "m"(hostMxcsr_) : "memory");
    }
    DefaultFloatEnvironment(const DefaultFloatEnvironment&) = delete;
    DefaultFloatEnvironment& operator=(const DefaultFloatEnvironment&) = delete;

private:
    std::uint32_t hostMxcsr_ = 0;
};

}  // namespace kelvara

#endif
