"""SciPy's siegelslopes over points (x, y) at any x, and its rolling windows.

The definitions are those of ``scipy.stats.siegelslopes`` (SciPy 1.10), each
difference, product and quotient rounded to a double as it is formed: for
finite data the results have SciPy's bits, except that a zero may carry the
other sign. The computation runs in the bundled native library with the GIL
released.
"""

import collections
import ctypes

import numpy as np

from . import _chunks, _frames, _native

__all__ = ["siegelslopes", "rolling_siegelslopes", "SiegelslopesResult",
           "RollingSiegelslopesResult"]

SiegelslopesResult = collections.namedtuple("SiegelslopesResult", ("slope", "intercept"))
RollingSiegelslopesResult = collections.namedtuple("RollingSiegelslopesResult",
                                                   ("slope", "level"))

_OK, _OUT_OF_MEMORY = 0, 2
_METHODS = {"hierarchical": 0, "separate": 1}
_PROPAGATE, _OMIT = 1, 2
_NAN_POLICIES = ("propagate", "omit", "raise")
_INT32_MAX = 2**31 - 1


_siegel_slopes = _native.function(
    "kelvaraSiegelSlopes",
    [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_int32, ctypes.c_int32,
     ctypes.POINTER(ctypes.c_double), ctypes.POINTER(ctypes.c_double)])
_rolling_siegel_slopes = _native.function(
    "kelvaraRollingSiegelSlopes",
    [ctypes.c_void_p, ctypes.c_void_p] + [ctypes.c_int32] * 5 + [ctypes.c_void_p] * 2)


def _values(values, name):
    """values flattened into a contiguous float64 array (as SciPy ravels
    them); TypeError for other than real numbers."""
    try:
        array = np.ascontiguousarray(_frames.series(np.ravel(_frames.table(values)[0])))
    except TypeError as error:
        raise TypeError(f"kelvara: {name} must hold real numbers ({error})") from None
    if array.size > _INT32_MAX:
        raise ValueError(f"kelvara: {name} has {array.size} values, more than {_INT32_MAX}")
    return array


def _points(y, x):
    """y and x (None or of y's length) as float64 arrays."""
    y = _values(y, "y")
    if x is None:
        return y, None
    x = _values(x, "x")
    if x.size != y.size:
        raise ValueError(f"kelvara: x has {x.size} values, y {y.size}")
    return y, x


def _nan_rows(y, x):
    nan = np.isnan(y)
    return nan if x is None else nan | np.isnan(x)


def _check_nan_policy(nan_policy, y, x):
    if nan_policy not in _NAN_POLICIES:
        raise ValueError(f"kelvara: nan_policy must be one of {_NAN_POLICIES}, not {nan_policy!r}")
    if nan_policy == "raise" and _nan_rows(y, x).any():
        raise ValueError("kelvara: the input contains NaN")


def _integer(value, name, smallest):
    if isinstance(value, (bool, np.bool_)) or not isinstance(value, (int, np.integer)):
        raise TypeError(f"kelvara: {name} must be an integer, not {value!r}")
    if value < smallest:
        raise ValueError(f"kelvara: {name} must be at least {smallest}, not {value}")
    return int(value)


def _address(array):
    return None if array is None else array.ctypes.data


def _status(status, what):
    if status == _OUT_OF_MEMORY:
        raise MemoryError(f"kelvara: no memory for {what}")
    if status != _OK:
        raise ValueError(f"kelvara: the native library refused the arguments (status {status})")


def siegelslopes(y, x=None, method="hierarchical", *, nan_policy="propagate"):
    """Repeated-median (Siegel) line of the points (x, y), as SciPy computes it.

    Parameters
    ----------
    y : array_like of numbers
        The values (flattened, as SciPy does).
    x : array_like of numbers, optional
        Their abscissas, of y's length: any finite numbers (timestamps in
        seconds, unsorted, with ties). None stands for 0, 1, 2, ...
    method : {'hierarchical', 'separate'}
        The intercept: 'hierarchical' is ``median(y - slope * x)``;
        'separate' the median of every point's median intercept of the lines
        through it and each other point.
    nan_policy : {'propagate', 'omit', 'raise'}, keyword only
        A NaN in x or y: 'propagate' gives NaN for both values, 'omit' the
        result of the points without NaN, 'raise' raises ValueError.

    Returns
    -------
    SiegelslopesResult(slope, intercept), a named tuple of floats
        Unpacks as SciPy's result. On finite data both have the bits of
        ``scipy.stats.siegelslopes(y, x, method)`` but for the sign of a
        zero. A point whose x all other points share has no slopes: its
        median is NaN, so all-equal x (or no points) give NaN for both, where
        SciPy takes the median of an empty array. float32 input is computed
        in float64, as SciPy 1.10 computes it (it converts x to float64).
        With x None and finite y the slope has the bits of
        ``repeated_median(y)``. Work: O(n^2) time with x given; from 1200
        points (finite, magnitudes from 2**-400 to 2**400) the slope takes
        about O(n**1.5), the 'separate' intercept still O(n**2).

    Raises
    ------
    TypeError
        For x or y of other than real numbers (strings, dates, complex
        numbers, None, objects).
    ValueError
        For an unknown method or nan_policy, x and y of different lengths,
        or a NaN under nan_policy='raise'.
    """
    if method not in _METHODS:
        raise ValueError("kelvara: method must be 'hierarchical' or 'separate', "
                         f"not {method!r}")
    y, x = _points(y, x)
    _check_nan_policy(nan_policy, y, x)
    if nan_policy == "omit":
        kept = ~_nan_rows(y, x)
        if not kept.all():
            x = np.arange(y.size, dtype=np.float64)[kept] if x is None else x[kept]
            y = y[kept]
    if y.size == 0:
        return SiegelslopesResult(np.nan, np.nan)
    slope, intercept = ctypes.c_double(), ctypes.c_double()
    _status(_siegel_slopes(_address(x), _address(y), y.size, _METHODS[method],
                           ctypes.byref(slope), ctypes.byref(intercept)),
            f"{y.size} points")
    return SiegelslopesResult(slope.value, intercept.value)


