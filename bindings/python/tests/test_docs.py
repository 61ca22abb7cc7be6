"""The examples in the package's docstrings run and give what they show."""

import doctest

import pytest



@pytest.mark.parametrize("module_name", ["kelvara", "kelvara.dask"])
def test_docstring_examples(module_name):
    module = pytest.importorskip(module_name)
    failed, tried = doctest.testmod(module, optionflags=doctest.NORMALIZE_WHITESPACE)
    assert tried > 0 and failed == 0
