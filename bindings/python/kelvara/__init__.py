"""Repeated-median (Siegel) slopes of numeric series, on NumPy arrays.

The slope is the change of value per index step, positive when the series
rises with the index: for every point, the median of its slopes to all the
other points; the result is the median of those medians (the median of an
even count is the mean of the two middle values). It shrugs off outliers
that throw a least-squares slope.

Every result has the bits the native Kelvara library gives: on finite data
that are the bits of ``scipy.stats.siegelslopes(y).slope`` (method
'hierarchical', x = 0, 1, 2, ...), except that a zero result carries the
library's sign rule (``-0.0`` where SciPy may give ``+0.0`` or the other
way round). NaN and infinities are not screened out: a window with a NaN
gives whatever the library's fixed order leads to, often NaN.

The computation runs in the bundled native library with the GIL released.
Float64 input that is contiguous is read where it lies, without a copy;
anything else array-like is converted once.
"""

import ctypes
import os

import numpy as np

from ._version import __version__  # written by the build from include/kelvara.h
from ._siegel import rolling_siegelslopes, siegelslopes

__all__ = ["repeated_median", "rolling_repeated_median", "siegelslopes", "rolling_siegelslopes"]

_LIBRARY = os.path.join(os.path.dirname(os.path.abspath(__file__)), "libkelvara_series.so")
_OK, _BAD_ARGUMENT, _OUT_OF_MEMORY = 0, 1, 2
_INT32_MAX = 2**31 - 1


def _load():
    try:
        library = ctypes.CDLL(_LIBRARY)
    except OSError as error:
        raise ImportError(f"kelvara: cannot load its native library {_LIBRARY}: {error}") from error
    rolling = library.kelvaraRollingSlopes
    rolling.argtypes = [ctypes.c_void_p, ctypes.c_int32, ctypes.c_int32, ctypes.c_int32,
                        ctypes.c_void_p]
    rolling.restype = ctypes.c_int32
    return rolling


_rolling_slopes = _load()


def _series(y):
    """y as a contiguous one-dimensional float64 array (y itself when it is one)."""
    try:
        series = np.ascontiguousarray(y, dtype=np.float64)
    except (TypeError, ValueError) as error:
        raise ValueError(f"kelvara: y must be a sequence of numbers ({error})") from error
    if series.ndim != 1:
        raise ValueError(f"kelvara: y must be one-dimensional, not of shape {series.shape}")
    if series.size > _INT32_MAX:
        raise ValueError(f"kelvara: y has {series.size} values, more than {_INT32_MAX}")
    return series


def _positive_int(value, name, smallest):
    if isinstance(value, (bool, np.bool_)) or not isinstance(value, (int, np.integer)):
        raise ValueError(f"kelvara: {name} must be an integer, not {value!r}")
    if value < smallest:
        raise ValueError(f"kelvara: {name} must be at least {smallest}, not {value}")
    return int(value)


def _fill(series, window, threads, out):
    """Slopes of every window of series into out[window - 1:]."""
    status = _rolling_slopes(series.ctypes.data, series.size, window, threads,
                             out.ctypes.data + (window - 1) * out.itemsize)
    if status == _OUT_OF_MEMORY:
        raise MemoryError(f"kelvara: no memory for windows of {window} points")
    if status != _OK:
        raise ValueError(f"kelvara: the native library refused the arguments (status {status})")


def rolling_repeated_median(y, window, threads=1):
    """Repeated-median slope of every window of ``window`` consecutive values.

    Parameters
    ----------
    y : array_like of numbers, one-dimensional
        The series, oldest value first.
    window : int
        Points per window, at least 2 and at most ``len(y)``.
    threads : int, optional
        Threads to split the series over (the results do not depend on it).

    Returns
    -------
    numpy.ndarray of float64, ``len(y)`` values
        Element ``t`` is the slope of ``y[t - window + 1 : t + 1]`` per index
        step; the first ``window - 1`` elements are NaN (as pandas'
        ``rolling`` gives).

    Raises
    ------
    ValueError
        For a window below 2 or longer than ``y``, a ``y`` that is not a
        one-dimensional sequence of numbers, or threads below 1.
    """
    series = _series(y)
    window = _positive_int(window, "window", 2)
    threads = _positive_int(threads, "threads", 1)
    if window > series.size:
        raise ValueError(f"kelvara: window ({window}) is longer than y ({series.size} values)")
    out = np.full(series.size, np.nan)
    _fill(series, window, min(threads, _INT32_MAX), out)
    return out


def repeated_median(y):
    """Repeated-median (Siegel) slope of the whole of ``y`` per index step.

    ``y`` needs at least 2 values. On finite data the result has the bits of
    ``scipy.stats.siegelslopes(y).slope`` but for the sign of a zero result.

    Raises
    ------
    ValueError
        For fewer than 2 values or a ``y`` that is not a one-dimensional
        sequence of numbers.
    """
    series = _series(y)
    if series.size < 2:
        raise ValueError(f"kelvara: y needs at least 2 values, not {series.size}")
    out = np.empty(series.size)
    _fill(series, series.size, 1, out)
    return float(out[-1])
