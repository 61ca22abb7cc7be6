// Every read and write of the estimator stays inside its blocks, on the
// kernel set of this repetition (kernel_set_switch.cpp), AVX-512 included,
// which neither the sanitizers (the kernel files are built without their
// instrumentation) nor valgrind (no AVX-512) can watch. Each block, the
// window, the two scratch arrays and every block the estimator takes from
// its heap, sits against a page that faults on any access: once ending
// where that page begins, once beginning where one ends. A stray access
// kills the program; the result is compared with the reference as well.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <random>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "estimation/repeated_median.h"
#include "reference/estimators.h"
#include "test_support.h"
#include "window_kinds.h"

namespace {

using namespace kelvara_test;

// Which side of a block touches its guard page.
enum class GuardedSide { kEnd, kStart };

std::size_t pageSize() {
#if defined(_WIN32)
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwPageSize;
#else
    return static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
#endif
}

// Pages readable and writable, the first and the last of them not at all.
struct GuardedMapping {
    unsigned char* base;
    std::size_t bytes;
};

GuardedMapping mapGuarded(std::size_t dataPages) {
    const std::size_t page = pageSize();
    const std::size_t bytes = (dataPages + 2) * page;
#if defined(_WIN32)
    auto* base = static_cast<unsigned char*>(
        VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    if (base == nullptr) return {nullptr, 0};
    DWORD old = 0;
    VirtualProtect(base, page, PAGE_NOACCESS, &old);
    VirtualProtect(base + bytes - page, page, PAGE_NOACCESS, &old);
#else
    void* mapped = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return {nullptr, 0};
    auto* base = static_cast<unsigned char*>(mapped);
    mprotect(base, page, PROT_NONE);
    mprotect(base + bytes - page, page, PROT_NONE);
#endif
    return {base, bytes};
}

void unmapGuarded(const GuardedMapping& mapping) {
#if defined(_WIN32)
    VirtualFree(mapping.base, 0, MEM_RELEASE);
#else
    munmap(mapping.base, mapping.bytes);
#endif
}

// Blocks placed against a guard page on the side set in `side`; each
// block's mapping is kept until it is released.
struct GuardedBlocks {
    GuardedSide side = GuardedSide::kEnd;
    std::map<void*, GuardedMapping> mappings;

    // A block of bytes aligned to alignment (a power of two): against the
    // guard page at its end, but for the bytes that round it up to that.
    void* allocate(std::size_t bytes, std::size_t alignment) {
        const std::size_t page = pageSize();
        const std::size_t rounded = (bytes + alignment - 1) / alignment * alignment;
        const std::size_t dataPages = rounded == 0 ? 1 : (rounded + page - 1) / page;
        const GuardedMapping mapping = mapGuarded(dataPages);
        if (mapping.base == nullptr) return nullptr;
        unsigned char* const first = mapping.base + page;
        unsigned char* const block =
            side == GuardedSide::kStart ? first : first + dataPages * page - rounded;
        mappings.emplace(block, mapping);
        return block;
    }

    void release(void* block) {
        const auto found = mappings.find(block);
        ASSERT_NE(found, mappings.end()) << "a block the heap never gave";
        unmapGuarded(found->second);
        mappings.erase(found);
    }
};

GuardedBlocks guardedBlocks;

// As the platform's heap aligns its blocks: for any type.
const kelvara::Heap kGuardedHeap = {
    [](std::size_t bytes) { return guardedBlocks.allocate(bytes, alignof(std::max_align_t)); },
    [](void* block) { guardedBlocks.release(block); },
};

// The estimator on window, every block against a guard page on side.
double guardedEstimate(const std::vector<double>& window, GuardedSide side) {
    guardedBlocks.side = side;
    const std::size_t bytes = window.size() * sizeof(double);
    // The export's three blocks hold doubles alone: a double's alignment
    // puts their ends right at the guard page.
    auto* samples = static_cast<double*>(guardedBlocks.allocate(bytes, alignof(double)));
    auto* slopes = static_cast<double*>(guardedBlocks.allocate(bytes, alignof(double)));
    auto* pointMedians = static_cast<double*>(guardedBlocks.allocate(bytes, alignof(double)));
    std::copy(window.begin(), window.end(), samples);
    const double result = kelvara::repeatedMedianSlope(
        samples, static_cast<std::int32_t>(window.size()), slopes, pointMedians, kGuardedHeap);
    EXPECT_TRUE(sameBits(std::vector<double>(samples, samples + window.size()), window))
        << "the window was written";
    guardedBlocks.release(pointMedians);
    guardedBlocks.release(slopes);
    guardedBlocks.release(samples);
    return result;
}

void expectGuardedMatchesReference(const std::vector<double>& window, const char* kind) {
    const double expected = estimate<ReferenceEstimator>(window);
    for (const GuardedSide side : {GuardedSide::kEnd, GuardedSide::kStart}) {
        const double got = guardedEstimate(window, side);
        ASSERT_TRUE(sameSlope(got, expected))
            << kind << ", n = " << window.size() << (side == GuardedSide::kEnd ? ", end" : ", start")
            << ": library " << describe(got) << ", reference " << describe(expected);
    }
    ASSERT_TRUE(guardedBlocks.mappings.empty()) << "a block was not released";
}

// Every size through the short, lane, single-lane and bracketed paths, and a
// few beyond, on every kind of host window.
TEST(GuardPages, EveryPathStaysInsideItsBlocks) {
    std::vector<std::size_t> sizes;
    for (std::size_t n = 2; n <= 260; ++n) sizes.push_back(n);
    for (std::size_t n : {511u, 1024u, 1500u}) sizes.push_back(n);
    for (const auto& kind : hostWindowKinds()) {
        std::mt19937_64 rng(91);
        for (const std::size_t n : sizes) {
            expectGuardedMatchesReference(kind.generate(rng, n), kind.name);
        }
    }
}

}  // namespace
