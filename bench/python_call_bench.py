"""Cost of one whole-series call from Python, side by side in one run: the
one-call export repeatedMedian of libkelvara.so through ctypes, the series
library's kelvaraRollingSlopes with count == window through ctypes, and
kelvara.repeated_median (which makes that call), on the same float64
samples (the export's array has 5 more in front of the oldest: its last
element never belongs to a window); rounds alternate, medians of
microseconds per call.

usage: python python_call_bench.py LIBKELVARA_SO [points ...]
(run with the interpreter of an environment where kelvara is installed;
points default to 8 64 1000 8192 8193)
"""
import ctypes
import statistics
import struct
import sys
import time

import numpy as np

import kelvara

ROUNDS = 7
SECONDS_PER_TIMING = 0.05


def per_call(function, *arguments):
    """Microseconds per call of function(*arguments), over about SECONDS_PER_TIMING."""
    calls = 1
    while True:
        start = time.perf_counter()
        for _ in range(calls):
            function(*arguments)
        elapsed = time.perf_counter() - start
        if elapsed >= SECONDS_PER_TIMING:
            return elapsed / calls * 1e6
        calls *= 2


def main():
    export = ctypes.CDLL(sys.argv[1]).repeatedMedian
    export.restype = ctypes.c_double
    export.argtypes = [ctypes.c_void_p] + [ctypes.c_int32] * 4
    series = ctypes.CDLL(kelvara._LIBRARY).kelvaraRollingSlopes
    series.argtypes = [ctypes.c_void_p, ctypes.c_int32, ctypes.c_int32, ctypes.c_int32,
                       ctypes.c_void_p]
    series.restype = ctypes.c_int32
    sizes = [int(a) for a in sys.argv[2:]] or [8, 64, 1000, 8192, 8193]
    slope = ctypes.c_double()

    def export_call(padded):
        # fromEnd = 1: the newest sample at the front, as in the package.
        return export(padded.ctypes.data, 1, padded.size - 5, padded.size, 0)

    def series_call(y):
        series(y.ctypes.data, y.size, y.size, 1, ctypes.addressof(slope))

    print("| points | export (us) | series call (us) | kelvara (us) | kelvara - export (us) "
          "| kelvara / export | kelvara - series call (us) |")
    print("|---:|---:|---:|---:|---:|---:|---:|")
    for points in sizes:
        walk = np.cumsum(np.random.default_rng(points).integers(-20, 21, points + 5))
        padded = np.round(1000 + walk / 100, 2)
        y = padded[5:]
        assert struct.pack("d", kelvara.repeated_median(y)) == struct.pack("d", export_call(padded))
        times = {"export": [], "series": [], "kelvara": []}
        for _ in range(ROUNDS):
            times["export"].append(per_call(export_call, padded))
            times["series"].append(per_call(series_call, y))
            times["kelvara"].append(per_call(kelvara.repeated_median, y))
        e, s, k = (statistics.median(times[name]) for name in ("export", "series", "kelvara"))
        print(f"| {points} | {e:.2f} | {s:.2f} | {k:.2f} | {k - e:+.2f} | {k / e:.2f} "
              f"| {k - s:+.2f} |")


main()
