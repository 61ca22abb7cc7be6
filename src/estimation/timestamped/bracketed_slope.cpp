#include "estimation/timestamped/bracketed_slope.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

#include "estimation/timestamped/point_medians.h"
#include "estimation/timestamped/slope_counting.h"

namespace kelvara {

namespace {

// Tuning: rounds before giving up; points sampled a round (at least
// kMinSamples, at most the open points, else kSampleShare * sqrt(open));
// the bracket's margin in standard deviations of a sample rank; open points
// few enough to finish (kFinishShare * sqrt(n), at least kMinFinish).
constexpr int kMaxRounds = 12;
constexpr std::int32_t kMinSamples = 64;
constexpr double kSampleShare = 4.0;
constexpr double kMarginDeviations = 3.0;
constexpr double kFinishShare = 4.0;
constexpr std::int32_t kMinFinish = 64;

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// The search's working memory, all from one block.
struct Search {
    const double* x;
    const double* y;
    std::int32_t n;
    SlopeCounter* counter;
    std::int32_t* partners;  // points of another x, per point
    std::int32_t* belowLo;   // slopes below lo, per point
    std::int32_t* upToHi;    // slopes at most hi, per point
    std::int32_t* open;      // the open points, `openCount` of them
    double* medians;         // exact medians of samples or open points
    double* scratch;         // n doubles for pointSlopeMedian
    std::int32_t openCount;
    std::int32_t settledBelow;  // medians surely below lo
    std::int32_t settledAbove;  // medians surely above hi
    double lo;
    double hi;
    std::uint64_t random;
};

std::size_t searchBytes(std::int32_t n) {
    const auto size = static_cast<std::size_t>(n);
    return slopeCounterBytes(n) + 2 * size * sizeof(double) + 4 * size * sizeof(std::int32_t);
}

void layOut(Search* search, char* memory) {
    const auto size = static_cast<std::ptrdiff_t>(search->n);
    auto* const doubles =
        static_cast<double*>(static_cast<void*>(memory + slopeCounterBytes(search->n)));
    auto* const ints = static_cast<std::int32_t*>(static_cast<void*>(doubles + 2 * size));
    search->medians = doubles;
    search->scratch = doubles + size;
    search->partners = ints;
    search->belowLo = ints + size;
    search->upToHi = ints + 2 * size;
    search->open = ints + 3 * size;
}

// A fixed pseudo-random sequence (xorshift64), so that results and their
// speed repeat.
std::int32_t nextIndex(Search* search, std::int32_t bound) {
    search->random ^= search->random << 13U;
    search->random ^= search->random >> 7U;
    search->random ^= search->random << 17U;
    return static_cast<std::int32_t>(search->random % static_cast<std::uint64_t>(bound));
}

// Where point j's median surely lies against [lo, hi], from its counts: its
// median is the slope of rank k (0-based) or the mean of ranks k, k + 1.
enum class Place { below, open, above };

Place placeOf(const Search& search, std::int32_t j) {
    const std::int32_t partners = search.partners[j];
    const std::int32_t k = (partners - 1) / 2;
    const bool even = partners % 2 == 0;
    if (search.belowLo[j] >= k + (even ? 2 : 1)) return Place::below;
    if (search.upToHi[j] <= k) return Place::above;
    return Place::open;
}

// The bracket of the target ranks among the open points, from a sample of
// their exact medians, within [lo, hi]; marginScale widens it after a miss.
bool drawBracket(Search* search, std::int32_t firstRank, std::int32_t lastRank,
                 double marginScale, double* lo, double* hi) {
    const std::int32_t open = search->openCount;
    const auto share = static_cast<std::int32_t>(kSampleShare * std::sqrt(open));
    const std::int32_t samples = std::min(open, std::max(kMinSamples, share));
    for (std::int32_t s = 0; s < samples; ++s) {
        const std::int32_t j = search->open[nextIndex(search, open)];
        search->medians[s] = pointSlopeMedian(search->x, search->y, search->n, j, search->scratch);
        if (std::isnan(search->medians[s])) return false;
    }
    std::sort(search->medians, search->medians + samples);
    const double perOpen = static_cast<double>(samples) / open;
    const auto margin = static_cast<std::int32_t>(
        marginScale * kMarginDeviations * 0.5 * std::sqrt(static_cast<double>(samples)) + 1.0);
    const auto low = static_cast<std::int32_t>((firstRank - search->settledBelow) * perOpen) - margin;
    const auto high = static_cast<std::int32_t>((lastRank - search->settledBelow) * perOpen) + margin;
    *lo = low >= 0 ? std::max(search->lo, search->medians[low]) : search->lo;
    *hi = high < samples ? std::min(search->hi, search->medians[high]) : search->hi;
    return true;
}

// Counts against a bound; an infinite bound counts nothing or everything.
bool countBelowBound(Search* search, double lo, double hi) {
    if (lo == -kInfinity) {
        std::fill(search->belowLo, search->belowLo + search->n, 0);
    } else {
        if (!thresholdIsCountable(lo)) return false;
        countSlopesBelow(search->counter, lo, search->belowLo);
    }
    if (hi == kInfinity) {
        std::copy(search->partners, search->partners + search->n, search->upToHi);
        return true;
    }
    if (!upToIsCountable(hi)) return false;
    countSlopesUpTo(search->counter, hi, search->upToHi);
    return true;
}

// Settles the open points against [lo, hi] if the target ranks stay among
// the open ones; false, nothing changed, where the bracket missed them.
bool narrow(Search* search, std::int32_t firstRank, std::int32_t lastRank, double lo, double hi) {
    std::int32_t below = search->settledBelow;
    std::int32_t above = search->settledAbove;
    for (std::int32_t i = 0; i < search->openCount; ++i) {
        const Place place = placeOf(*search, search->open[i]);
        below += place == Place::below ? 1 : 0;
        above += place == Place::above ? 1 : 0;
    }
    if (below > firstRank || above > search->n - 1 - lastRank) return false;
    std::int32_t kept = 0;
    for (std::int32_t i = 0; i < search->openCount; ++i) {
        if (placeOf(*search, search->open[i]) == Place::open) search->open[kept++] = search->open[i];
    }
    search->openCount = kept;
    search->settledBelow = below;
    search->settledAbove = above;
    search->lo = lo;
    search->hi = hi;
    return true;
}

// The exact medians of the open points; the result where the settled
// counts place the target ranks among those within [lo, hi].
bool finish(Search* search, std::int32_t firstRank, std::int32_t lastRank, double* slope) {
    std::int32_t inside = 0;
    std::int32_t below = search->settledBelow;
    std::int32_t above = search->settledAbove;
    for (std::int32_t i = 0; i < search->openCount; ++i) {
        const double median = pointSlopeMedian(search->x, search->y, search->n, search->open[i],
                                               search->scratch);
        if (median < search->lo) {
            ++below;
        } else if (median > search->hi) {
            ++above;
        } else {
            search->medians[inside++] = median;
        }
    }
    if (below > firstRank || above > search->n - 1 - lastRank) return false;
    std::sort(search->medians, search->medians + inside);
    const double lower = search->medians[firstRank - below];
    const double upper = search->medians[lastRank - below];
    *slope = firstRank == lastRank ? lower : (lower + upper) / 2.0;
    return true;
}

bool findSlope(Search* search, double* slope) {
    countPartners(search->counter, search->partners);
    for (std::int32_t j = 0; j < search->n; ++j) {
        if (search->partners[j] == 0) return false;
    }
    const std::int32_t firstRank = (search->n - 1) / 2;
    const std::int32_t lastRank = search->n / 2;
    const auto enough = std::max(
        kMinFinish, static_cast<std::int32_t>(kFinishShare * std::sqrt(search->n)));
    double marginScale = 1.0;
    for (int round = 0; round < kMaxRounds && search->openCount > enough; ++round) {
        double lo = search->lo;
        double hi = search->hi;
        if (!drawBracket(search, firstRank, lastRank, marginScale, &lo, &hi)) return false;
        if (!countBelowBound(search, lo, hi)) return false;
        if (narrow(search, firstRank, lastRank, lo, hi)) {
            marginScale = 1.0;
        } else {
            marginScale *= 2.0;
        }
    }
    return finish(search, firstRank, lastRank, slope);
}

}  // namespace

bool bracketedSiegelSlope(const double* x, const double* y, std::int32_t n,
                          const Heap& heap, double* slope) {
    void* const memory = heap.allocate(searchBytes(n));
    if (memory == nullptr) return false;
    Search state{};
    state.x = x;
    state.y = y;
    state.n = n;
    state.counter = makeSlopeCounter(x, y, n, memory);
    state.openCount = n;
    state.lo = -kInfinity;
    state.hi = kInfinity;
    state.random = 0x9E3779B97F4A7C15U;
    bool found = false;
    if (state.counter != nullptr) {
        layOut(&state, static_cast<char*>(memory));
        for (std::int32_t j = 0; j < n; ++j) state.open[j] = j;
        found = findSlope(&state, slope);
    }
    heap.release(memory);
    return found;
}

}  // namespace kelvara
