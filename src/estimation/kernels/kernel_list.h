// The kernels every instruction set provides, each declared once here as
//   KELVARA_KERNEL(Result, kernel, (parameters), (arguments))
// under its contract; arguments names the parameters in order. No include
// guard: a file defines KELVARA_KERNEL, includes this list for one
// expansion per kernel, and undefines it. The list includes nothing and
// takes only the types of kernel_types.h, which the includer includes
// first, so it sits below every algorithm header. From it come
// KernelTable, KernelSet's kernels and the plain functions the library
// calls (kernel_choice.h), the sets' declarations (instruction_sets.h) and
// each set's table (kernels/*.cpp). Adding a kernel takes one entry here
// and its code in sse2.cpp and avx.cpp; avx2.cpp and avx512.cpp take the
// AVX one unless they define their own.

// Stores in pointMedians[0, n) the median of every point's n - 1 slopes,
// for a window of 2 <= n <= kLaneMaxPoints samples that are finite below
// 2^1021 in magnitude or infinite, at most one of each infinity (so no slope
// is NaN). Returns the points whose median is a zero (both middle values
// zero, for an even count) of a window of more than 8 points:
// pointMedians[j] is then not the sort's and must be recomputed
// (lane_medians.h).
KELVARA_KERNEL(PointMask, laneMedians,
               (const double* window, std::int32_t n, double* pointMedians),
               (window, n, pointMedians))

// Stores in lower[j] and upper[j], for every point j in [begin, end) of a
// window of n points, kSingleLaneMinPoints <= n <= the set's
// KernelSet::singleLaneMaxPoints, and maybe for a few points before begin,
// the values at the lower and upper middle ranks of its n - 1 quotients
// fl(fl(values[j] - values[l]) * fl(1 / (l - j))), l != j (the same value
// for an odd count). values holds the samples as the single-precision
// counting pass compares them: shifted, rounded, finite and at most 2^100
// in magnitude. 0 <= begin < end <= n (single_lane_limits.h).
KELVARA_KERNEL(void, singleLaneMiddles,
               (const float* values, std::int32_t n, std::int32_t begin, std::int32_t end,
                float* lower, float* upper),
               (values, n, begin, end, lower, upper))

// Stores in pointMedians[0, n) the median of every point's n - 1 slopes as
// the library's sort places them, for a window of 2 <= n <=
// kShortWindowMaxPoints samples of which none is finite at 2^1021 or more
// in magnitude (short_window.h).
KELVARA_KERNEL(void, shortWindowMedians,
               (const double* window, std::int32_t n, double* pointMedians),
               (window, n, pointMedians))

// The values at the middle indices of values[0, count), 2 <= count <= 8, as
// MiddlePair gives them (short_window.h).
KELVARA_KERNEL(MiddlePair, shortSortMiddle, (const double* values, std::int32_t count),
               (values, count))

// Stores point j's n - 1 slopes plainSlope(window[l], window[j], j, l) in
// order of l (l != j) in slopes[0, n - 1) and returns how many fall below
// and above the bracket. Only for windows where no difference of two
// finite samples overflows (finite samples below 2^1021 in magnitude;
// infinities are fine) (slope_kernels.h).
KELVARA_KERNEL(OutsideCounts, pointSlopesCounting,
               (const double* window, std::int32_t n, std::int32_t j, const Bracket& bracket,
                double* slopes),
               (window, n, j, bracket, slopes))

// Point j's n - 1 slopes as pointSlopesCounting computes them, but only
// those in [low, high) stored, moved to the front as they come: the rest
// never reach memory, which for a large window is most of the work. slopes
// has room for n - 1 doubles. The same windows only (slope_kernels.h).
KELVARA_KERNEL(InsideSlopes, pointSlopesInside,
               (const double* window, std::int32_t n, std::int32_t j, double low, double high,
                double* slopes),
               (window, n, j, low, high, slopes))

// pointSlopesInside's contract for a bracket [low, high] whose
// single-precision bounds apply (singleSlopeCountBounds gives them, so
// both ends are finite), with aboveHigh the least double above high:
// slopes in [low, aboveHigh) kept, the others counted. values holds the
// window's samples as the single-precision pass compares them, shifted by
// singleShiftOf's centre and rounded, for n <= kSingleSlopeCountsMaxPoints.
// Each slope is placed by its float quotient where that is sure, and only
// the others are divided exactly (slope_kernels.h).
KELVARA_KERNEL(InsideSlopes, pointSlopesInsideSingle,
               (const double* window, const float* values, std::int32_t n, std::int32_t j,
                const Bracket& bracket, double aboveHigh, const SingleSlopeCountBounds& bounds,
                double* slopes),
               (window, values, n, j, bracket, aboveHigh, bounds, slopes))

// For every point j of the window, counts[j] = below + kSlopesAboveUnit *
// above, below and above counting j's slopes (as pointSlopesCounting
// computes them) that lie below the bracket and above it: exact as doubles
// while n <= kSlopeCountsMaxPoints. Each pair is looked at once. A slope
// near a bound may be left uncounted, never counted wrongly: the counts
// are bounds from below. Near means within a relative 2^-48 (or 2^-1060)
// in double precision, and where the single-precision pass applies
// (singleSlopeCountBounds) within its wider margins. reciprocals is
// scratch of n doubles. For windows of 2 to kSlopeCountsMaxPoints points
// where no difference of two finite samples overflows and no slope is a
// NaN (slope_kernels.h).
KELVARA_KERNEL(void, windowSlopesOutside,
               (const double* window, std::int32_t n, const Bracket& bracket, double* counts,
                double* reciprocals),
               (window, n, bracket, counts, reciprocals))

// In rows (firstRow + k) mod rows.rows, k in [0, changes), gone[k] replaced
// by added[k]. Each row's values[0, count) are ascending and without NaN,
// values[-1] is -infinity and values[count, orderedReplacePadded(count)]
// are +infinity; gone[k] compares equal to one of its values (zeros of
// either sign are equal), added[k] is no NaN. Afterwards values[0, count)
// hold the others and added[k], ascending; the infinities around them are
// as they were (ordered_replace.h).
KELVARA_KERNEL(void, replaceOrdered,
               (const OrderedRows& rows, std::int32_t firstRow, const double* gone,
                const double* added, std::int32_t changes),
               (rows, firstRow, gone, added, changes))

// Sorts values[0, kSortKernelValues), which hold no NaN, ascending. Zeros
// of opposite signs compare equal and may end in either order
// (block_sorts.h).
KELVARA_KERNEL(void, sortSixtyFour, (double* values), (values))

// The same for values[0, kShortSortKernelValues).
KELVARA_KERNEL(void, sortThirtyTwo, (double* values), (values))
