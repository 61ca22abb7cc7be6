"""A Python host of the shipped library through bindings/kelvara_export.py:
documented results, a rejected call's +0.0, the host's array left as it
was, and the declared argument types.

usage: python3 python_client.py BINDINGS_DIR LIBRARY_PATH|--default
(--default: the library where load() looks for it by itself)
"""
import array as array_module
import ctypes
import math
import struct
import sys

sys.path.insert(0, sys.argv[1])
import kelvara_export  # noqa: E402

repeated_median = kelvara_export.load(None if sys.argv[2] == "--default" else sys.argv[2])
failures = 0


def expect(name, holds, got):
    global failures
    print(("ok" if holds else "FAILED") + ": " + name + " " + repr(got))
    failures += 0 if holds else 1


def check(name, got, expected):
    """The same double, bit for bit (+0.0 is not -0.0)."""
    expect(name, struct.pack("<d", got) == struct.pack("<d", expected), got)


check("worked example", kelvara_export.slope(repeated_median, [3, 2, 0, 9, 9, 9], 0, 3), 1.5)
check("front at the end", kelvara_export.slope(repeated_median, [9, 9, 9, 0, 2, 3], 1, 3), 1.5)

# 10 + 2k with one gross outlier: the slope per step towards the front.
line = [10, 12, 14, 1e6, 18, 20, 22, 24]
check("outlier ignored", kelvara_export.slope(repeated_median, line, 0, 7), -2.0)
check("outlier ignored, front at the end", kelvara_export.slope(repeated_median, line, 1, 7), 2.0)
check("later start", kelvara_export.slope(repeated_median, line, 1, 4, start_position=3), 2.0)
check("rejected: window as long as the array",
      kelvara_export.slope(repeated_median, line, 0, 8), 0.0)

# A ctypes array passed straight to the function is read, not written.
array = (ctypes.c_double * len(line))(*line)
check("ctypes array", repeated_median(array, 0, 7, len(line), 0), -2.0)
check("array unchanged", array[3], 1e6)
check("rejected: null samples", repeated_median(None, 0, 3, 6, 0), 0.0)
with_nan = kelvara_export.slope(repeated_median, [math.nan] * 3 + [1, 2, 3, 4], 0, 3)
expect("NaN window", math.isnan(with_nan), with_nan)

# Contiguous doubles are read where they lie: array.array and numpy.
doubles = array_module.array("d", line)
check("array.array", kelvara_export.slope(repeated_median, doubles, 1, 7), 2.0)
try:
    import numpy
except ImportError:
    numpy = None
if numpy is not None:
    prices = numpy.array(line)
    prices.flags.writeable = False
    check("read-only numpy array", kelvara_export.slope(repeated_median, prices, 1, 7), 2.0)
    pointer = kelvara_export._as_doubles(prices)
    expect("numpy array not copied",
           ctypes.cast(pointer, ctypes.c_void_p).value == prices.ctypes.data, pointer)

try:
    kelvara_export.load("/nonexistent/libkelvara.so.0")
    missing = None
except OSError as error:
    missing = error
expect("a missing library names where it was looked for",
       missing is not None and "/nonexistent/libkelvara.so.0" in str(missing), missing)

try:
    refused = repeated_median(array, 0.5, 7, len(line), 0)
except ctypes.ArgumentError as error:
    refused = error
expect("argtypes refuse a float flag", isinstance(refused, ctypes.ArgumentError), refused)

print("%d failed" % failures)
sys.exit(1 if failures else 0)
