#ifndef KELVARA_ESTIMATION_RANK_NETWORKS_H
#define KELVARA_ESTIMATION_RANK_NETWORKS_H

// Comparator networks, built at compile time, that sort a fixed number of
// inputs or find the values at one or two adjacent ranks of them.
//
// Start from Batcher's odd-even merge sort on the next power of two, the
// lanes without a real input being +infinity. Comparators that meet such a
// padding value are folded away (against +infinity a compare-exchange keeps
// or swaps, so it becomes a renaming of registers). Then, walking back from
// the two wanted outputs, only the comparators that feed them are kept. A
// rank network takes the fewer comparators of two placements of the
// inputs: in the first lanes, or spread so that the halves of every merge
// are as near in size as they can be.
// The result reads and writes registers [0, inputs); after it, register
// lowerOut holds the value at rank lowerRank and upperOut that at upperRank
// (for values without NaN; which of +0.0 and -0.0 ends there is not fixed).

#include <cstdint>

namespace kelvara {

struct Comparator {
    std::uint8_t low;   // receives the smaller value
    std::uint8_t high;  // receives the larger value
};

// Largest input count a network is built for.
constexpr int kRankNetworkMaxInputs = 128;
// Comparators of Batcher's network on 128 lanes, the most any network has.
constexpr int kRankNetworkMaxComparators = 1471;

struct RankNetwork {
    Comparator comparators[kRankNetworkMaxComparators];
    int size;
    int lowerOut;
    int upperOut;
};

namespace rank_network_detail {

constexpr int nextPowerOfTwo(int n) {
    int p = 1;
    while (p < n) p *= 2;
    return p;
}

// One step of batcherMerge: lanes first, first + 2 stride, ... of the
// merge; their even and odd lanes merged (childrenDone) or not yet.
struct MergeFrame {
    int first;
    int stride;
    bool childrenDone;
};

// Batcher's odd-even merge of lanes [first, first + count), whose halves
// are sorted: the even and the odd lanes are merged first, each depth
// first, then neighbours stride apart compared. The recursion runs on a
// stack of frames, one per stride and side.
constexpr void batcherMerge(int first, int count, Comparator* out, int& size) {
    MergeFrame stack[2 * 8] = {};
    int depth = 0;
    stack[depth++] = MergeFrame{first, 1, false};
    while (depth > 0) {
        MergeFrame& frame = stack[depth - 1];
        const int step = 2 * frame.stride;
        if (step >= count) {
            out[size++] = Comparator{static_cast<std::uint8_t>(frame.first),
                                     static_cast<std::uint8_t>(frame.first + frame.stride)};
            --depth;
            continue;
        }
        if (!frame.childrenDone) {
            frame.childrenDone = true;
            const MergeFrame even{frame.first, step, false};
            const MergeFrame odd{frame.first + frame.stride, step, false};
            stack[depth++] = odd;
            stack[depth++] = even;
            continue;
        }
        for (int i = frame.first + frame.stride; i + frame.stride < frame.first + count;
             i += step) {
            out[size++] = Comparator{static_cast<std::uint8_t>(i),
                                     static_cast<std::uint8_t>(i + frame.stride)};
        }
        --depth;
    }
}

// Batcher's odd-even merge sort on p lanes (p a power of two), depth first:
// each half is sorted to the end before the other starts, so that few
// values are live at a time. After every pair of lanes, the merges of all
// blocks that end there, smallest first. Returns the number of comparators
// written to out.
constexpr int batcherNetwork(int p, Comparator* out) {
    int size = 0;
    for (int end = 2; end <= p; end += 2) {
        for (int count = 2; count <= p && end % count == 0; count *= 2) {
            batcherMerge(end - count, count, out, size);
        }
    }
    return size;
}

constexpr int kPadding = -1;

// Inputs [firstInput, firstInput + inputs) over lanes [firstLane, firstLane
// + lanes) (lanes a power of two, inputs <= lanes).
struct SpreadRange {
    int firstLane;
    int lanes;
    int firstInput;
    int inputs;
};

// Inputs [0, inputs) over lanes [0, lanes): the lower half of a range's
// lanes takes the larger half of its inputs, down to single lanes.
// registerOf[lane] receives the input placed there; the other entries are
// left alone.
constexpr void spreadInputs(int lanes, int inputs, int* registerOf) {
    SpreadRange pending[2 * kRankNetworkMaxInputs] = {};
    int count = 0;
    pending[count++] = SpreadRange{0, lanes, 0, inputs};
    while (count > 0) {
        const SpreadRange range = pending[--count];
        if (range.lanes == 1) {
            if (range.inputs == 1) registerOf[range.firstLane] = range.firstInput;
            continue;
        }
        const int half = range.lanes / 2;
        const int lower = (range.inputs + 1) / 2;
        pending[count++] = SpreadRange{range.firstLane, half, range.firstInput, lower};
        pending[count++] = SpreadRange{range.firstLane + half, half, range.firstInput + lower,
                                       range.inputs - lower};
    }
}

// Batcher's network on the next power of two, the lanes without an input
// holding +infinity, folded to the real inputs: input i in lane i, or
// spread over the lanes (spreadInputs). registerOf[lane] receives the
// register that ends holding each output lane; the real values end in
// lanes [0, inputs), in order.
constexpr RankNetwork foldedBatcherNetwork(int inputs, bool spread, int* registerOf) {
    const int lanes = nextPowerOfTwo(inputs);
    Comparator batcher[kRankNetworkMaxComparators] = {};
    const int batcherSize = batcherNetwork(lanes, batcher);
    for (int lane = 0; lane < lanes; ++lane) {
        registerOf[lane] = !spread && lane < inputs ? lane : kPadding;
    }
    if (spread) spreadInputs(lanes, inputs, registerOf);
    RankNetwork folded{};
    for (int c = 0; c < batcherSize; ++c) {
        const int low = registerOf[batcher[c].low];
        const int high = registerOf[batcher[c].high];
        if (high == kPadding) continue;  // the smaller value stays low
        if (low == kPadding) {           // the real value moves down
            registerOf[batcher[c].low] = high;
            registerOf[batcher[c].high] = kPadding;
            continue;
        }
        folded.comparators[folded.size++] = Comparator{
            static_cast<std::uint8_t>(low), static_cast<std::uint8_t>(high)};
    }
    return folded;
}

constexpr RankNetwork prunedRankNetwork(int inputs, bool spread, int lowerRank,
                                        int upperRank) {
    int registerOf[kRankNetworkMaxInputs] = {};
    const RankNetwork folded = foldedBatcherNetwork(inputs, spread, registerOf);
    RankNetwork network{};
    network.lowerOut = registerOf[lowerRank];
    network.upperOut = registerOf[upperRank];
    bool needed[kRankNetworkMaxInputs] = {};
    needed[network.lowerOut] = true;
    needed[network.upperOut] = true;
    bool kept[kRankNetworkMaxComparators] = {};
    for (int c = folded.size; c-- > 0;) {
        const Comparator& comparator = folded.comparators[c];
        if (needed[comparator.low] || needed[comparator.high]) {
            kept[c] = true;
            needed[comparator.low] = true;
            needed[comparator.high] = true;
        }
    }
    for (int c = 0; c < folded.size; ++c) {
        if (kept[c]) network.comparators[network.size++] = folded.comparators[c];
    }
    return network;
}

}  // namespace rank_network_detail

constexpr RankNetwork buildRankNetwork(int inputs, int lowerRank, int upperRank) {
    const RankNetwork inFirstLanes =
        rank_network_detail::prunedRankNetwork(inputs, false, lowerRank, upperRank);
    const RankNetwork spread =
        rank_network_detail::prunedRankNetwork(inputs, true, lowerRank, upperRank);
    return spread.size < inFirstLanes.size ? spread : inFirstLanes;
}

// A network that sorts inputs values: the folded network, whose outputs
// are in order in the registers registerOf[0], registerOf[1], ...
struct SortingNetwork {
    RankNetwork network;
    std::uint8_t outputOrder[kRankNetworkMaxInputs];
};

constexpr SortingNetwork buildSortingNetwork(int inputs) {
    int registerOf[kRankNetworkMaxInputs] = {};
    SortingNetwork sorting{};
    sorting.network = rank_network_detail::foldedBatcherNetwork(inputs, false, registerOf);
    for (int rank = 0; rank < inputs; ++rank) {
        sorting.outputOrder[rank] = static_cast<std::uint8_t>(registerOf[rank]);
    }
    return sorting;
}

// For each comparator of a network, whether it is the first to read its low
// and its high register: where a kernel computes an input just in time.
struct FirstReads {
    bool low[kRankNetworkMaxComparators];
    bool high[kRankNetworkMaxComparators];
    bool everyInputRead;
};

constexpr FirstReads firstReads(const RankNetwork& network, int inputs) {
    FirstReads reads{};
    bool read[kRankNetworkMaxInputs] = {};
    for (int c = 0; c < network.size; ++c) {
        const Comparator& comparator = network.comparators[c];
        reads.low[c] = !read[comparator.low];
        reads.high[c] = !read[comparator.high];
        read[comparator.low] = true;
        read[comparator.high] = true;
    }
    reads.everyInputRead = true;
    for (int input = 0; input < inputs; ++input) reads.everyInputRead &= read[input];
    return reads;
}

// The network for the median of one point's slopes in a window of n
// points: n inputs, the point's n - 1 slopes and +infinity in its own
// place, and the lower and upper middle ranks of the n - 1 slopes.
constexpr RankNetwork pointMedianNetwork(int n) {
    const int slopes = n - 1;
    const int lowerRank = (slopes - 1) / 2;
    const int upperRank = slopes % 2 == 0 ? lowerRank + 1 : lowerRank;
    return buildRankNetwork(n, lowerRank, upperRank);
}

}  // namespace kelvara

#endif
