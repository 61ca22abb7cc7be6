// libFuzzer target: drives the export with all five arguments and the
// samples taken from the input, the samples on read-only pages that end at
// an inaccessible page, and checks every result against the reference.
//
// Input: fromEnd, windowSize, sampleCount, startPosition as four
// little-endian int32, then the samples as doubles. sampleCount is replaced
// by the true number of samples unless it is <= 5 (a call rejected before
// anything is read), so that the call never lies about the array.

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "boundary/platform_heap.h"
#include "boundary/window_call.h"
#include "kelvara.h"
#include "reference_repeated_median.h"
#include "test_support.h"

namespace {

// Read-only copy of the samples whose last byte is the last byte before an
// inaccessible page, with an inaccessible page before the copy's pages too.
class GuardedSamples {
public:
    explicit GuardedSamples(const std::vector<double>& samples) {
        const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        const std::size_t bytes = samples.size() * sizeof(double);
        dataPages_ = (bytes + page - 1) / page;
        length_ = (dataPages_ + 2) * page;
        void* mapping = mmap(nullptr, length_, PROT_NONE,
                             MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapping == MAP_FAILED) std::abort();
        base_ = static_cast<unsigned char*>(mapping);
        unsigned char* data = base_ + page;
        if (mprotect(data, dataPages_ * page, PROT_READ | PROT_WRITE) != 0) std::abort();
        samples_ = reinterpret_cast<double*>(data + dataPages_ * page - bytes);
        if (bytes != 0) std::memcpy(samples_, samples.data(), bytes);
        if (mprotect(data, dataPages_ * page, PROT_READ) != 0) std::abort();
    }
    ~GuardedSamples() { munmap(base_, length_); }
    GuardedSamples(const GuardedSamples&) = delete;
    GuardedSamples& operator=(const GuardedSamples&) = delete;

    const double* data() const { return samples_; }

private:
    unsigned char* base_ = nullptr;
    std::size_t length_ = 0;
    std::size_t dataPages_ = 0;
    double* samples_ = nullptr;
};

std::int32_t readInt32(const std::uint8_t* bytes) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | bytes[i];
    std::int32_t result = 0;
    std::memcpy(&result, &value, sizeof result);
    return result;
}

// The reference behind the export's checks and copy; it takes no block.
double referenceSlope(double* window, std::int32_t n, double* slopes,
                      double* pointMedians, const kelvara::Heap& /*heap*/) {
    return kelvara_reference::repeatedMedianSlope(window, n, slopes, pointMedians);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    constexpr std::size_t kHeader = 16;
    if (size < kHeader) return 0;
    const std::int32_t fromEnd = readInt32(data);
    const std::int32_t windowSize = readInt32(data + 4);
    const std::int32_t rawCount = readInt32(data + 8);
    const std::int32_t startPosition = readInt32(data + 12);

    std::vector<double> samples((size - kHeader) / sizeof(double));
    if (!samples.empty()) {
        std::memcpy(samples.data(), data + kHeader, samples.size() * sizeof(double));
    }
    const auto trueCount = static_cast<std::int32_t>(samples.size());
    const std::int32_t sampleCount = rawCount <= 5 ? rawCount : trueCount;

    const GuardedSamples guarded(samples);
    const double got =
        repeatedMedian(guarded.data(), fromEnd, windowSize, sampleCount, startPosition);
    const kelvara::WindowRequest request{guarded.data(), fromEnd, windowSize,
                                         sampleCount, startPosition};
    const double expected =
        kelvara::evaluateRequest(request, kelvara::platformHeap(), referenceSlope);
    if (!kelvara_test::sameSlope(got, expected)) {
        std::fprintf(stderr, "export %s, reference %s (n = %d, count %d, start %d)\n",
                     kelvara_test::describe(got).c_str(),
                     kelvara_test::describe(expected).c_str(), windowSize,
                     sampleCount, startPosition);
        std::abort();
    }
    if (!kelvara::isAcceptedRequest(request) &&
        kelvara_test::bitsOf(got) != 0) {
        std::fprintf(stderr, "rejected call returned %s\n",
                     kelvara_test::describe(got).c_str());
        std::abort();
    }
    return 0;
}
