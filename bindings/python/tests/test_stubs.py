"""The type stubs ship beside the modules and declare their functions as they are."""

import ast
import inspect
import os

import pytest

import kelvara


def stub_functions(path):
    """name: the parameter lists of each def (every overload) in the stub."""
    with open(path, encoding="utf-8") as stub:
        tree = ast.parse(stub.read())
    functions = {}
    for node in tree.body:
        if isinstance(node, ast.FunctionDef):
            arguments = node.args
            names = ([(a.arg, "positional") for a in arguments.args]
                     + [(a.arg, "keyword") for a in arguments.kwonlyargs])
            functions.setdefault(node.name, []).append(names)
    return functions


def runtime_parameters(function):
    kinds = {inspect.Parameter.POSITIONAL_OR_KEYWORD: "positional",
             inspect.Parameter.KEYWORD_ONLY: "keyword"}
    return [(p.name, kinds[p.kind]) for p in inspect.signature(function).parameters.values()]


def test_py_typed_is_installed():
    assert os.path.isfile(os.path.join(os.path.dirname(kelvara.__file__), "py.typed"))


@pytest.mark.parametrize("module_name", ["kelvara", "kelvara.dask"])
def test_stub_declares_every_public_function_with_its_parameters(module_name):
    module = pytest.importorskip(module_name)
    functions = stub_functions(os.path.splitext(module.__file__)[0] + ".pyi")
    assert sorted(functions) == sorted(module.__all__)
    for name, overloads in functions.items():
        for parameters in overloads:
            assert parameters == runtime_parameters(getattr(module, name)), name
