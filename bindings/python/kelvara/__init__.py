"""Repeated-median (Siegel) slopes of numeric series: NumPy arrays (2-D
along an axis), pandas Series and DataFrames; Dask collections in
kelvara.dask.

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

The computation runs in the bundled native library with the GIL released,
in chunks of rows (on threads if asked) between which Ctrl-C is answered.
Float64 input that is contiguous is read where it lies, without a copy;
anything else array-like is converted once (kelvara._frames says how).
"""

import ctypes

import numpy as np

from . import _chunks, _frames, _native
from ._version import __version__  # written by the build from include/kelvara.h
from ._siegel import rolling_siegelslopes, siegelslopes

__all__ = ["repeated_median", "rolling_repeated_median", "siegelslopes", "rolling_siegelslopes"]

_OK, _OUT_OF_MEMORY = 0, 2
_FLOAT64 = np.dtype(np.float64)

_rolling_slopes = _native.function(
    "kelvaraRollingSlopes",
    [ctypes.c_void_p, ctypes.c_int32, ctypes.c_int32, ctypes.c_int32, ctypes.c_void_p])


def _positive_int(value, name, smallest):
    """value as an int of at least smallest: TypeError unless an integer, ValueError if smaller."""
    if isinstance(value, (bool, np.bool_)) or not isinstance(value, (int, np.integer)):
        raise TypeError(f"kelvara: {name} must be an integer, not {value!r}")
    if value < smallest:
        raise ValueError(f"kelvara: {name} must be at least {smallest}, not {value}")
    return int(value)


def _check(status, window):
    """Raises for a native status other than OK."""
    if status == _OUT_OF_MEMORY:
        raise MemoryError(f"kelvara: no memory for windows of {window} points")
    if status != _OK:
        raise ValueError(f"kelvara: the native library refused the arguments (status {status})")


def _fill_repeated_median(segment, skip, outputs, window):
    """Slopes of rows skip.. of segment into outputs[0], NaN where a window is incomplete."""
    out, = outputs
    head = min(max(window - 1 - skip, 0), out.size)
    out[:head] = np.nan
    if segment.size >= window:
        _check(_rolling_slopes(segment.ctypes.data, segment.size, window, 1,
                               out.ctypes.data + head * out.itemsize), window)


def _repeated_median_kernel(window):
    """rolling_repeated_median as the frames, chunks and Dask wrappers take it."""
    return _chunks.RollingKernel(_fill_repeated_median, window, shortest=window,
                                 arguments=(window,))


def rolling_repeated_median(y, window, threads=1, *, axis=0, progress=False):
    """Repeated-median slope of every window of ``window`` consecutive values.

    Parameters
    ----------
    y : array_like of real numbers, pandas Series or DataFrame
        The series, oldest value first; a 2-D array or a DataFrame holds one
        series per column (``axis=0``) or per row (``axis=1``). Masked
        values of a masked array, and pandas' NA, count as NaN.
    window : int
        Points per window, at least 2 and at most the length of a series.
    threads : int, optional
        Threads to split the columns and rows over (the results do not
        depend on it).
    axis : int, optional
        The axis along which a 2-D ``y`` runs (0: down each column).
    progress : bool, optional
        Show progress: a tqdm bar where tqdm is installed, else a line on
        stderr.

    Returns
    -------
    numpy.ndarray, pandas Series or DataFrame of float64, shaped like ``y``
        Element ``t`` of a series is the slope of ``y[t - window + 1 : t + 1]``
        per index step; the first ``window - 1`` are NaN (as pandas'
        ``rolling`` gives). A Series keeps its index and name, a DataFrame
        its index and columns.

    Raises
    ------
    TypeError
        For a ``y`` of other than real numbers (strings, dates, complex
        numbers, None, objects) and a window, threads or axis that is not
        an integer.
    ValueError
        For a window below 2 or longer than a series, a 0-d ``y`` or one
        of more than 2 dimensions, threads below 1 or an axis out of range.

    Called from the main thread, a long call answers Ctrl-C with a
    KeyboardInterrupt within about 0.1 s (longer for windows of thousands
    of points).

    Examples
    --------
    >>> import kelvara
    >>> kelvara.rolling_repeated_median([1.0, 2.0, 3.0, 4.0, 50.0, 6.0, 7.0], 4)
    array([nan, nan, nan,  1.,  1.,  1.,  1.])
    >>> import pandas as pd
    >>> prices = pd.DataFrame({"a": [1.0, 2.0, 3.0, 5.0], "b": [9.0, 7.0, 5.0, 4.0]},
    ...                       index=pd.date_range("2024-01-01", periods=4))
    >>> kelvara.rolling_repeated_median(prices, 3)
                  a    b
    2024-01-01  NaN  NaN
    2024-01-02  NaN  NaN
    2024-01-03  1.0 -2.0
    2024-01-04  1.5 -1.5
    """
    kernel = _repeated_median_kernel(_positive_int(window, "window", 2))
    threads = _positive_int(threads, "threads", 1)
    slope, = _frames.rolling(kernel, y, axis=axis, threads=threads, progress=progress)
    return slope


def repeated_median(y):
    """Repeated-median (Siegel) slope of the whole of ``y`` per index step.

    ``y`` is one series of at least 2 real numbers (an array, a list, a
    pandas Series; masked values and NA count as NaN). On finite data the
    result has the bits of ``scipy.stats.siegelslopes(y).slope`` but for
    the sign of a zero result.

    Raises
    ------
    TypeError
        For a ``y`` of other than real numbers.
    ValueError
        For fewer than 2 values or a ``y`` that is not one-dimensional.

    Examples
    --------
    >>> import kelvara
    >>> kelvara.repeated_median([3.0, 3.5, 4.0, 1000.0, 5.0])
    0.5
    """
    if not (type(y) is np.ndarray and y.dtype is _FLOAT64 and y.ndim == 1
            and y.flags.c_contiguous):
        y = _frames.series(y)
    if y.size < 2:
        raise ValueError(f"kelvara: y needs at least 2 values, not {y.size}")
    if y.size > _chunks.LONGEST_CALL:
        raise ValueError(f"kelvara: y has {y.size} values, more than {_chunks.LONGEST_CALL}")
    slope = ctypes.c_double()
    _check(_rolling_slopes(y.ctypes.data, y.size, y.size, 1, ctypes.addressof(slope)), y.size)
    return slope.value
