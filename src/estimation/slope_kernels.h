#ifndef KELVARA_ESTIMATION_SLOPE_KERNELS_H
#define KELVARA_ESTIMATION_SLOPE_KERNELS_H

#include <cstdint>

namespace kelvara {

// A closed range of slopes, [low, high].
struct Bracket {
    double low;
    double high;
};

struct OutsideCounts {
    std::int32_t below;  // slopes < low
    std::int32_t above;  // slopes > high
};

// Computes the slopes of point j to the points l in [begin, end) (j outside
// that range), (window[l] - window[j]) / (j - l) correctly rounded, stores
// them at out[l - begin] and adds to *counts how many fall below and above
// the bracket. Only for windows of finite samples below 2^1021 in
// magnitude, where no difference overflows.
using SlopesCountingKernel = void (*)(const double* window, std::int32_t begin,
                                      std::int32_t end, std::int32_t j,
                                      const Bracket& bracket, double* out,
                                      OutsideCounts* counts);

// The fastest kernel this processor and operating system support: AVX on
// x86-64 where available, SSE2 otherwise. All kernels give the same bits.
SlopesCountingKernel slopesCountingKernel();

// Every kernel this build has and whether this machine runs it, for tests
// and benchmarks to compare; *count receives their number.
struct NamedKernel {
    const char* name;
    SlopesCountingKernel kernel;
    bool (*supported)();
};
const NamedKernel* slopesCountingKernels(int* count);

}  // namespace kelvara

#endif
