"""Kelvara's repeatedMedian for Python hosts, through ctypes.

    import kelvara_export
    repeated_median = kelvara_export.load()  # or load("/path/to/libkelvara.so.0")
    slope = kelvara_export.slope(repeated_median, prices, from_end=1, window_size=64)

load() without a path looks for the library beside this file (Windows:
x86\\Kelvara.dll or x64\\Kelvara.dll; Linux: ../lib/libkelvara.so.0, as in
the release archive), then where the system loader looks, and names every
place it tried when none holds it.
"""
import ctypes
import os
import sys

_HERE = os.path.dirname(os.path.abspath(__file__))


def _candidates():
    if sys.platform == "win32":
        # By the interpreter's bitness.
        folder = "x64" if ctypes.sizeof(ctypes.c_void_p) == 8 else "x86"
        return [os.path.join(_HERE, folder, "Kelvara.dll"), "Kelvara.dll"]
    return [os.path.join(_HERE, os.pardir, "lib", "libkelvara.so.0"), "libkelvara.so.0"]


def load(path=None):
    """Loads the library and returns repeatedMedian with its types declared."""
    # WinDLL: __stdcall on 32-bit Windows (the same as CDLL on 64-bit).
    loader = ctypes.WinDLL if sys.platform == "win32" else ctypes.CDLL
    tried = []
    for candidate in [path] if path else _candidates():
        try:
            library = loader(candidate)
            break
        except OSError as error:
            tried.append("  %s: %s" % (candidate, error))
    else:
        raise OSError("Kelvara's library was not found; tried:\n" + "\n".join(tried))
    function = library.repeatedMedian
    # Without restype ctypes would read the result as an int: garbage.
    function.restype = ctypes.c_double
    function.argtypes = [ctypes.POINTER(ctypes.c_double), ctypes.c_int32,
                         ctypes.c_int32, ctypes.c_int32, ctypes.c_int32]
    return function


def _as_doubles(samples):
    """samples as a ctypes pointer: contiguous doubles (a numpy float64 array,
    array.array("d"), a ctypes array) where they lie, anything else copied."""
    try:
        view = memoryview(samples)
    except TypeError:
        view = None
    if view is not None and view.format == "d" and view.ndim == 1 and view.c_contiguous:
        if hasattr(samples, "ctypes"):  # numpy, writable or not
            return samples.ctypes.data_as(ctypes.POINTER(ctypes.c_double))
        if not view.readonly:
            return (ctypes.c_double * len(view)).from_buffer(view)
    return (ctypes.c_double * len(samples))(*samples)


def slope(repeated_median, samples, from_end, window_size, start_position=0):
    """repeatedMedian over a sequence of numbers, its length the sample count."""
    return repeated_median(_as_doubles(samples), from_end, window_size, len(samples),
                           start_position)