def _fill_siegelslopes(segment, skip, outputs, window, min_periods, policy):
    """Slopes and levels of rows skip.. of segment (x the row index) into outputs."""
    slope_out, level_out = outputs
    slope, level = np.empty(segment.size), np.empty(segment.size)
    _status(_rolling_siegel_slopes(None, segment.ctypes.data, segment.size, window,
                                   max(min_periods, 2), policy, 1,
                                   slope.ctypes.data, level.ctypes.data),
            f"windows of {window} rows")
    slope_out[:] = slope[skip:]
    level_out[:] = level[skip:]


def _siegel_kernel(window, min_periods, nan_policy):
    """rolling_siegelslopes at x None as the frames, chunks and Dask wrappers take it."""
    policy = _OMIT if nan_policy == "omit" else _PROPAGATE
    return _chunks.RollingKernel(_fill_siegelslopes, window, shortest=1,
                                 arguments=(window, min_periods, policy),
                                 outputs=("slope", "level"))


def _rolling_arguments(window, min_periods, nan_policy):
    """window and min_periods checked, min_periods defaulted (pandas' rule)."""
    window = _integer(window, "window", 2)
    window = min(window, _INT32_MAX)
    min_periods = window if min_periods is None else _integer(min_periods, "min_periods", 0)
    if min_periods > window:
        raise ValueError(f"kelvara: min_periods ({min_periods}) is above window ({window})")
    if nan_policy not in _NAN_POLICIES:
        raise ValueError(f"kelvara: nan_policy must be one of {_NAN_POLICIES}, "
                         f"not {nan_policy!r}")
    return window, min_periods


def rolling_siegelslopes(y, window, x=None, *, min_periods=None, nan_policy="propagate",
                         threads=1, axis=0, progress=False):
    """Siegel slope and level of every window of ``window`` consecutive rows.

    Parameters
    ----------
    y : array_like of numbers, pandas Series or DataFrame
        The series, oldest value first. Without x, a 2-D array or a
        DataFrame holds one series per column (``axis=0``) or per row
        (``axis=1``); with x, y is one-dimensional.
    window : int
        Rows per window, at least 2.
    x : array_like of numbers, optional
        The rows' abscissas (timestamps, say; any order, ties allowed), of
        y's length. None stands for the row index.
    min_periods : int, optional
        Fewest points a window needs for a result (pandas' rule: default
        ``window``; at most ``window``). The first ``window - 1`` windows
        have fewer rows and get a result where they reach it. A window of
        fewer than 2 points has no slope.
    nan_policy : {'propagate', 'omit', 'raise'}, keyword only
        A NaN in x or y: 'propagate' gives NaN for every window holding it,
        'omit' takes each window's other points at their x (counted against
        min_periods), 'raise' raises ValueError.
    threads : int, optional
        Threads to split the series over (the results do not depend on it).
    axis, progress : keyword only, without x
        As for ``rolling_repeated_median``: the axis a 2-D y runs along,
        and a progress display. Such calls run in chunks that answer
        Ctrl-C.

    Returns
    -------
    RollingSiegelslopesResult(slope, level), two float64 arrays shaped like y
        (Series or DataFrames with y's index, name and columns for pandas
        input)
        Element t belongs to rows ``t - window + 1`` to ``t``: ``slope[t]`` is
        ``siegelslopes(y[rows], x[rows]).slope`` of the points kept, and
        ``level[t]`` the height of that line at the newest point kept p,
        ``median(y[rows] - slope * (x[rows] - x[p]))``. NaN where there is no
        result. With x None, a whole window without NaN has the slope bits of
        ``rolling_repeated_median``. Work: O(window^2) a window with x given.

    Raises
    ------
    TypeError
        For x or y of other than real numbers, and a window, min_periods,
        threads or axis that is not an integer.
    ValueError
        For a window below 2, min_periods below 0 or above window, x and y
        of different lengths, a y of more than one dimension with x, threads
        below 1, an unknown nan_policy or a NaN under
        nan_policy='raise'.
    """
    window, min_periods = _rolling_arguments(window, min_periods, nan_policy)
    threads = _integer(threads, "threads", 1)
    if x is None:
        kernel = _siegel_kernel(window, min_periods, nan_policy)
        if nan_policy == "raise":
            values, _ = _frames.table(y)
            if np.isnan(values).any():
                raise ValueError("kelvara: the input contains NaN")
        slope, level = _frames.rolling(kernel, y, axis=axis, threads=threads, progress=progress)
        return RollingSiegelslopesResult(slope, level)
    if np.ndim(y) != 1 or (x is not None and np.ndim(x) != 1):
        raise ValueError("kelvara: y and x must be one-dimensional")
    y, x = _points(y, x)
    _check_nan_policy(nan_policy, y, x)
    slope, level = np.full(y.size, np.nan), np.full(y.size, np.nan)
    if y.size == 0:
        return RollingSiegelslopesResult(slope, level)
    policy = _OMIT if nan_policy == "omit" else _PROPAGATE
    _status(_rolling_siegel_slopes(_address(x), _address(y), y.size, window,
                                   max(min_periods, 2), policy, min(threads, _INT32_MAX),
                                   slope.ctypes.data, level.ctypes.data),
            f"windows of {window} rows")
    return RollingSiegelslopesResult(slope, level)
