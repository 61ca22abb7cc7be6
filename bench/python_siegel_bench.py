"""The Siegel line at any x against SciPy's siegelslopes and against the
equally spaced one-call export, side by side in one run: for each size, a
cents walk at timestamps near 1.7e9 and at x = 0, 1, 2, ..., rounds
alternating, median times and ratios. Fails when a result differs from
SciPy's or the export's (but for the sign of a zero).

usage: python python_siegel_bench.py LIBKELVARA_SO [size ...]
(LIBKELVARA_SO: the built one-call module; run with the interpreter of an
environment where kelvara and SciPy are installed)
"""
import ctypes
import statistics
import sys
import time

import numpy as np
import scipy.stats

import kelvara

ROUNDS = 5


def seconds(call):
    start = time.perf_counter()
    result = call()
    return time.perf_counter() - start, result


def same_but_zero_sign(ours, theirs):
    return all(a == b == 0 or np.float64(a).tobytes() == np.float64(b).tobytes()
               for a, b in zip(ours, theirs))


def load_export(path):
    export = ctypes.CDLL(path).repeatedMedian
    export.restype = ctypes.c_double
    export.argtypes = [ctypes.c_void_p] + [ctypes.c_int32] * 4
    return export


def run(export, n):
    rng = np.random.default_rng(n)
    y = np.round(1000 + np.cumsum(rng.integers(-20, 21, n)) / 100, 2)
    stamps = 1.7e9 + np.cumsum(rng.uniform(0.001, 90.0, n))
    rows = np.arange(n, dtype=np.float64)
    # The export wants an array longer than the window: y after five others.
    padded = np.concatenate([np.zeros(5), y])
    calls = {
        "SciPy, timestamps": lambda: tuple(scipy.stats.siegelslopes(y, stamps)),
        "kelvara, timestamps": lambda: tuple(kelvara.siegelslopes(y, stamps)),
        "kelvara, x = rows given": lambda: tuple(kelvara.siegelslopes(y, rows)),
        "kelvara, x None": lambda: tuple(kelvara.siegelslopes(y)),
        "export slope": lambda: (export(padded.ctypes.data, 1, n, n + 5, 0),),
    }
    times = {name: [] for name in calls}
    results = {}
    for _ in range(ROUNDS):
        for name, call in calls.items():
            elapsed, results[name] = seconds(call)
            times[name].append(elapsed)
    assert same_but_zero_sign(results["kelvara, timestamps"], results["SciPy, timestamps"])
    assert same_but_zero_sign(results["kelvara, x = rows given"], results["kelvara, x None"])
    assert same_but_zero_sign(results["kelvara, x None"][:1],
                              results["export slope"])
    return {name: statistics.median(values) for name, values in times.items()}


def main():
    export = load_export(sys.argv[1])
    sizes = [int(size) for size in sys.argv[2:]] or [100, 1000, 5000]
    print("| n | SciPy, timestamps | kelvara, timestamps | SciPy / kelvara "
          "| kelvara, x = rows | kelvara, x None | export slope | x = rows / export |")
    print("|---|---|---|---|---|---|---|---|")
    for n in sizes:
        t = run(export, n)
        print(f"| {n} | {t['SciPy, timestamps'] * 1e3:.3g} ms "
              f"| {t['kelvara, timestamps'] * 1e3:.3g} ms "
              f"| {t['SciPy, timestamps'] / t['kelvara, timestamps']:.1f} "
              f"| {t['kelvara, x = rows given'] * 1e3:.3g} ms "
              f"| {t['kelvara, x None'] * 1e3:.3g} ms "
              f"| {t['export slope'] * 1e3:.3g} ms "
              f"| {t['kelvara, x = rows given'] / t['export slope']:.1f} |")


main()
