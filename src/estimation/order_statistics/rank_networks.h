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
// A network can then be reordered to keep few values live, each register
// meeting the same comparators in the same order (fewLiveValuesOrder).

#include <cstdint>
#include <initializer_list>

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

namespace rank_network_detail {

constexpr int kNoComparator = -1;

// For every comparator, the next one that reads its low (nextLow) and its
// high (nextHigh) register, and for every register the first to read it.
struct RegisterReads {
    int nextLow[kRankNetworkMaxComparators];
    int nextHigh[kRankNetworkMaxComparators];
    int first[kRankNetworkMaxInputs];
};

constexpr RegisterReads registerReads(const RankNetwork& network) {
    RegisterReads reads{};
    for (int r = 0; r < kRankNetworkMaxInputs; ++r) reads.first[r] = kNoComparator;
    for (int c = network.size; c-- > 0;) {
        const Comparator& comparator = network.comparators[c];
        reads.nextLow[c] = reads.first[comparator.low];
        reads.nextHigh[c] = reads.first[comparator.high];
        reads.first[comparator.low] = c;
        reads.first[comparator.high] = c;
    }
    return reads;
}

// How well a ready comparator suits being placed next, as one number, the
// lower the better: first by the live values it adds (+1 per register not
// yet read, -1 per register it ends), then by the later and then the
// earlier of its registers' last writes, the later the better, and last by
// its low register, the lower the better.
constexpr std::int64_t placementKey(int liveGrowth, int laterWrite, int earlierWrite,
                                    int lowRegister) {
    constexpr std::int64_t kWrites = kRankNetworkMaxComparators + 1;  // writtenAt's range
    const std::int64_t growth = liveGrowth + 2;                        // in [0, 4]
    return ((growth * kWrites + (kWrites - 1 - laterWrite)) * kWrites +
            (kWrites - 1 - earlierWrite)) *
               kRankNetworkMaxInputs +
           lowRegister;
}

// Comparator c's placementKey, given which registers were read and when
// each was last written (writtenAt, 0 for an input). A register ends at c
// when no later comparator reads it and it holds no output.
constexpr std::int64_t placementKeyOf(const RankNetwork& network, const RegisterReads& reads,
                                      int c, const bool* read, const int* writtenAt) {
    const Comparator& comparator = network.comparators[c];
    // A register not read before: its value becomes live here.
    int liveGrowth = (read[comparator.low] ? 0 : 1) + (read[comparator.high] ? 0 : 1);
    const bool lowEnds = reads.nextLow[c] == kNoComparator && comparator.low != network.lowerOut &&
                         comparator.low != network.upperOut;
    const bool highEnds = reads.nextHigh[c] == kNoComparator &&
                          comparator.high != network.lowerOut &&
                          comparator.high != network.upperOut;
    liveGrowth -= (lowEnds ? 1 : 0) + (highEnds ? 1 : 0);
    const int low = writtenAt[comparator.low];
    const int high = writtenAt[comparator.high];
    return placementKey(liveGrowth, low > high ? low : high, low > high ? high : low,
                        comparator.low);
}

}  // namespace rank_network_detail

