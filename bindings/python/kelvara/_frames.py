"""What a caller passes in, as float64 arrays, and the results back in the
caller's kind: a pandas Series gives a Series (index and name kept), a
DataFrame a DataFrame (index and columns kept), anything else a NumPy
array. Rolling values run along `axis` of a 2-D input, one series per
column for axis 0 (per row for axis 1).

Conversions: float64 NumPy arrays are used where they lie; other real
numbers (bool, integers, other floats, pandas' nullable types with NA as
NaN, objects that are all real numbers) are converted once; a masked
array's masked values become NaN. Anything else raises TypeError (strings,
dates, complex numbers, None, other objects); a 0-d input, more than two
dimensions or a bad axis raise ValueError.
"""

import numbers
import sys

import numpy as np

from . import _chunks

_FLOAT64 = np.dtype(np.float64)
_REAL_KINDS = "biuf"  # bool, signed and unsigned integers, floats


def _pandas():
    """pandas where the caller has imported it (else y cannot be a pandas object)."""
    return sys.modules.get("pandas")


def _real_array(y):
    """y (not pandas, not masked) as a float64 ndarray, y itself when it is one."""
    array = np.asarray(y)
    kind = array.dtype.kind
    if kind == "O":
        for value in array.flat:
            if not isinstance(value, numbers.Real):
                raise TypeError(f"kelvara: y must hold real numbers, not {type(value).__name__}")
    elif kind not in _REAL_KINDS:
        raise TypeError(f"kelvara: y must hold real numbers, not {array.dtype}")
    try:
        return array.astype(_FLOAT64, copy=False)
    except OverflowError as error:
        raise ValueError(f"kelvara: y holds a number too large for a float64 ({error})") from None


def _pandas_values(y, pandas):
    """A Series' or DataFrame's values as a float64 ndarray (no copy for float64 data)."""
    dtypes = [y.dtype] if isinstance(y, pandas.Series) else list(y.dtypes)
    if all(dtype == _FLOAT64 for dtype in dtypes):
        return y.to_numpy()
    if any(dtype == object for dtype in dtypes):
        return _real_array(y.to_numpy())
    types = pandas.api.types
    for dtype in dtypes:
        if not types.is_numeric_dtype(dtype) or types.is_complex_dtype(dtype):
            raise TypeError(f"kelvara: y must hold real numbers, not {dtype}")
    return y.to_numpy(dtype=_FLOAT64, na_value=np.nan)


def _wrapper(y, pandas):
    """Turns a float64 array shaped like y's values into y's kind."""
    if pandas is not None and isinstance(y, pandas.Series):
        return lambda values: pandas.Series(values, index=y.index, name=y.name)
    if pandas is not None and isinstance(y, pandas.DataFrame):
        return lambda values: pandas.DataFrame(values, index=y.index, columns=y.columns)
    return lambda values: values


def table(y):
    """(values, wrap): y as a float64 ndarray of 1 or 2 dimensions and the
    function that gives an array shaped like it y's kind."""
    pandas = _pandas()
    if pandas is not None and isinstance(y, (pandas.Series, pandas.DataFrame)):
        values = _pandas_values(y, pandas)
    elif isinstance(y, np.ma.MaskedArray):
        values = np.where(np.ma.getmaskarray(y), np.nan, _real_array(np.ma.getdata(y)))
    else:
        values = _real_array(y)
    if values.ndim not in (1, 2):
        raise ValueError(f"kelvara: y must have 1 or 2 dimensions, not shape {values.shape}")
    return values, _wrapper(y, pandas)


def series(y):
    """y as a contiguous one-dimensional float64 ndarray (y itself when it is one)."""
    values, _ = table(y)
    if values.ndim != 1:
        raise ValueError(f"kelvara: y must be one-dimensional, not of shape {values.shape}")
    return np.ascontiguousarray(values)


def _axis(axis, ndim):
    if isinstance(axis, (bool, np.bool_)) or not isinstance(axis, (int, np.integer)):
        raise TypeError(f"kelvara: axis must be an integer, not {axis!r}")
    if not -ndim <= axis < ndim:
        raise ValueError(f"kelvara: axis {axis} is out of range for {ndim} dimensions")
    return int(axis) % ndim


def _lanes(values, axis):
    """The series of values along axis: views, strided where they are."""
    if values.ndim == 1:
        return [values]
    return [values[:, j] for j in range(values.shape[1])] if axis == 0 else list(values)


def _empty_like_lanes(shape, axis):
    """A float64 array of shape whose series along axis are contiguous."""
    if len(shape) == 2 and axis == 0:
        return np.empty(shape[::-1]).T
    return np.empty(shape)


def rolling(kernel, y, *, axis=0, threads=1, progress=False, before=None):
    """kernel's outputs for y, a tuple of y's kind, each shaped like y.

    `before` (Dask blocks) holds the rows that precede y in its series,
    at most window - 1 of them and all there are when fewer: then y may be
    shorter than the kernel's shortest series."""
    values, wrap = table(y)
    axis = _axis(axis, values.ndim)
    if before is None:
        if values.shape[axis] < kernel.shortest:
            raise ValueError(f"kelvara: window ({kernel.window}) is longer than y "
                             f"({values.shape[axis]} values along axis {axis})")
        whole = values
    else:
        whole = np.concatenate([before, values], axis=axis)
    first = whole.shape[axis] - values.shape[axis]
    results = tuple(_empty_like_lanes(values.shape, axis) for _ in kernel.outputs)
    lanes = _lanes(whole, axis)
    outputs = list(zip(*(_lanes(result, axis) for result in results)))
    _chunks.run(kernel, lanes, outputs, first=first, threads=threads, progress=progress)
    return tuple(wrap(result) for result in results)
