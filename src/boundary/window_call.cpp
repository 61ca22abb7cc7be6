#include "boundary/window_call.h"

namespace kelvara {

bool isAcceptedRequest(const WindowRequest& request) {
    if (request.samples == nullptr) return false;
    if (request.windowSize < 2) return false;
    if (request.sampleCount <= 5) return false;
    if (request.startPosition < 0) return false;
    // Both counts are positive here, so the difference cannot overflow.
    if (request.startPosition >= request.sampleCount - request.windowSize) {
        return false;
    }
    const auto maxDoubles = static_cast<std::size_t>(-1) / sizeof(double);
    return static_cast<std::size_t>(request.windowSize) <= maxDoubles;
}

void copyWindow(const WindowRequest& request, double* window) {
    const std::int32_t n = request.windowSize;
    if (request.fromEnd != 0) {
        const double* front = request.samples +
                              (request.sampleCount - 1 - request.startPosition);
        for (std::int32_t i = 0; i < n; ++i) window[i] = *(front - i);
    } else {
        const double* front = request.samples + request.startPosition;
        for (std::int32_t i = 0; i < n; ++i) window[i] = front[i];
    }
}

namespace {

// The three working blocks of one call; any of them may be null after a
// failed allocation. Released by releaseBlocks in reverse order.
struct WorkingBlocks {
    double* slopes = nullptr;
    double* pointMedians = nullptr;
    double* window = nullptr;
};

bool allocateBlocks(const Heap& heap, std::int32_t n, WorkingBlocks* blocks) {
    const std::size_t bytes = static_cast<std::size_t>(n) * sizeof(double);
    blocks->slopes = static_cast<double*>(heap.allocate(bytes));
    if (blocks->slopes == nullptr) return false;
    blocks->pointMedians = static_cast<double*>(heap.allocate(bytes));
    if (blocks->pointMedians == nullptr) return false;
    blocks->window = static_cast<double*>(heap.allocate(bytes));
    return blocks->window != nullptr;
}

void releaseBlocks(const Heap& heap, const WorkingBlocks& blocks) {
    if (blocks.window != nullptr) heap.release(blocks.window);
    if (blocks.pointMedians != nullptr) heap.release(blocks.pointMedians);
    if (blocks.slopes != nullptr) heap.release(blocks.slopes);
}

}  // namespace

double evaluateRequest(const WindowRequest& request, const Heap& heap,
                       WindowEstimator estimate) {
    if (!isAcceptedRequest(request)) return 0.0;
    WorkingBlocks blocks;
    double slope = 0.0;
    if (allocateBlocks(heap, request.windowSize, &blocks)) {
        copyWindow(request, blocks.window);
        slope = estimate(blocks.window, request.windowSize, blocks.slopes,
                         blocks.pointMedians, heap);
    }
    releaseBlocks(heap, blocks);
    return slope;
}

}  // namespace kelvara