// The same comparators in an order that keeps few values live, so that
// more of them stay in registers: a comparator may be placed once every
// earlier reader of its registers is (so every register meets its
// comparators in the same order, and the outputs are network's, bit for
// bit); of those, the one with the lowest placementKey.
//
// A comparator becomes ready when it is the next reader of both its
// registers, which changes only for the two registers of the one just
// placed; and while it waits, nothing placed touches its registers, so its
// key stays as it was when it became ready. The ready ones are kept in a
// list with their keys (at most one per register). The kernels evaluate
// this at compile time for every window size; scanning every register and
// recomputing every key per placement made it most of their compile time.
constexpr RankNetwork fewLiveValuesOrder(const RankNetwork& network) {
    using rank_network_detail::kNoComparator;
    rank_network_detail::RegisterReads reads = rank_network_detail::registerReads(network);
    int* const next = reads.first;  // per register, its next reader not yet placed
    bool read[kRankNetworkMaxInputs] = {};
    int writtenAt[kRankNetworkMaxInputs] = {};
    int ready[kRankNetworkMaxInputs] = {};
    std::int64_t readyKeys[kRankNetworkMaxInputs] = {};
    int readyCount = 0;
    const auto addIfReady = [&](int c) {
        if (c == kNoComparator || next[network.comparators[c].low] != c ||
            next[network.comparators[c].high] != c) {
            return;
        }
        ready[readyCount] = c;
        readyKeys[readyCount++] =
            rank_network_detail::placementKeyOf(network, reads, c, read, writtenAt);
    };
    for (int reg = 0; reg < kRankNetworkMaxInputs; ++reg) {
        if (next[reg] != kNoComparator && network.comparators[next[reg]].low == reg) {
            addIfReady(next[reg]);
        }
    }
    RankNetwork ordered = network;
    for (int placed = 0; placed < network.size; ++placed) {
        int bestSlot = 0;
        for (int slot = 1; slot < readyCount; ++slot) {
            if (readyKeys[slot] < readyKeys[bestSlot]) bestSlot = slot;
        }
        const int best = ready[bestSlot];
        --readyCount;
        ready[bestSlot] = ready[readyCount];
        readyKeys[bestSlot] = readyKeys[readyCount];
        const Comparator& chosen = network.comparators[best];
        ordered.comparators[placed] = chosen;
        read[chosen.low] = true;
        read[chosen.high] = true;
        writtenAt[chosen.low] = placed + 1;
        writtenAt[chosen.high] = placed + 1;
        next[chosen.low] = reads.nextLow[best];
        next[chosen.high] = reads.nextHigh[best];
        // Only the two new next readers can have become ready; one that
        // reads both registers is added once.
        addIfReady(next[chosen.low]);
        if (next[chosen.high] != next[chosen.low]) addIfReady(next[chosen.high]);
    }
    return ordered;
}

// A network's comparators with, between them, the points where a kernel
// computes each input: steps[s] is an input's computation where
// computesInput[s], else a comparator.
struct InputSchedule {
    Comparator steps[kRankNetworkMaxComparators + kRankNetworkMaxInputs];
    bool computesInput[kRankNetworkMaxComparators + kRankNetworkMaxInputs];
    int size;
    bool everyInputRead;
};

// The inputs in the order the network first reads them, each computed lead
// comparators before its first reader or, where that is earlier, spacing
// comparators before the next input's computation, and never before the
// first comparator: so that a computation with a long latency, such as a
// division, is done when its value is read, and the computations do not
// queue up.
constexpr InputSchedule inputSchedule(const RankNetwork& network, int inputs, int lead,
                                      int spacing) {
    InputSchedule schedule{};
    int inputInReadOrder[kRankNetworkMaxInputs] = {};
    int computedBefore[kRankNetworkMaxInputs] = {};  // a comparator's index
    bool read[kRankNetworkMaxInputs] = {};
    int readInputs = 0;
    for (int c = 0; c < network.size; ++c) {
        for (const int reg : {network.comparators[c].low, network.comparators[c].high}) {
            if (read[reg]) continue;
            read[reg] = true;
            inputInReadOrder[readInputs] = reg;
            computedBefore[readInputs++] = c - lead;
        }
    }
    schedule.everyInputRead = readInputs == inputs;
    for (int k = readInputs - 1; k-- > 0;) {
        const int afterNext = computedBefore[k + 1] - spacing;
        if (afterNext < computedBefore[k]) computedBefore[k] = afterNext;
    }
    int computed = 0;
    for (int c = 0; c < network.size; ++c) {
        for (; computed < readInputs && computedBefore[computed] <= c; ++computed) {
            const auto input = static_cast<std::uint8_t>(inputInReadOrder[computed]);
            schedule.steps[schedule.size] = Comparator{input, input};
            schedule.computesInput[schedule.size++] = true;
        }
        schedule.steps[schedule.size++] = network.comparators[c];
    }
    return schedule;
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
