"""pandas objects, 2-D arrays, masked arrays and chunked calls: every value
has the bits of the in-memory call on that one series."""

import ctypes
import subprocess
import sys

import numpy as np
import pandas as pd
import pytest

import kelvara
from series_cases import cents_walk, same_bits, with_nan

WINDOW = 64


def one_by_one(table, window):
    """The rolling call on each column alone, as a contiguous 1-D array."""
    return np.column_stack([kelvara.rolling_repeated_median(np.ascontiguousarray(column), window)
                            for column in np.asarray(table, dtype=np.float64).T])


@pytest.fixture(scope="module")
def table():
    rng = np.random.default_rng(7)
    columns = [cents_walk(rng, 700), with_nan(rng, 700), rng.normal(size=700)]
    return np.column_stack(columns)


@pytest.mark.parametrize("threads", [1, 2, 5, 10**30])
def test_dataframe_keeps_index_and_columns_and_each_column_bits(table, threads):
    frame = pd.DataFrame(table, columns=["walk", "gaps", "noise"],
                         index=pd.date_range("2024-01-01", periods=len(table), freq="min"))
    rolled = kelvara.rolling_repeated_median(frame, WINDOW, threads=threads)
    assert isinstance(rolled, pd.DataFrame)
    assert rolled.index.equals(frame.index) and rolled.columns.equals(frame.columns)
    assert same_bits(rolled.to_numpy(), one_by_one(table, WINDOW))


def test_series_keeps_index_and_name(table):
    series = pd.Series(table[:, 1], index=np.arange(len(table)) * 10, name="gaps")
    rolled = kelvara.rolling_repeated_median(series, WINDOW)
    assert isinstance(rolled, pd.Series) and rolled.name == "gaps"
    assert rolled.index.equals(series.index)
    assert same_bits(rolled.to_numpy(), one_by_one(table[:, 1:2], WINDOW)[:, 0])


@pytest.mark.parametrize("axis", [0, 1, -1, -2])
def test_two_dimensional_arrays_roll_along_axis(table, axis):
    along = table if axis % 2 == 0 else np.ascontiguousarray(table.T)
    rolled = kelvara.rolling_repeated_median(along, WINDOW, threads=2, axis=axis)
    assert isinstance(rolled, np.ndarray) and rolled.shape == along.shape
    expected = one_by_one(table, WINDOW)
    assert same_bits(rolled, expected if axis % 2 == 0 else expected.T)


def test_masked_values_are_missing_and_the_input_stays(table):
    y = table[:, 0].copy()
    mask = np.zeros(len(y), dtype=bool)
    mask[[3, 100, 101, 400]] = True
    masked = np.ma.MaskedArray(y, mask=mask)
    rolled = kelvara.rolling_repeated_median(masked, WINDOW)
    assert same_bits(rolled, kelvara.rolling_repeated_median(np.where(mask, np.nan, y), WINDOW))
    assert not same_bits(rolled, kelvara.rolling_repeated_median(y, WINDOW))
    assert same_bits(masked.data, table[:, 0]) and (masked.mask == mask).all()


@pytest.mark.parametrize("other, as_floats", [
    (pd.Series([1, 2, None, 4, 7, 6], dtype="Int64"), [1, 2, np.nan, 4, 7, 6]),
    (pd.Series([1.5, None, 3, 4, 2, 6], dtype="Float64"), [1.5, np.nan, 3, 4, 2, 6]),
    (np.array([3, 1, 4, 1, 5, 9], dtype=np.int64), [3, 1, 4, 1, 5, 9]),
    (np.array([3, 1, 4, 1, 5, 9], dtype=np.float32), [3, 1, 4, 1, 5, 9]),
    (np.array([2**70, 1, 4, 1, 5, 9], dtype=object), [2.0**70, 1, 4, 1, 5, 9]),
    ([True, False, True, True, False, True], [1, 0, 1, 1, 0, 1]),
    (pd.Series([3, 1.5, 4, 1, 5, 9], dtype=object), [3, 1.5, 4, 1, 5, 9]),
], ids=["nullable integers", "nullable floats", "int64", "float32", "huge integers", "booleans",
        "pandas objects"])
def test_other_real_numbers_are_their_float64_values(other, as_floats):
    rolled = np.asarray(kelvara.rolling_repeated_median(other, 3), dtype=np.float64)
    assert same_bits(rolled, kelvara.rolling_repeated_median(np.array(as_floats, dtype=float), 3))


