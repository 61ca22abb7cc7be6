#ifndef KELVARA_SERIES_ADAPTIVE_WINDOWS_H
#define KELVARA_SERIES_ADAPTIVE_WINDOWS_H

// Consecutive windows of a series, each by the cheaper of two ways that
// give the same bits: the incremental state (rolling_window.h), or from
// scratch as the one-call export computes it. The choice changes only the
// time.
//
// From scratch go:
//   - the first windows of a run: one, then a timed block, for the cost
//     to weigh the steps against;
//   - every window of a run too short to repay building the state (the
//     build costs as much as 6 to 150 windows from scratch);
//   - constant windows (linear time there, where the state would move
//     every slope for nothing), told from a count of the equal samples at
//     the newest end;
//   - every window of a stretch that follows blocks of steps that cost
//     more than a window from scratch (tied prices whose medians are
//     mostly zeros, say). Steps and windows from scratch are timed in
//     blocks, the tuning constants are in adaptive_windows.cpp.
// A window from scratch leaves the state behind; the next window it takes
// builds it again. A stretch from scratch lasts long enough for a build to
// weigh little beside it, and twice as long each time the state proves
// slower again.

#include <chrono>
#include <cstdint>

#include "rolling_window.h"

namespace kelvara {

// The time of blocks of a fixed number of events, one clock read per block.
class TimedBlock {
public:
    void restart();
    // Counts an event; true when it ends a block of size, whose time
    // meanNanoseconds then gives per event, and the next block begins.
    bool count(std::int32_t size);
    double meanNanoseconds(std::int32_t size) const { return elapsed_ / size; }

private:
    std::int32_t done_ = 0;
    std::chrono::steady_clock::time_point start_{};
    double elapsed_ = 0.0;
};

class AdaptiveWindows {
public:
    // Windows of n >= 2 points, windows of them in a row (kOpenEnded for a
    // stream); ready() tells whether the memory was had.
    static constexpr std::int32_t kOpenEnded = -1;
    AdaptiveWindows(std::int32_t n, std::int32_t windows);

    bool ready() const { return state_.ready(); }

    // Slope of the window first[0, n), the first of the run.
    double first(const double* first);

    // Slope of the window first[0, n) after the one at first - 1.
    double next(const double* first);

private:
    double slopeOf(const double* first);
    double stretchWindow(const double* first);
    double step(const double* first);
    void judgeBlock(double stepNanoseconds);

    std::int32_t n_;
    bool incremental_;            // the state may be used at all
    RollingWindow state_;
    bool stateCurrent_ = false;   // the state holds the last window
    std::int32_t equalRun_ = 0;   // newest samples with the newest's bits
    double scratchNanoseconds_ = 0.0;  // running mean per window; 0 until measured
    TimedBlock scratchBlock_;
    TimedBlock stepBlock_;
    std::int32_t blocksSinceBuild_ = 0;
    std::int32_t strikes_ = 0;         // blocks in a row of slower steps
    std::int32_t scratchLeft_ = 0;     // windows from scratch to go
    std::int32_t stretch_;             // windows of the next stretch
};

}  // namespace kelvara

#endif
