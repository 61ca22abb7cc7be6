#ifndef KELVARA_ESTIMATION_KERNELS_BRACKET_SLOPE_COUNTING_H
#define KELVARA_ESTIMATION_KERNELS_BRACKET_SLOPE_COUNTING_H

// The slope-counting kernel (slope_kernels.h), written once over a Lanes
// type (instruction_sets.h).

#include <cstddef>
#include <cstdint>

#include "estimation/arithmetic/slope_arithmetic.h"
#include "estimation/kernels/slope_kernels.h"

namespace kelvara {
namespace kernels {

// The slopes of point j to the points l in [begin, end) (j outside that
// range), plainSlope(window[l], window[j], j, l), stored at out[l - begin]
// and counted below and above the bracket into *counts. kWidth lanes at a
// time, the step count j - l kept as a double (exact for every 32-bit
// value) and the counts as doubles (exact below 2^53); the lanes left over
// at the end one at a time.
template <typename Lanes>
void slopesCounting(const double* window, std::int32_t begin, std::int32_t end,
                    std::int32_t j, const Bracket& bracket, double* out,
                    OutsideCounts* counts) {
    using Vector = typename Lanes::Vector;
    std::int32_t l = begin;
    if (end - begin >= Lanes::kWidth) {
        const Vector pivot = Lanes::broadcast(window[j]);
        const Vector low = Lanes::broadcast(bracket.low);
        const Vector high = Lanes::broadcast(bracket.high);
        const Vector one = Lanes::broadcast(1.0);
        const Vector width = Lanes::broadcast(static_cast<double>(Lanes::kWidth));
        Vector steps =
            Lanes::sub(Lanes::broadcast(static_cast<double>(j - begin)), Lanes::laneIndices());
        Vector below = Lanes::broadcast(0.0);
        Vector above = below;
        for (; l + Lanes::kWidth <= end; l += Lanes::kWidth) {
            const Vector slope = Lanes::div(Lanes::sub(Lanes::load(window + l), pivot), steps);
            Lanes::store(out + (l - begin), slope);
            below = Lanes::add(below, Lanes::bitAnd(Lanes::less(slope, low), one));
            above = Lanes::add(above, Lanes::bitAnd(Lanes::less(high, slope), one));
            steps = Lanes::sub(steps, width);
        }
        counts->below += static_cast<std::int32_t>(Lanes::laneSum(below));
        counts->above += static_cast<std::int32_t>(Lanes::laneSum(above));
    }
    for (; l < end; ++l) {
        const double slope = plainSlope(window[l], window[j], j, l);
        out[l - begin] = slope;
        counts->below += slope < bracket.low ? 1 : 0;
        counts->above += slope > bracket.high ? 1 : 0;
    }
}

// The point slope-counting kernel's contract (slope_kernels.h): the slopes
// before j, then those after it.
template <typename Lanes>
OutsideCounts pointSlopesCounting(const double* window, std::int32_t n, std::int32_t j,
                                  const Bracket& bracket, double* slopes) {
    OutsideCounts counts{0, 0};
    slopesCounting<Lanes>(window, 0, j, j, bracket, slopes, &counts);
    slopesCounting<Lanes>(window, j + 1, n, j, bracket, slopes + j, &counts);
    return counts;
}

// Reciprocals of the distances d = l - r from a row's point r that the
// first two vectors of its row meet (rowsSlopesOutside), at kWidth + d:
// 1 / d rounded for d >= 1, and 0 for the lanes at or before the point,
// which do not count. Those vectors start at most kWidth + kRows - 3
// places before the point and end at most 2 kWidth after it, so offset
// kWidth and 4 kWidth entries hold them for up to kWidth rows.
template <typename Scalar, int kWidth>
struct HeadReciprocals {
    Scalar values[static_cast<std::size_t>(4 * kWidth)];
};

template <typename Scalar, int kWidth>
constexpr HeadReciprocals<Scalar, kWidth> headReciprocals() {
    HeadReciprocals<Scalar, kWidth> table{};
    for (int i = 0; i < 4 * kWidth; ++i) {
        const int d = i - kWidth;
        table.values[static_cast<std::size_t>(i)] =
            d >= 1 ? Scalar{1} / static_cast<Scalar>(d) : Scalar{0};
    }
    return table;
}

template <typename Scalar, int kWidth>
inline constexpr HeadReciprocals<Scalar, kWidth> kHeadReciprocals =
    headReciprocals<Scalar, kWidth>();

// One pass of counting every pair's slope against a bracket, in the
// Scalar type of the lanes that run it: the samples as the lanes compare
// them, the reciprocals of the distances, the bounds a quotient is counted
// against (slopeCountBounds and singleSlopeCountBounds give them), and the
// packed counts of each point, below + aboveUnit * above.
template <typename Scalar>
struct RowCounting {
    const Scalar* values;       // n samples, maybe shifted and rounded
    const Scalar* reciprocals;  // 1 / d rounded at [d - 1], d = 1 .. n - 1
    const double* window;       // the samples themselves, for exact slopes
    double low;                 // the bracket, for exact slopes
    double high;
    Scalar surelyBelow;  // a quotient below it: the slope is below low
    Scalar surelyAbove;  // a quotient above it: the slope is above high
    Scalar aboveUnit;
    Scalar* counts;  // n
};

// Rows [j, j + kRows) of a counting pass: each row's point r against every
// l in (r, n), counted for both points, the rows sharing each vector of
// samples and of counts of l. The vectors are aligned to end at n, so no
// row has a scalar tail. Lanes at or before a row's point lie in the first
// two vectors (the first starts at or after j - kWidth + 2, and kRows <=
// kWidth): there the reciprocals come from kHeadReciprocals, which masks
// those lanes, and past them from the pass's reciprocals. Every quotient
// is the difference times the reciprocal of the distance, counted against
// the widened bounds. Needs j >= kWidth - 2, so that the first vector
// starts inside the window, and j + kRows < n.
template <typename Lanes, int kRows>
void rowsSlopesOutside(const RowCounting<typename Lanes::Scalar>& pass, std::int32_t n,
                       std::int32_t j) {
    using Vector = typename Lanes::Vector;
    using Scalar = typename Lanes::Scalar;
    constexpr auto& head = kHeadReciprocals<Scalar, Lanes::kWidth>;
    static_assert(kRows <= Lanes::kWidth, "masked lanes lie in the first two vectors");
    const std::int32_t vectors = (n - j - 1 + Lanes::kWidth - 1) / Lanes::kWidth;
    std::int32_t l = n - vectors * Lanes::kWidth;
    const Vector zero = Lanes::broadcast(Scalar{0});
    const Vector one = Lanes::broadcast(Scalar{1});
    const Vector aboveUnit = Lanes::broadcast(pass.aboveUnit);
    Vector pivots[static_cast<std::size_t>(kRows)];
    Vector rowCounts[static_cast<std::size_t>(kRows)];
#pragma GCC unroll 4
    for (int r = 0; r < kRows; ++r) {
        pivots[static_cast<std::size_t>(r)] = Lanes::broadcast(pass.values[j + r]);
        rowCounts[static_cast<std::size_t>(r)] = zero;
    }
    // Adds a vector's below and above masks, weighted, to row r and to l.
    const auto count = [&](int r, Vector isBelow, Vector isAbove, Vector* countsOfL) {
        const Vector weighted =
            Lanes::add(Lanes::bitAnd(isBelow, one), Lanes::bitAnd(isAbove, aboveUnit));
        Vector& row = rowCounts[static_cast<std::size_t>(r)];
        row = Lanes::add(row, weighted);
        *countsOfL = Lanes::add(*countsOfL, weighted);
    };
    const Vector surelyBelow = Lanes::broadcast(pass.surelyBelow);
    const Vector surelyAbove = Lanes::broadcast(pass.surelyAbove);
    for (int first = 0; first < 2 && l < n; ++first, l += Lanes::kWidth) {
        const Vector atL = Lanes::load(pass.values + l);
        Vector countsOfL = Lanes::load(pass.counts + l);
#pragma GCC unroll 4
        for (int r = 0; r < kRows; ++r) {
            const Vector reciprocal = Lanes::load(head.values + (Lanes::kWidth + l - j - r));
            const Vector counted = Lanes::less(zero, reciprocal);
            const Vector quotient =
                Lanes::mul(Lanes::sub(pivots[static_cast<std::size_t>(r)], atL), reciprocal);
            count(r, Lanes::bitAnd(Lanes::less(quotient, surelyBelow), counted),
                  Lanes::bitAnd(Lanes::less(surelyAbove, quotient), counted), &countsOfL);
        }
        Lanes::store(pass.counts + l, countsOfL);
    }
    for (; l < n; l += Lanes::kWidth) {
        const Vector atL = Lanes::load(pass.values + l);
        Vector countsOfL = Lanes::load(pass.counts + l);
#pragma GCC unroll 4
        for (int r = 0; r < kRows; ++r) {
            // (values[j + r] - values[l]) / (l - j - r), all distances >= 1.
            const Vector quotient = Lanes::mul(Lanes::sub(pivots[static_cast<std::size_t>(r)], atL),
                                               Lanes::load(pass.reciprocals + (l - j - r - 1)));
            count(r, Lanes::less(quotient, surelyBelow), Lanes::less(surelyAbove, quotient),
                  &countsOfL);
        }
        Lanes::store(pass.counts + l, countsOfL);
    }
#pragma GCC unroll 4
    for (int r = 0; r < kRows; ++r) {
        pass.counts[j + r] += Lanes::laneSum(rowCounts[static_cast<std::size_t>(r)]);
    }
}

// Row j of a counting pass for the first rows, j < kWidth - 2, whose
// vectors aligned to end at n would start before the window: vectors from
// j + 1 instead, every lane counting, against the widened bounds, and the
// last slopes one at a time, divided exactly, against the bracket.
template <typename Lanes>
void leadingRowSlopesOutside(const RowCounting<typename Lanes::Scalar>& pass, std::int32_t n,
                             std::int32_t j) {
    using Vector = typename Lanes::Vector;
    using Scalar = typename Lanes::Scalar;
    const Vector one = Lanes::broadcast(Scalar{1});
    const Vector aboveUnit = Lanes::broadcast(pass.aboveUnit);
    const Vector pivot = Lanes::broadcast(pass.values[j]);
    const Vector surelyBelow = Lanes::broadcast(pass.surelyBelow);
    const Vector surelyAbove = Lanes::broadcast(pass.surelyAbove);
    Vector rowCounts = Lanes::broadcast(Scalar{0});
    std::int32_t l = j + 1;
    for (; l + Lanes::kWidth <= n; l += Lanes::kWidth) {
        const Vector quotient = Lanes::mul(Lanes::sub(pivot, Lanes::load(pass.values + l)),
                                           Lanes::load(pass.reciprocals + (l - j - 1)));
        const Vector weighted =
            Lanes::add(Lanes::bitAnd(Lanes::less(quotient, surelyBelow), one),
                       Lanes::bitAnd(Lanes::less(surelyAbove, quotient), aboveUnit));
        rowCounts = Lanes::add(rowCounts, weighted);
        Lanes::store(pass.counts + l, Lanes::add(Lanes::load(pass.counts + l), weighted));
    }
    Scalar row = Lanes::laneSum(rowCounts);
    for (; l < n; ++l) {
        const double slope = plainSlope(pass.window[l], pass.window[j], j, l);
        const Scalar weighted = (slope < pass.low ? Scalar{1} : Scalar{0}) +
                                (slope > pass.high ? pass.aboveUnit : Scalar{0});
        pass.counts[l] += weighted;
        row += weighted;
    }
    pass.counts[j] += row;
}

// Every row of a counting pass, pass.counts zeroed before. Each pair is
// counted once, in its earlier point's row: both points see the same slope
// up to the sign of a zero, which no comparison with the bounds tells
// apart.
template <typename Lanes>
void countRows(const RowCounting<typename Lanes::Scalar>& pass, std::int32_t n) {
    constexpr int kRows = 2;
    std::int32_t j = 0;
    for (; j < Lanes::kWidth - 2 && j + 1 < n; ++j) leadingRowSlopesOutside<Lanes>(pass, n, j);
    for (; j + kRows < n; j += kRows) rowsSlopesOutside<Lanes, kRows>(pass, n, j);
    for (; j + 1 < n; ++j) rowsSlopesOutside<Lanes, 1>(pass, n, j);
}

// 1 / d rounded to a float at [d - 1], for every distance d of the
// single-precision pass.
struct SingleReciprocals {
    float values[kSingleSlopeCountsMaxPoints];
};

constexpr SingleReciprocals singleReciprocals() {
    SingleReciprocals table{};
    for (std::int32_t d = 1; d <= kSingleSlopeCountsMaxPoints; ++d) {
        table.values[static_cast<std::size_t>(d - 1)] = 1.0F / static_cast<float>(d);
    }
    return table;
}

inline constexpr SingleReciprocals kSingleReciprocals = singleReciprocals();

// The single-precision pass of windowSlopesOutside (slope_kernels.h) where
// singleSlopeCountBounds allows it: the samples shifted by the window's
// centre and rounded to floats, twice as many lanes per register, the
// counts unpacked into counts at the end. False, and nothing written,
// where it does not apply.
template <typename SingleLanes>
bool singleWindowSlopesOutside(const double* window, std::int32_t n, const Bracket& bracket,
                               double* counts) {
    if (n > kSingleSlopeCountsMaxPoints) return false;
    const SingleShift shift = singleShiftOf(window, n);
    SingleSlopeCountBounds bounds{};
    if (!singleSlopeCountBounds(bracket, shift, &bounds)) return false;
    float values[kSingleSlopeCountsMaxPoints];
    float packed[kSingleSlopeCountsMaxPoints];
    for (std::int32_t l = 0; l < n; ++l) {
        values[l] = static_cast<float>(window[l] - shift.centre);
        packed[l] = 0.0F;
    }
    const RowCounting<float> pass{values,       kSingleReciprocals.values, window,
                                  bracket.low,  bracket.high,      bounds.surelyBelow,
                                  bounds.surelyAbove, kSingleSlopesAboveUnit, packed};
    countRows<SingleLanes>(pass, n);
    for (std::int32_t j = 0; j < n; ++j) {
        const OutsideCounts outside = unpackedSingleSlopeCounts(packed[j]);
        counts[j] = static_cast<double>(outside.below) +
                    kSlopesAboveUnit * static_cast<double>(outside.above);
    }
    return true;
}

// The window slope-counting kernel's contract (slope_kernels.h): in single
// precision where that applies, in double precision elsewhere.
template <typename Lanes, typename SingleLanes>
void windowSlopesOutside(const double* window, std::int32_t n, const Bracket& bracket,
                         double* counts, double* reciprocals) {
    if (singleWindowSlopesOutside<SingleLanes>(window, n, bracket, counts)) return;
    for (std::int32_t k = 0; k + 1 < n; ++k) reciprocals[k] = 1.0 / static_cast<double>(k + 1);
    for (std::int32_t p = 0; p < n; ++p) counts[p] = 0.0;
    const SlopeCountBounds bounds = slopeCountBounds(bracket);
    const RowCounting<double> pass{window,      reciprocals,        window,
                                   bracket.low, bracket.high,       bounds.surelyBelow,
                                   bounds.surelyAbove, kSlopesAboveUnit, counts};
    countRows<Lanes>(pass, n);
}

// The slopes of point j to the points l in [begin, end) (j outside that
// range) that lie in [low, high), appended to out at inside->kept in order
// of l, the others counted. Every vector stores its inside slopes
// compacted at out[kept], without a branch (the share of inside slopes
// ranges from almost none to most); the places it may write past them lie
// within this vector's share of out, so nothing beyond the point's n - 1
// places is written.
template <typename Lanes>
void slopesInside(const double* window, std::int32_t begin, std::int32_t end, std::int32_t j,
                  double low, double high, double* out, InsideSlopes* inside) {
    using Vector = typename Lanes::Vector;
    std::int32_t l = begin;
    std::int32_t kept = inside->kept;
    if (end - begin >= Lanes::kWidth) {
        const Vector pivot = Lanes::broadcast(window[j]);
        const Vector lowBound = Lanes::broadcast(low);
        const Vector highBound = Lanes::broadcast(high);
        const Vector one = Lanes::broadcast(1.0);
        const Vector width = Lanes::broadcast(static_cast<double>(Lanes::kWidth));
        Vector steps =
            Lanes::sub(Lanes::broadcast(static_cast<double>(j - begin)), Lanes::laneIndices());
        Vector below = Lanes::broadcast(0.0);
        const std::int32_t keptBefore = kept;
        for (; l + Lanes::kWidth <= end; l += Lanes::kWidth) {
            const Vector slope = Lanes::div(Lanes::sub(Lanes::load(window + l), pivot), steps);
            const Vector belowLow = Lanes::less(slope, lowBound);
            below = Lanes::add(below, Lanes::bitAnd(belowLow, one));
            const Vector keep = Lanes::bitAndNot(Lanes::less(slope, highBound), belowLow);
            kept += Lanes::storeKept(out + kept, slope, keep, Lanes::maskBits(keep));
            steps = Lanes::sub(steps, width);
        }
        // Those neither below nor kept lie at or above high.
        const auto counted = static_cast<std::int32_t>(l - begin);
        const auto countedBelow = static_cast<std::int32_t>(Lanes::laneSum(below));
        inside->below += countedBelow;
        inside->atOrAbove += counted - countedBelow - (kept - keptBefore);
    }
    for (; l < end; ++l) {
        const double slope = plainSlope(window[l], window[j], j, l);
        out[kept] = slope;
        kept += static_cast<std::int32_t>(slope >= low) & static_cast<std::int32_t>(slope < high);
        inside->below += slope < low ? 1 : 0;
        inside->atOrAbove += slope >= high ? 1 : 0;
    }
    inside->kept = kept;
}

// The inside-slopes kernel's contract (slope_kernels.h).
template <typename Lanes>
InsideSlopes pointSlopesInside(const double* window, std::int32_t n, std::int32_t j,
                               double low, double high, double* slopes) {
    InsideSlopes inside{0, 0, 0};
    slopesInside<Lanes>(window, 0, j, j, low, high, slopes, &inside);
    slopesInside<Lanes>(window, j + 1, n, j, low, high, slopes, &inside);
    return inside;
}

}  // namespace kernels
}  // namespace kelvara

#endif
