"""kelvara.rolling_repeated_median on a DataFrame and a long series, 1
thread against 4 (or those given), side by side in one run; and windows of
8192 against 8193 points (the series library keeps windows of up to 8192
points incrementally). Rounds alternate; medians.

usage: python python_frames_bench.py [threads]
(run with the interpreter of an environment where kelvara is installed)
"""
import os
import statistics
import sys
import time

import numpy as np
import pandas as pd

import kelvara

ROUNDS = 5


def seconds(function):
    start = time.perf_counter()
    function()
    return time.perf_counter() - start


def walk(rng, shape):
    return np.round(1000 + np.cumsum(rng.integers(-20, 21, shape), axis=0) / 100, 2)


def compare(title, one, other):
    """Times one() and other() in alternating rounds; prints a table row."""
    first, second = [], []
    for _ in range(ROUNDS):
        first.append(seconds(one))
        second.append(seconds(other))
    a, b = statistics.median(first), statistics.median(second)
    print(f"| {title} | {a * 1e3:.1f} | {b * 1e3:.1f} | {a / b:.2f} |")


def main():
    threads = int(sys.argv[1]) if len(sys.argv) > 1 else 4
    rng = np.random.default_rng(1)
    print(f"{os.cpu_count()} processors")
    print(f"| case | 1 thread (ms) | {threads} threads (ms) | ratio |")
    print("|---|---:|---:|---:|")
    frame = pd.DataFrame(walk(rng, (200, 3000)))
    assert kelvara.rolling_repeated_median(frame, 64).equals(
        kelvara.rolling_repeated_median(frame, 64, threads=threads))
    compare("DataFrame 200 x 3000, window 64",
            lambda: kelvara.rolling_repeated_median(frame, 64),
            lambda: kelvara.rolling_repeated_median(frame, 64, threads=threads))
    long_frame = pd.DataFrame(walk(rng, (100_000, 8)))
    compare("DataFrame 100000 x 8, window 64",
            lambda: kelvara.rolling_repeated_median(long_frame, 64),
            lambda: kelvara.rolling_repeated_median(long_frame, 64, threads=threads))
    series = walk(rng, 1_000_000)
    compare("series of 10^6, window 64",
            lambda: kelvara.rolling_repeated_median(series, 64),
            lambda: kelvara.rolling_repeated_median(series, 64, threads=threads))

    print()
    print("| series of 12000, 1 thread | window 8192 (ms) | window 8193 (ms) | ratio |")
    print("|---|---:|---:|---:|")
    edge = walk(rng, 12_000)
    compare("rolling_repeated_median", lambda: kelvara.rolling_repeated_median(edge, 8192),
            lambda: kelvara.rolling_repeated_median(edge, 8193))
    compare("repeated_median of the first window", lambda: kelvara.repeated_median(edge[:8192]),
            lambda: kelvara.repeated_median(edge[:8193]))


main()