@pytest.mark.parametrize("frame", [
    pd.DataFrame({"price": [1.0, 2.0, 3.0], "when": pd.date_range("2024-01-01", periods=3)}),
    pd.DataFrame({"price": [1.0, 2.0, 3.0], "what": ["a", "b", "c"]}),
    pd.Series(["a", "b", "c"], dtype="category"),
    pd.Series([1.0, None, 3.0], dtype=object),
], ids=["dates", "strings", "categories", "None among objects"])
def test_pandas_columns_of_other_than_numbers_raise_type_error(frame):
    with pytest.raises(TypeError, match="kelvara: "):
        kelvara.rolling_repeated_median(frame, 2)


def test_float64_input_is_read_in_place():
    """Contiguous columns (a float64 DataFrame's, an F-ordered array's) and
    rows are handed to the native library without a copy."""
    frame = pd.DataFrame(np.asfortranarray(np.random.default_rng(3).normal(size=(300, 4))))
    values, _ = kelvara._frames.table(frame)
    assert np.shares_memory(values, frame.to_numpy())
    y = np.random.default_rng(4).normal(size=(5, 300))
    table, _ = kelvara._frames.table(y)
    assert table is y


@pytest.mark.parametrize("window", [2, 39, 64, 300])
@pytest.mark.parametrize("threads", [1, 3])
def test_chunked_calls_give_the_bits_of_one_native_call(window, threads):
    """A long series goes in many chunks; the slopes are those of one
    native call over the whole series."""
    y = cents_walk(np.random.default_rng(window), 30_000)
    y[[5, 10_000, 10_001, 25_000]] = np.nan
    whole = ctypes.CDLL(kelvara._native.LIBRARY).kelvaraRollingSlopes
    whole.argtypes = [ctypes.c_void_p, ctypes.c_int32, ctypes.c_int32, ctypes.c_int32,
                      ctypes.c_void_p]
    expected = np.full(len(y), np.nan)
    assert whole(y.ctypes.data, len(y), window, 1, expected[window - 1:].ctypes.data) == 0
    assert same_bits(kelvara.rolling_repeated_median(y, window, threads=threads), expected)


def test_each_window_alone_is_the_rolling_value():
    y = with_nan(np.random.default_rng(5), 400)
    rolled = kelvara.rolling_repeated_median(y, WINDOW)
    for t in range(WINDOW - 1, len(y), 7):
        assert same_bits(kelvara.repeated_median(y[t - WINDOW + 1:t + 1]), rolled[t])


@pytest.mark.parametrize("tqdm_installed", [True, False])
def test_progress_is_shown_on_stderr(capsys, monkeypatch, tqdm_installed):
    if not tqdm_installed:
        monkeypatch.setitem(sys.modules, "tqdm", None)
    y = cents_walk(np.random.default_rng(6), 5000)
    rolled = kelvara.rolling_repeated_median(y, WINDOW, progress=True)
    assert same_bits(rolled, kelvara.rolling_repeated_median(y, WINDOW))
    shown = capsys.readouterr().err
    assert "100%" in shown and ("5000/5000" in shown or tqdm_installed)


def test_kelvara_works_without_pandas_dask_and_tqdm():
    """Where they are not installed (a None in sys.modules makes an import fail)."""
    script = ("import sys\n"
              "for name in ('pandas', 'dask', 'distributed', 'tqdm'):\n"
              "    sys.modules[name] = None\n"
              "import kelvara\n"
              "rolled = kelvara.rolling_repeated_median([1.0, 2.0, 3.0, 5.0], 3, progress=True)\n"
              "print(rolled.tolist()[2:])\n")
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                          check=True)
    assert done.stdout == "[1.0, 1.5]\n" and "100% (4/4)" in done.stderr


@pytest.mark.parametrize("nan_policy, min_periods", [("propagate", None), ("omit", 5)])
def test_rolling_siegelslopes_of_a_dataframe_is_each_column_alone(table, nan_policy,
                                                                  min_periods):
    frame = pd.DataFrame(table, index=pd.date_range("2020-01-01", periods=len(table)),
                         columns=[f"c{k}" for k in range(table.shape[1])])
    result = kelvara.rolling_siegelslopes(frame, 40, min_periods=min_periods,
                                          nan_policy=nan_policy, threads=3)
    for part in (result.slope, result.level):
        assert isinstance(part, pd.DataFrame)
        assert part.index.equals(frame.index) and part.columns.equals(frame.columns)
    for k, name in enumerate(frame.columns):
        alone = kelvara.rolling_siegelslopes(np.ascontiguousarray(table[:, k]), 40,
                                             min_periods=min_periods, nan_policy=nan_policy)
        assert same_bits(result.slope[name].to_numpy(), alone.slope)
        assert same_bits(result.level[name].to_numpy(), alone.level)
