"""kelvara.dask.rolling_repeated_median over 10^7 points (or those given)
at a window of 64, on a local cluster of 1 worker process against 2
(threads_per_worker=1), side by side in one run; rounds alternate, medians.
The series is made on the workers (a cents walk per block, each block
seeded by its index), and only a checksum comes back, so the times are the
slopes' and the scheduler's; both clusters give the same bits.

usage: python python_dask_bench.py [points [window [block]]]
(run with the interpreter of an environment where kelvara is installed)
"""
import statistics
import sys
import time

import dask.array as da
import distributed
import numpy as np

import kelvara.dask

ROUNDS = 3


def walk_block(block_info=None):
    """A cents walk, the block's own (seeded by its index)."""
    location = block_info[None]["chunk-location"][0]
    size = block_info[None]["chunk-shape"][0]
    steps = np.random.default_rng(location).integers(-20, 21, size)
    return np.round(1000 + np.cumsum(steps) / 100, 2)


def checksum(points, window, block):
    """The bits of all the slopes, folded into one integer on the workers."""
    y = da.map_blocks(walk_block, chunks=((block,) * (points // block),), dtype=np.float64)
    slopes = kelvara.dask.rolling_repeated_median(y, window)
    bits = da.nan_to_num(slopes).view(np.int64)
    return (bits ^ (bits >> 29)).sum()


def main():
    points = int(sys.argv[1]) if len(sys.argv) > 1 else 10**7
    window = int(sys.argv[2]) if len(sys.argv) > 2 else 64
    block = int(sys.argv[3]) if len(sys.argv) > 3 else 1_000_000
    clusters = {workers: distributed.LocalCluster(n_workers=workers, threads_per_worker=1,
                                                  processes=True, dashboard_address=":0")
                for workers in (1, 2)}
    clients = {workers: distributed.Client(cluster) for workers, cluster in clusters.items()}
    times, sums = {1: [], 2: []}, {1: set(), 2: set()}
    for _ in range(ROUNDS):
        for workers, client in clients.items():
            start = time.perf_counter()
            sums[workers].add(int(client.compute(checksum(points, window, block)).result()))
            times[workers].append(time.perf_counter() - start)
    assert len(sums[1] | sums[2]) == 1, sums
    one, two = statistics.median(times[1]), statistics.median(times[2])
    print(f"{points} points, window {window}, blocks of {block}")
    print("| workers | seconds | speed-up |")
    print("|---:|---:|---:|")
    print(f"| 1 | {one:.2f} | 1.00 |")
    print(f"| 2 | {two:.2f} | {one / two:.2f} |")
    for client in clients.values():
        client.close()
    for cluster in clusters.values():
        cluster.close()


if __name__ == "__main__":
    main()
