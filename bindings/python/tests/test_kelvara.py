"""The installed kelvara package against the one-call export and SciPy."""

import ctypes
import os

import numpy as np
import pytest
import scipy.stats

import kelvara
from series_cases import cents_walk, same_bits, with_nan

KINDS = {
    "walk": cents_walk,
    "gauss": lambda rng, n: rng.normal(size=n),
    "flat": lambda rng, n: 250 + 0.25 * np.cumsum(rng.integers(-4, 5, n) // 4),
    "two levels": lambda rng, n: rng.integers(0, 2, n).astype(np.float64),
    "nan": with_nan,
}


@pytest.fixture(scope="module")
def export():
    """repeatedMedian of the one-call module named by KELVARA_MODULE."""
    path = os.environ.get("KELVARA_MODULE")
    if not path:
        pytest.skip("KELVARA_MODULE does not name libkelvara.so")
    function = ctypes.CDLL(path).repeatedMedian
    function.restype = ctypes.c_double
    function.argtypes = [ctypes.c_void_p] + [ctypes.c_int32] * 4
    return function


def slopes_by_export(export, y, window):
    """One export call per window, the newest value at the front (fromEnd = 1)."""
    padded = np.concatenate([np.zeros(5), y])
    count = len(y)
    out = np.full(count, np.nan)
    for t in range(window - 1, count):
        out[t] = export(padded.ctypes.data, 1, window, count + 5, count - 1 - t)
    return out


@pytest.mark.parametrize("kind", sorted(KINDS))
@pytest.mark.parametrize("window", [2, 3, 7, 40, 64, 65, 150])
def test_rolling_is_the_export_on_every_window(export, kind, window):
    y = KINDS[kind](np.random.default_rng(window), window + 300)
    assert same_bits(kelvara.rolling_repeated_median(y, window), slopes_by_export(export, y, window))


@pytest.mark.parametrize("n", [2, 3, 4, 5, 6, 9, 40, 101])
def test_whole_array_is_scipy_siegelslopes_but_for_the_sign_of_zero(n):
    rng = np.random.default_rng(n)
    for y in [cents_walk(rng, n) for _ in range(60)] + [rng.normal(size=n) for _ in range(60)]:
        ours = kelvara.repeated_median(y)
        theirs = scipy.stats.siegelslopes(y).slope
        assert same_bits(ours, theirs) or ours == theirs == 0.0, (y, ours, theirs)


def test_slope_is_per_index_step_positive_when_rising():
    y = 3.0 + 0.5 * np.arange(20)
    y[7] = 1e6
    assert kelvara.repeated_median(y) == 0.5
    assert kelvara.repeated_median(y[::-1]) == -0.5


def test_rolling_pads_with_nan_and_ends_with_the_last_window():
    y = cents_walk(np.random.default_rng(1), 500)
    rolled = kelvara.rolling_repeated_median(y, 64)
    assert rolled.shape == (500,) and rolled.dtype == np.float64
    assert np.isnan(rolled[:63]).all() and not np.isnan(rolled[63:]).any()
    assert same_bits(rolled[-1], kelvara.repeated_median(y[-64:]))


def test_threads_do_not_change_the_slopes():
    y = cents_walk(np.random.default_rng(2), 20_000)
    assert same_bits(kelvara.rolling_repeated_median(y, 100, threads=4),
                     kelvara.rolling_repeated_median(y, 100))


def test_contiguous_float64_is_not_copied_and_other_input_is_converted():
    y = cents_walk(np.random.default_rng(3), 300)
    assert kelvara._frames.series(y) is y
    expected = kelvara.rolling_repeated_median(y, 50)
    strided = np.repeat(y, 2)[::2]
    assert not strided.flags.c_contiguous
    for other in (strided, list(y), tuple(y)):
        assert same_bits(kelvara.rolling_repeated_median(other, 50), expected)


@pytest.mark.parametrize("call", [
    lambda: kelvara.rolling_repeated_median([1.0, 2.0, 3.0], 1),
    lambda: kelvara.rolling_repeated_median([1.0, 2.0, 3.0], 4),
    lambda: kelvara.rolling_repeated_median([1.0, 2.0, 3.0], 10**30),
    lambda: kelvara.rolling_repeated_median([1.0, 2.0, 3.0], 2, threads=0),
    lambda: kelvara.rolling_repeated_median(np.ones((4, 4)), 2, axis=2),
    lambda: kelvara.rolling_repeated_median(np.ones((4, 4, 4)), 2),
    lambda: kelvara.rolling_repeated_median([], 2),
    lambda: kelvara.rolling_repeated_median([1.0, 10**400, 3.0], 2),
    lambda: kelvara.repeated_median([1.0]),
    lambda: kelvara.repeated_median(5.0),
    lambda: kelvara.repeated_median(np.ones((4, 4))),
], ids=["window 1", "window longer than y", "huge window", "no threads", "axis out of range",
        "three-dimensional", "empty", "too large for a float64", "one value", "scalar",
        "two-dimensional"])
def test_bad_values_raise_value_error(call):
    with pytest.raises(ValueError, match="kelvara: "):
        call()


@pytest.mark.parametrize("call", [
    lambda: kelvara.rolling_repeated_median([1.0, 2.0, 3.0], 2.5),
    lambda: kelvara.rolling_repeated_median([1.0, 2.0, 3.0], True),
    lambda: kelvara.rolling_repeated_median([1.0, 2.0, 3.0], 2, threads="2"),
    lambda: kelvara.rolling_repeated_median(np.ones((4, 4)), 2, axis=0.0),
    lambda: kelvara.rolling_repeated_median(["a", "b", "c"], 2),
    lambda: kelvara.rolling_repeated_median(np.arange(5).astype("datetime64[D]"), 2),
    lambda: kelvara.rolling_repeated_median(np.arange(5).astype("timedelta64[s]"), 2),
    lambda: kelvara.rolling_repeated_median(None, 2),
    lambda: kelvara.rolling_repeated_median([1.0, None, 3.0], 2),
    lambda: kelvara.rolling_repeated_median([1.0, object(), 3.0], 2),
    lambda: kelvara.repeated_median([1.0, 2.0j]),
    lambda: kelvara.repeated_median(["1.5", "2.5"]),
], ids=["fractional window", "boolean window", "threads a string", "axis a float", "strings",
        "dates", "durations", "None", "None among numbers", "objects", "complex",
        "numbers as text"])
def test_wrong_types_raise_type_error(call):
    with pytest.raises(TypeError, match="kelvara: "):
        call()


def test_nan_only_series_gives_nan():
    assert np.isnan(kelvara.rolling_repeated_median(np.full(100, np.nan), 50)[49:]).all()
