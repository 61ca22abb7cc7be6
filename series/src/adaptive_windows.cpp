#include "adaptive_windows.h"

#include <cmath>
#include <cstring>

namespace kelvara {
namespace {

// A run of fewer than kFewWindowsBase + n / kPointsPerFewWindow windows is
// computed from scratch.
constexpr std::int32_t kFewWindowsBase = 8;
constexpr std::int32_t kPointsPerFewWindow = 32;
// A run starts with one untimed window from scratch (cold caches) and a
// timed block of kTimedBlock more, before the state is first built.
constexpr std::int32_t kTimedBlock = 16;
// Steps and windows from scratch are timed in blocks of kTimedBlock, one
// clock read at each end (a read costs about 20 ns; a step of 40 points
// about 500). The first block after a build, which refills more bands, is
// not weighed.
// A stretch from scratch starts after kStrikes blocks in a row whose steps
// cost more than kSlowerStepShare times a window from scratch: near one,
// the timings' noise and the build after each stretch would cost more
// than the stretches save.
constexpr double kSlowerStepShare = 1.1;
constexpr std::int32_t kStrikes = 2;
// A stretch from scratch: at least kFirstStretch windows and
// n / kPointsPerStretch, at most kLongestStretch times that.
constexpr std::int32_t kFirstStretch = 64;
constexpr std::int32_t kPointsPerStretch = 4;
constexpr std::int32_t kLongestStretch = 64;
// Weight of the newest block in the running mean of windows from scratch.
constexpr double kNewestWeight = 0.25;

std::uint64_t bitsOf(double value) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

bool sameBits(double a, double b) { return bitsOf(a) == bitsOf(b); }

std::int32_t firstStretch(std::int32_t n) {
    return n / kPointsPerStretch > kFirstStretch ? n / kPointsPerStretch : kFirstStretch;
}

bool repaysBuilding(std::int32_t n, std::int32_t windows) {
    return windows == AdaptiveWindows::kOpenEnded ||
           windows >= kFewWindowsBase + n / kPointsPerFewWindow;
}

}  // namespace

AdaptiveWindows::AdaptiveWindows(std::int32_t n, std::int32_t windows)
    : n_(n),
      incremental_(repaysBuilding(n, windows)),
      state_(n, incremental_),
      stretch_(firstStretch(n)) {}

double AdaptiveWindows::first(const double* first) {
    equalRun_ = 1;
    while (equalRun_ < n_ && sameBits(first[n_ - 1 - equalRun_], first[n_ - 1])) ++equalRun_;
    stateCurrent_ = false;
    scratchLeft_ = 1 + kTimedBlock;
    scratchBlock_.restart();
    return slopeOf(first);
}

double AdaptiveWindows::next(const double* first) {
    equalRun_ = sameBits(first[n_ - 1], first[n_ - 2]) ? equalRun_ + 1 : 1;
    return slopeOf(first);
}

double AdaptiveWindows::slopeOf(const double* first) {
    const bool constant = equalRun_ >= n_ && std::isfinite(first[n_ - 1]);
    if (!incremental_ || constant) {
        stateCurrent_ = false;
        return state_.fromScratch(first);
    }
    if (scratchLeft_ > 0) return stretchWindow(first);
    return step(first);
}

double AdaptiveWindows::stretchWindow(const double* first) {
    --scratchLeft_;
    stateCurrent_ = false;
    const double slope = state_.fromScratch(first);
    // The opening's first window is left untimed.
    if (scratchNanoseconds_ == 0.0 && scratchLeft_ == kTimedBlock) {
        scratchBlock_.restart();
        return slope;
    }
    if (scratchBlock_.count(kTimedBlock)) {
        const double mean = scratchBlock_.meanNanoseconds(kTimedBlock);
        scratchNanoseconds_ =
            scratchNanoseconds_ == 0.0 ? mean
                                       : scratchNanoseconds_ + kNewestWeight * (mean - scratchNanoseconds_);
    }
    return slope;
}

double AdaptiveWindows::step(const double* first) {
    if (!stateCurrent_) {
        stateCurrent_ = true;
        blocksSinceBuild_ = 0;
        strikes_ = 0;
        stepBlock_.restart();
        return state_.start(first);
    }
    const double slope = state_.advance(first);
    if (stepBlock_.count(kTimedBlock)) judgeBlock(stepBlock_.meanNanoseconds(kTimedBlock));
    return slope;
}

void AdaptiveWindows::judgeBlock(double stepNanoseconds) {
    if (++blocksSinceBuild_ == 1) return;
    strikes_ = stepNanoseconds > kSlowerStepShare * scratchNanoseconds_ ? strikes_ + 1 : 0;
    if (strikes_ < kStrikes) return;
    scratchLeft_ = stretch_;
    scratchBlock_.restart();
    if (stretch_ < kLongestStretch * firstStretch(n_)) stretch_ *= 2;
}

void TimedBlock::restart() {
    done_ = 0;
    start_ = std::chrono::steady_clock::now();
}

bool TimedBlock::count(std::int32_t size) {
    if (++done_ < size) return false;
    const auto now = std::chrono::steady_clock::now();
    elapsed_ = std::chrono::duration<double, std::nano>(now - start_).count();
    done_ = 0;
    start_ = now;
    return true;
}

}  // namespace kelvara
