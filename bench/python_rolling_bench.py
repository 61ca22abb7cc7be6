"""The Python package's rolling_repeated_median against a bare call of the C
function it wraps, side by side in one run: 2 * 10**5 points of a cents walk
at a window of 64 (or those given), rounds alternating, median ratio.

usage: python python_rolling_bench.py [points [window [rounds]]]
(run with the interpreter of an environment where kelvara is installed)
"""
import ctypes
import statistics
import sys
import time

import numpy as np

import kelvara

points = int(sys.argv[1]) if len(sys.argv) > 1 else 200_000
window = int(sys.argv[2]) if len(sys.argv) > 2 else 64
rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 5

y = np.round(1000 + np.cumsum(np.random.default_rng(1).integers(-20, 21, points)) / 100, 2)
native = ctypes.CDLL(kelvara._LIBRARY).kelvaraRollingSlopes
native.argtypes = [ctypes.c_void_p, ctypes.c_int32, ctypes.c_int32, ctypes.c_int32,
                   ctypes.c_void_p]
native.restype = ctypes.c_int32
out = np.empty(points - window + 1)

ratios, python_times, c_times = [], [], []
for _ in range(rounds):
    start = time.perf_counter()
    rolled = kelvara.rolling_repeated_median(y, window)
    python_times.append(time.perf_counter() - start)
    start = time.perf_counter()
    native(y.ctypes.data, points, window, 1, out.ctypes.data)
    c_times.append(time.perf_counter() - start)
    ratios.append(python_times[-1] / c_times[-1])
assert rolled[window - 1:].tobytes() == out.tobytes()
print(f"{points} points, window {window}: Python {statistics.median(python_times):.3f} s, "
      f"C {statistics.median(c_times):.3f} s, ratio {statistics.median(ratios):.3f}")
