"""kelvara.siegelslopes and rolling_siegelslopes against SciPy's siegelslopes."""

import numpy as np
import pytest
import scipy.stats

import kelvara


def same_bits_but_zero_sign(a, b):
    """Equal bits, both NaN, or both zeros of any sign."""
    a, b = np.asarray(a, dtype=np.float64), np.asarray(b, dtype=np.float64)
    same = (a.view(np.int64) == b.view(np.int64)) | (np.isnan(a) & np.isnan(b))
    return bool(np.all(same | ((a == 0) & (b == 0))))


def cents_walk(rng, n):
    return np.round(1000 + np.cumsum(rng.integers(-20, 21, n)) / 100, 2)


def timestamps(rng, n):
    return 1.7e9 + np.cumsum(rng.uniform(0.001, 90.0, n))


# (y, x) pairs of every kind: x None, timestamps with fractions, unsorted x,
# ties in x, cents prices with ties in y.
POINTS = {
    "walk, no x": lambda rng, n: (np.cumsum(rng.normal(size=n)), None),
    "cents, no x": lambda rng, n: (cents_walk(rng, n), None),
    "cents at timestamps": lambda rng, n: (cents_walk(rng, n), timestamps(rng, n)),
    "gauss at unsorted timestamps": lambda rng, n: (rng.normal(size=n),
                                                    rng.permutation(timestamps(rng, n))),
    "ties in x": lambda rng, n: (cents_walk(rng, n),
                                 rng.integers(0, max(2, n // 3), n).astype(np.float64)),
    "whole seconds": lambda rng, n: (cents_walk(rng, n), 1.7e9 + np.sort(rng.integers(0, n, n))
                                     .astype(np.float64)),
    "line with outliers": lambda rng, n: line_with_outliers(rng, n),
}


def line_with_outliers(rng, n):
    x = rng.uniform(-50, 50, n)
    y = 0.75 * x + 3
    y[rng.integers(0, n, max(1, n // 5))] = 1e6
    return y, x


def scipy_line(y, x, method="hierarchical"):
    """SciPy's result, or NaN for both where every x is equal (where SciPy
    takes the median of an empty array)."""
    if x is not None and len(x) > 0 and np.all(x == x[0]):
        return np.nan, np.nan
    return tuple(scipy.stats.siegelslopes(y, x, method))


@pytest.mark.parametrize("kind", sorted(POINTS))
@pytest.mark.parametrize("method", ["hierarchical", "separate"])
def test_bits_of_scipy_on_finite_points(kind, method):
    rng = np.random.default_rng(len(kind))
    for n in [2, 3, 4, 5, 8, 17, 60, 201]:
        for _ in range(6):
            y, x = POINTS[kind](rng, n)
            ours = kelvara.siegelslopes(y, x, method)
            assert same_bits_but_zero_sign(ours, scipy_line(y, x, method)), (y, x, ours)


@pytest.mark.parametrize("kind", ["cents at timestamps", "ties in x", "cents, no x",
                                  "gauss at unsorted timestamps"])
def test_bits_of_scipy_on_large_point_sets(kind):
    y, x = POINTS[kind](np.random.default_rng(3000), 3000)
    if x is None:
        x = np.arange(3000.0)
    for method in ("hierarchical", "separate"):
        assert same_bits_but_zero_sign(kelvara.siegelslopes(y, x, method),
                                       scipy_line(y, x, method))


def test_result_unpacks_like_scipys():
    y, x = cents_walk(np.random.default_rng(4), 50), timestamps(np.random.default_rng(5), 50)
    slope, intercept = kelvara.siegelslopes(y, x)
    result = kelvara.siegelslopes(y, x)
    assert (result.slope, result.intercept) == (slope, intercept)
    assert same_bits_but_zero_sign(result, tuple(scipy.stats.siegelslopes(y, x)))


def test_float32_is_computed_as_scipy_computes_it():
    rng = np.random.default_rng(6)
    y, x = rng.normal(size=80).astype(np.float32), rng.uniform(0, 10, 80).astype(np.float32)
    for method in ("hierarchical", "separate"):
        assert same_bits_but_zero_sign(kelvara.siegelslopes(y, x, method),
                                       tuple(scipy.stats.siegelslopes(y, x, method)))


def test_all_equal_x_give_nan():
    assert np.isnan(kelvara.siegelslopes([1.0, 2.0, 3.0], [5.0, 5.0, 5.0])).all()


def test_one_shared_x_among_others_is_scipys():
    y, x = np.array([1.0, 2.0, 3.0, 4.0]), np.array([1.0, 1.0, 1.0, 2.0])
    assert kelvara.siegelslopes(y, x) == tuple(scipy.stats.siegelslopes(y, x)) == (2.0, 0.0)


def with_nan_pairs(rng, n):
    y, x = cents_walk(rng, n), timestamps(rng, n)
    y[rng.integers(0, n, 3)] = np.nan
    x[rng.integers(0, n, 2)] = np.nan
    return y, x


@pytest.mark.parametrize("method", ["hierarchical", "separate"])
def test_nan_policies(method):
    rng = np.random.default_rng(7)
    y, x = with_nan_pairs(rng, 90)
    kept = ~(np.isnan(y) | np.isnan(x))
    omitted = kelvara.siegelslopes(y, x, method, nan_policy="omit")
    assert same_bits_but_zero_sign(omitted, scipy_line(y[kept], x[kept], method))
    assert np.isnan(kelvara.siegelslopes(y, x, method, nan_policy="propagate")).all()
    assert np.isnan(kelvara.siegelslopes(y, x, method)).all()
    with pytest.raises(ValueError, match="kelvara: "):
        kelvara.siegelslopes(y, x, method, nan_policy="raise")
    y_only = cents_walk(rng, 90)
    y_only[[0, 44, 89]] = np.nan
    rows = np.arange(90.0)
    kept = ~np.isnan(y_only)
    assert same_bits_but_zero_sign(kelvara.siegelslopes(y_only, None, method, nan_policy="omit"),
                                   scipy_line(y_only[kept], rows[kept], method))


@pytest.mark.parametrize("call", [
    lambda: kelvara.siegelslopes([1.0, 2.0], [1.0]),
    lambda: kelvara.siegelslopes([1.0, 2.0], method="median"),
    lambda: kelvara.siegelslopes([1.0, 2.0], nan_policy="ignore"),
    lambda: kelvara.rolling_siegelslopes([1.0, 2.0, 3.0], 1),
    lambda: kelvara.rolling_siegelslopes([1.0, 2.0, 3.0], 2, min_periods=3),
    lambda: kelvara.rolling_siegelslopes([1.0, 2.0, 3.0], 2, min_periods=-1),
    lambda: kelvara.rolling_siegelslopes([1.0, 2.0, 3.0], 2, threads=0),
    lambda: kelvara.rolling_siegelslopes([1.0, 2.0, 3.0], 2, x=[1.0, 2.0]),
    lambda: kelvara.rolling_siegelslopes(np.ones((3, 3)), 2, x=np.arange(3.0)),
    lambda: kelvara.rolling_siegelslopes([1.0, np.nan, 3.0], 2, nan_policy="raise"),
], ids=["lengths", "method", "nan policy", "window 1", "min_periods above window",
        "negative min_periods", "no threads", "rolling lengths", "two-dimensional with x",
        "raise on NaN"])
def test_bad_arguments_raise_value_error(call):
    with pytest.raises(ValueError, match="kelvara: "):
        call()


@pytest.mark.parametrize("call", [
    lambda: kelvara.siegelslopes(["a", "b"]),
    lambda: kelvara.siegelslopes([1.0, 2.0], ["a", "b"]),
    lambda: kelvara.siegelslopes([1.0 + 2j, 2.0]),
    lambda: kelvara.rolling_siegelslopes(["a", "b", "c"], 2),
    lambda: kelvara.rolling_siegelslopes([1.0, 2.0, 3.0], 2.0),
], ids=["strings", "string x", "complex", "rolling strings", "float window"])
def test_wrong_types_raise_type_error(call):
    with pytest.raises(TypeError, match="kelvara"):
        call()


def rolling_by_scipy(y, window, x=None, min_periods=None, omit=False):
    """A plain loop over the windows, SciPy's line per window."""
    min_periods = window if min_periods is None else min_periods
    rows = np.arange(len(y), dtype=np.float64) if x is None else x
    slopes, levels = np.full(len(y), np.nan), np.full(len(y), np.nan)
    for t in range(len(y)):
        wy, wx = y[max(0, t - window + 1):t + 1], rows[max(0, t - window + 1):t + 1]
        nan = np.isnan(wy) | np.isnan(wx)
        if omit:
            wy, wx = wy[~nan], wx[~nan]
        elif nan.any():
            continue
        if len(wy) < max(min_periods, 2):
            continue
        slope = scipy_line(wy, wx)[0]
        slopes[t], levels[t] = slope, np.median(wy - slope * (wx - wx[-1]))
    return slopes, levels


ROLLING_CASES = {
    "cents, no x": lambda rng, n: (cents_walk(rng, n), None),
    "timestamps": lambda rng, n: (cents_walk(rng, n), timestamps(rng, n)),
    "unsorted timestamps": lambda rng, n: (rng.normal(size=n), rng.permutation(timestamps(rng, n))),
    "ties in x": lambda rng, n: (cents_walk(rng, n), np.repeat(timestamps(rng, n), 3)[:n]),
}


@pytest.mark.parametrize("kind", sorted(ROLLING_CASES))
@pytest.mark.parametrize("window, min_periods", [(2, None), (5, 2), (24, None), (45, 10)])
def test_rolling_is_scipy_window_by_window(kind, window, min_periods):
    y, x = ROLLING_CASES[kind](np.random.default_rng(window), 160)
    ours = kelvara.rolling_siegelslopes(y, window, x, min_periods=min_periods)
    theirs = rolling_by_scipy(y, window, x, min_periods)
    assert ours.slope.shape == ours.level.shape == y.shape
    assert same_bits_but_zero_sign(ours.slope, theirs[0])
    assert same_bits_but_zero_sign(ours.level, theirs[1])


@pytest.mark.parametrize("with_x", [False, True], ids=["no x", "x"])
@pytest.mark.parametrize("min_periods", [None, 6])
def test_rolling_nan_policies(with_x, min_periods):
    rng = np.random.default_rng(8)
    y, x = with_nan_pairs(rng, 150)
    y[[0, 40, 41, 149]] = np.nan
    x = x if with_x else None
    for policy, omit in (("omit", True), ("propagate", False)):
        ours = kelvara.rolling_siegelslopes(y, 12, x, min_periods=min_periods, nan_policy=policy)
        theirs = rolling_by_scipy(y, 12, x, min_periods, omit)
        assert same_bits_but_zero_sign(ours.slope, theirs[0]), policy
        assert same_bits_but_zero_sign(ours.level, theirs[1]), policy


def test_rolling_without_x_has_the_rolling_slopes_bits():
    y = cents_walk(np.random.default_rng(9), 400)
    y[100] = np.nan
    rolled = kelvara.rolling_siegelslopes(y, 50, nan_policy="omit").slope
    expected = kelvara.rolling_repeated_median(y, 50)
    whole_clean = np.ones(400, dtype=bool)
    whole_clean[:49] = False
    whole_clean[100:150] = False
    assert same_bits_but_zero_sign(rolled[whole_clean], expected[whole_clean])
    assert np.array_equal(rolled[whole_clean].view(np.int64), expected[whole_clean].view(np.int64))


def test_series_shorter_than_the_window_is_all_nan():
    y, x = cents_walk(np.random.default_rng(10), 30), timestamps(np.random.default_rng(11), 30)
    assert np.isnan(kelvara.rolling_siegelslopes(y, 31, x)).all()
    assert np.isnan(kelvara.rolling_siegelslopes(y, 31)).all()
    partial = kelvara.rolling_siegelslopes(y, 31, x, min_periods=30)
    assert same_bits_but_zero_sign(partial.slope[-1], scipy_line(y, x)[0])


def test_threads_do_not_change_the_results():
    y, x = cents_walk(np.random.default_rng(12), 3000), timestamps(np.random.default_rng(13), 3000)
    for given in (x, None):
        one = kelvara.rolling_siegelslopes(y, 60, given, min_periods=3)
        four = kelvara.rolling_siegelslopes(y, 60, given, min_periods=3, threads=4)
        assert np.array_equal(np.asarray(one).view(np.int64), np.asarray(four).view(np.int64))


def test_level_is_the_fit_at_the_newest_point():
    x = 1.7e9 + np.arange(40.0) * 60
    y = 2.0 + 0.5 * (x - 1.7e9)
    y[7] = -1e6
    result = kelvara.rolling_siegelslopes(y, 20, x)
    assert (result.slope[19:] == 0.5).all()
    assert (result.level[19:] == y[19:]).all()

