#ifndef KELVARA_CORE_SERIES_CORE_H
#define KELVARA_CORE_SERIES_CORE_H

// The core as the series library sees it, and all of it that it may use.
// The series library builds its incremental windows on the same estimator
// and kernels as the one-call export, so that every window has the
// export's bits. It reaches the core through this header alone (a test
// reads series/src for any other include of src/), and takes from it:
//
//   DefaultFloatEnvironment        the export's floating-point environment,
//                                  for the length of each exported call
//   repeatedMedianSlope, Heap      a window computed from scratch, as the
//                                  export computes it
//   repeatedMedianOfPointMedians   the final median of point medians, with
//                                  the sort's bits
//   classifyWindow, WindowClass    what a window's samples allow
//   the chosen set's kernels       the block sorts (sortSixtyFour,
//                                  sortThirtyTwo), replaceOrdered and its
//                                  layout (OrderedRows, kOrderedReplaceStep),
//                                  pointSlopesInside
//   sortByNetwork                  a handful of values sorted at once
//   plainSlope, midpoint,          the slope arithmetic, rounding for
//   middleRanks, containsNaN       rounding, and the medians' ranks
//   nextAbove                      the next double up, for exact bounds
//   siegelLine, levelAt            the Siegel line of points at any x

#include "boundary/float_environment.h"
#include "estimation/order_statistics/block_sorts.h"
#include "estimation/order_statistics/exact_median.h"
#include "estimation/arithmetic/exact_slope_compare.h"
#include "estimation/kernels/kernel_choice.h"
#include "estimation/order_statistics/ordered_replace.h"
#include "estimation/repeated_median.h"
#include "estimation/timestamped/siegel_line.h"
#include "estimation/arithmetic/slope_arithmetic.h"
#include "estimation/order_statistics/sort_by_network.h"
#include "estimation/window_class.h"
#include "estimation/working_heap.h"

#endif
