"""Kelvara's repeatedMedian for Python hosts, through ctypes.

    import kelvara
    repeated_median = kelvara.load()            # or kelvara.load("/path/to/libkelvara.so.0")
    slope = kelvara.slope(repeated_median, prices, from_end=1, window_size=64)
"""
import ctypes
import os
import sys


def _default_path():
    if sys.platform == "win32":
        # x86\Kelvara.dll or x64\Kelvara.dll beside this file, by the
        # interpreter's bitness.
        folder = "x64" if ctypes.sizeof(ctypes.c_void_p) == 8 else "x86"
        return os.path.join(os.path.dirname(os.path.abspath(__file__)), folder, "Kelvara.dll")
    return "libkelvara.so.0"


def load(path=None):
    """Loads the library and returns repeatedMedian with its types declared."""
    # WinDLL: __stdcall on 32-bit Windows (the same as CDLL on 64-bit).
    loader = ctypes.WinDLL if sys.platform == "win32" else ctypes.CDLL
    function = loader(path or _default_path()).repeatedMedian
    # Without restype ctypes would read the result as an int: garbage.
    function.restype = ctypes.c_double
    function.argtypes = [ctypes.POINTER(ctypes.c_double), ctypes.c_int32,
                         ctypes.c_int32, ctypes.c_int32, ctypes.c_int32]
    return function


def slope(repeated_median, samples, from_end, window_size, start_position=0):
    """repeatedMedian over a sequence of numbers (copied into a C array)."""
    array = (ctypes.c_double * len(samples))(*samples)
    return repeated_median(array, from_end, window_size, len(samples), start_position)
