// How deep the shipped module's calls reach into the host's stack: the
// export runs on a thread whose stack is painted first, and the depth of
// the paint it overwrote, beyond what a rejected call overwrites, must stay
// under the 16 KiB the contract promises. Every window kind of the
// benchmark, at sizes that reach each path, with the kernel set the
// machine chooses.

#include <gtest/gtest.h>
#include <pthread.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "host_cases.h"
#include "window_kinds.h"

namespace {

using namespace kelvara_test;

constexpr std::size_t kPromisedStackBytes = 16 * 1024;
constexpr std::size_t kThreadStackBytes = 1024 * 1024;
constexpr unsigned char kPaint = 0xA5;

struct Calls {
    const std::vector<std::vector<double>>* windows;
    double sum;
};

void* callEveryWindow(void* argument) {
    auto* calls = static_cast<Calls*>(argument);
    for (const std::vector<double>& window : *calls->windows) {
        // The window is the array's front: windowSize one less than the count.
        std::vector<double> samples(window);
        samples.push_back(0.0);
        calls->sum += exported()(samples.data(), 0, static_cast<std::int32_t>(window.size()),
                                 static_cast<std::int32_t>(samples.size()), 0);
    }
    return nullptr;
}

// Bytes of a painted thread stack that the calls overwrote, thread start
// and C++ frames included; 0 where the thread did not run.
std::size_t stackTouchedBy(const std::vector<std::vector<double>>& windows) {
    std::vector<unsigned char> stack(kThreadStackBytes + 4096);
    // pthread_attr_setstack wants page alignment on some systems.
    const auto address = reinterpret_cast<std::uintptr_t>(stack.data());
    unsigned char* base = stack.data() + ((4096 - address % 4096) % 4096);
    std::memset(base, kPaint, kThreadStackBytes);
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstack(&attributes, base, kThreadStackBytes);
    Calls calls{&windows, 0.0};
    pthread_t thread;
    const bool started = pthread_create(&thread, &attributes, callEveryWindow, &calls) == 0;
    pthread_attr_destroy(&attributes);
    if (!started) return 0;
    pthread_join(thread, nullptr);
    std::size_t untouched = 0;
    while (untouched < kThreadStackBytes && base[untouched] == kPaint) ++untouched;
    return kThreadStackBytes - untouched;
}

TEST(Module, StaysWithinItsStackPromise) {
    ASSERT_NE(exported(), nullptr);
    // A window of one point is rejected before any estimator frame.
    const std::size_t baseline = stackTouchedBy({{1.0}});
    ASSERT_GT(baseline, 0U) << "the painted thread did not start";
    std::vector<std::vector<double>> windows;
    std::mt19937_64 rng(41);
    for (std::size_t n : {2U, 8U, 9U, 16U, 36U, 48U, 64U, 96U, 100U, 128U, 129U, 256U, 512U,
                          2048U}) {
        for (const WindowKind& kind : hostWindowKinds()) windows.push_back(kind.generate(rng, n));
    }
    // The most empty values the proxies take, and at 2,048 points the
    // large-window path beneath them.
    for (std::size_t n : {64U, 300U, 2048U}) {
        auto window = window_kinds::centsWalk(rng, n);
        for (std::size_t k = 0; k < 32; ++k) window[(k * 37 + 5) % n] = kMax;
        windows.push_back(window);
    }
    const std::size_t touched = stackTouchedBy(windows);
    ASSERT_GT(touched, 0U) << "the painted thread did not start";
    EXPECT_LT(touched - baseline, kPromisedStackBytes)
        << touched << " bytes touched, " << baseline << " by a rejected call";
}

}  // namespace
