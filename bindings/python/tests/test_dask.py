"""kelvara.dask on a cluster of two worker processes: the bits of the
in-memory call, for blocks of any length (shorter than the window too)."""

import numpy as np
import pandas as pd
import pytest

import kelvara
from series_cases import cents_walk, same_bits, with_nan

da = pytest.importorskip("dask.array")
dd = pytest.importorskip("dask.dataframe")
distributed = pytest.importorskip("distributed")
import kelvara.dask  # noqa: E402  (needs dask)

WINDOW = 64


@pytest.fixture(scope="module")
def client():
    with distributed.LocalCluster(n_workers=2, processes=True, threads_per_worker=1,
                                  dashboard_address=":0") as cluster, \
            distributed.Client(cluster) as client:
        yield client


@pytest.fixture(scope="module")
def table():
    rng = np.random.default_rng(11)
    return np.column_stack([cents_walk(rng, 1500), with_nan(rng, 1500), rng.normal(size=1500)])


@pytest.mark.parametrize("chunks", [
    (1000, 3), (17, 2), ((1, 2, 60, 3, 700, 734), 1), ((63, 1, 64, 1372), 3), (1500, 3),
], ids=["long blocks", "short blocks", "blocks of all lengths", "around the window", "one block"])
def test_dask_array_has_the_in_memory_bits(client, table, chunks):
    lazy = kelvara.dask.rolling_repeated_median(da.from_array(table, chunks=chunks), WINDOW)
    assert lazy.chunks == da.from_array(table, chunks=chunks).chunks
    assert same_bits(client.compute(lazy).result(), kelvara.rolling_repeated_median(table, WINDOW))


def test_one_dimensional_dask_array(client, table):
    lazy = kelvara.dask.rolling_repeated_median(da.from_array(table[:, 1], chunks=50), WINDOW)
    expected = kelvara.rolling_repeated_median(np.ascontiguousarray(table[:, 1]), WINDOW)
    assert same_bits(client.compute(lazy).result(), expected)


def test_dask_dataframe_and_series_keep_their_index_and_names(client, table):
    frame = pd.DataFrame(table, columns=["walk", "gaps", "noise"],
                         index=pd.date_range("2024-01-01", periods=len(table), freq="min"))
    lazy = dd.from_pandas(frame, npartitions=40)
    rolled = client.compute(kelvara.dask.rolling_repeated_median(lazy, WINDOW)).result()
    expected = kelvara.rolling_repeated_median(frame, WINDOW)
    assert rolled.index.equals(frame.index) and rolled.columns.equals(frame.columns)
    assert same_bits(rolled.to_numpy(), expected.to_numpy())
    series = client.compute(kelvara.dask.rolling_repeated_median(lazy["gaps"], WINDOW)).result()
    assert series.name == "gaps" and same_bits(series.to_numpy(), expected["gaps"].to_numpy())


@pytest.mark.parametrize("call, error", [
    (lambda: kelvara.dask.rolling_repeated_median(da.ones(10, chunks=3), 11), ValueError),
    (lambda: kelvara.dask.rolling_repeated_median(da.ones(10, chunks=3), 1), ValueError),
    (lambda: kelvara.dask.rolling_repeated_median(da.ones((2, 2, 2)), 2), ValueError),
    (lambda: kelvara.dask.rolling_repeated_median(da.from_array(np.array(["a", "b"])), 2),
     TypeError),
    (lambda: kelvara.dask.rolling_repeated_median(np.ones(10), 2), TypeError),
], ids=["window longer than y", "window 1", "three-dimensional", "strings", "not Dask"])
def test_bad_arguments(call, error):
    with pytest.raises(error, match="kelvara"):
        call()


@pytest.mark.parametrize("nan_policy, min_periods", [("propagate", None), ("omit", 10)])
def test_rolling_siegelslopes_has_the_in_memory_bits(client, table, nan_policy, min_periods):
    chunks = ((1, 2, 60, 3, 700, 734), 2)
    lazy = kelvara.dask.rolling_siegelslopes(da.from_array(table, chunks=chunks), WINDOW,
                                             min_periods=min_periods, nan_policy=nan_policy)
    slope, level = client.compute([lazy.slope, lazy.level], sync=True)
    expected = kelvara.rolling_siegelslopes(table, WINDOW, min_periods=min_periods,
                                            nan_policy=nan_policy)
    assert same_bits(slope, expected.slope) and same_bits(level, expected.level)
