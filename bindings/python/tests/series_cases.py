"""Series and the bit comparison the package's tests share."""

import numpy as np


def same_bits(a, b):
    a, b = np.asarray(a, dtype=np.float64), np.asarray(b, dtype=np.float64)
    both_nan = np.isnan(a) & np.isnan(b)
    return bool(np.all(both_nan | (a.view(np.int64) == b.view(np.int64))))


def cents_walk(rng, n):
    return np.round(1000 + np.cumsum(rng.integers(-20, 21, n)) / 100, 2)


def with_nan(rng, n):
    y = cents_walk(rng, n)
    y[rng.integers(0, n, max(1, n // 50))] = np.nan
    return y
