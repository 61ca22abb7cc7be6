#ifndef KELVARA_ESTIMATION_RANK_NETWORKS_H
#define KELVARA_ESTIMATION_RANK_NETWORKS_H

// Comparator networks, built at compile time, that sort a fixed number of
// inputs or find the values at one or two adjacent ranks of them.
//
// Start from Batcher's odd-even merge sort on the next power of two, the
// inputs past the real ones being +infinity. Comparators that meet such a
// padding value are folded away (against +infinity a compare-exchange keeps
// or swaps, so it becomes a renaming of registers). Then, walking back from
// the two wanted outputs, only the comparators that feed them are kept.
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
constexpr int kRankNetworkMaxInputs = 64;
// Comparators of Batcher's network on 64 lanes, the most any network has.
constexpr int kRankNetworkMaxComparators = 543;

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

// Batcher's odd-even merge sort on p lanes (p a power of two), in order.
// Returns the number of comparators written to out.
constexpr int batcherNetwork(int p, Comparator* out) {
    int count = 0;
    for (int block = 1; block < p; block *= 2) {
        for (int k = block; k >= 1; k /= 2) {
            for (int j = k % block; j + k < p; j += 2 * k) {
                for (int i = 0; i < k && i + j + k < p; ++i) {
                    if ((i + j) / (2 * block) == (i + j + k) / (2 * block)) {
                        out[count++] = Comparator{static_cast<std::uint8_t>(i + j),
                                                  static_cast<std::uint8_t>(i + j + k)};
                    }
                }
            }
        }
    }
    return count;
}

// Batcher's network on the next power of two, the lanes past inputs
// holding +infinity, folded to the real inputs. registerOf[lane] receives
// the register that ends holding each output lane.
constexpr RankNetwork foldedBatcherNetwork(int inputs, int* registerOf) {
    constexpr int kPadding = -1;
    const int lanes = nextPowerOfTwo(inputs);
    Comparator batcher[kRankNetworkMaxComparators] = {};
    const int batcherSize = batcherNetwork(lanes, batcher);
    for (int lane = 0; lane < lanes; ++lane) {
        registerOf[lane] = lane < inputs ? lane : kPadding;
    }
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

}  // namespace rank_network_detail

constexpr RankNetwork buildRankNetwork(int inputs, int lowerRank, int upperRank) {
    int registerOf[kRankNetworkMaxInputs] = {};
    const RankNetwork folded =
        rank_network_detail::foldedBatcherNetwork(inputs, registerOf);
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

// A network that sorts inputs values: the folded network, whose outputs
// are in order in the registers registerOf[0], registerOf[1], ...
struct SortingNetwork {
    RankNetwork network;
    std::uint8_t outputOrder[kRankNetworkMaxInputs];
};

constexpr SortingNetwork buildSortingNetwork(int inputs) {
    int registerOf[kRankNetworkMaxInputs] = {};
    SortingNetwork sorting{};
    sorting.network = rank_network_detail::foldedBatcherNetwork(inputs, registerOf);
    for (int rank = 0; rank < inputs; ++rank) {
        sorting.outputOrder[rank] = static_cast<std::uint8_t>(registerOf[rank]);
    }
    return sorting;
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
