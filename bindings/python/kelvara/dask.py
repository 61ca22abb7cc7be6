"""Rolling slopes of Dask arrays and DataFrames, block by block, with the
bits of the in-memory call on the whole series.

Time runs down axis 0: a 1-D array, a 2-D array (one series per column,
chunked along time and across columns any way), a Series or a DataFrame.
Each block gets the window - 1 rows before it from a chain of small tasks
(the last window - 1 rows of all earlier blocks), so blocks of any length
work, shorter than the window included. Requires dask (and pandas for
DataFrames); importing kelvara does not.

>>> import numpy as np, dask.array as da, kelvara, kelvara.dask
>>> y = np.cumsum(np.random.default_rng(1).normal(size=1000))
>>> lazy = kelvara.dask.rolling_repeated_median(da.from_array(y, chunks=30), 64)
>>> bool((lazy.compute() == kelvara.rolling_repeated_median(y, 64))[63:].all())
True
"""

import math
import operator

import numpy as np
from dask.array import Array
from dask.base import tokenize
from dask.highlevelgraph import HighLevelGraph

import kelvara

from . import _frames, _siegel

__all__ = ["rolling_repeated_median", "rolling_siegelslopes"]


def _tail(before, block, rows):
    """The last `rows` rows of before (None: none) followed by block."""
    values, _ = _frames.table(block)
    if before is not None:
        values = np.concatenate([before, values])
    return values[len(values) - min(rows, len(values)):].copy()


def _block_outputs(kernel, before, block):
    """kernel's outputs for block, whose series starts with the rows before."""
    if before is None:
        before = np.empty((0,) + np.shape(block)[1:])
    return _frames.rolling(kernel, block, before=before)


def _graph(kernel, collection):
    """name and tasks of each output of kernel over collection's blocks."""
    token = tokenize(kernel, collection)
    whole, tails = f"kelvara-rolling-{token}", f"kelvara-before-{token}"
    names = [f"kelvara-{field}-{token}" for field in kernel.outputs]
    tasks = {}
    for key in _flat(collection.__dask_keys__()):
        index, rest = key[1], key[2:]
        before = None
        if index > 0:
            before = (tails, index) + rest
            earlier = (tails, index - 1) + rest if index > 1 else None
            tasks[before] = (_tail, earlier, (key[0], index - 1) + rest, kernel.window - 1)
        tasks[(whole, index) + rest] = (_block_outputs, kernel, before, key)
        for position, name in enumerate(names):
            tasks[(name, index) + rest] = (operator.getitem, (whole, index) + rest, position)
    return names, tasks


def _flat(keys):
    if isinstance(keys, list):
        for item in keys:
            yield from _flat(item)
    else:
        yield keys


def _outputs_of_array(kernel, y):
    _frames.table(y._meta)  # TypeError for other than real numbers
    if y.ndim not in (1, 2):
        raise ValueError(f"kelvara: y must have 1 or 2 dimensions, not shape {y.shape}")
    if not math.isnan(y.shape[0]) and y.shape[0] < kernel.shortest:
        raise ValueError(f"kelvara: window ({kernel.window}) is longer than y "
                         f"({y.shape[0]} values along axis 0)")
    names, tasks = _graph(kernel, y)
    return tuple(Array(HighLevelGraph.from_collections(name, tasks, dependencies=[y]), name,
                       chunks=y.chunks, dtype=np.float64, meta=np.empty((0,) * y.ndim))
                 for name in names)


def _outputs_of_frame(kernel, y):
    from dask.dataframe.core import new_dd_object

    values, wrap = _frames.table(y._meta)  # TypeError for other than real numbers
    meta = wrap(np.empty(values.shape))
    names, tasks = _graph(kernel, y)
    return tuple(new_dd_object(HighLevelGraph.from_collections(name, tasks, dependencies=[y]),
                               name, meta, y.divisions)
                 for name in names)


def rolling(kernel, y):
    """kernel's outputs for the Dask collection y, one lazy collection of y's kind each."""
    if isinstance(y, Array):
        return _outputs_of_array(kernel, y)
    import dask.dataframe

    if isinstance(y, (dask.dataframe.Series, dask.dataframe.DataFrame)):
        return _outputs_of_frame(kernel, y)
    raise TypeError(f"kelvara.dask: y must be a Dask array, Series or DataFrame, not "
                    f"{type(y).__name__}")


def rolling_repeated_median(y, window):
    """Lazy ``kelvara.rolling_repeated_median(y, window)`` of a Dask array,
    Series or DataFrame, time down axis 0: the same bits, in y's kind and
    chunks. A series whose length Dask does not know (a DataFrame's) and
    that is shorter than the window gives NaN throughout instead of a
    ValueError."""
    slope, = rolling(kelvara._repeated_median_kernel(kelvara._positive_int(window, "window", 2)), y)
    return slope


def rolling_siegelslopes(y, window, *, min_periods=None, nan_policy="propagate"):
    """Lazy ``kelvara.rolling_siegelslopes(y, window, min_periods=...,
    nan_policy=...)`` of a Dask array, Series or DataFrame, x the row index,
    time down axis 0: a ``RollingSiegelslopesResult(slope, level)`` of two
    lazy collections of y's kind and chunks, with the in-memory call's bits
    ('raise' is not taken: a lazy collection cannot be checked up front)."""
    if nan_policy == "raise":
        raise ValueError("kelvara.dask: nan_policy 'raise' needs the data; use 'propagate' "
                         "or 'omit'")
    window, min_periods = _siegel._rolling_arguments(window, min_periods, nan_policy)
    slope, level = rolling(_siegel._siegel_kernel(window, min_periods, nan_policy), y)
    return _siegel.RollingSiegelslopesResult(slope, level)
