"""The bundled native series library, loaded once, and its functions as
ctypes declares them."""

import ctypes
import os

LIBRARY = os.path.join(os.path.dirname(os.path.abspath(__file__)), "libkelvara_series.so")


def _load():
    try:
        return ctypes.CDLL(LIBRARY)
    except OSError as error:
        raise ImportError(f"kelvara: cannot load its native library {LIBRARY}: {error}") from error


_library = _load()


def function(name, argtypes):
    """The library's function name, taking argtypes and returning an int32 status."""
    declared = getattr(_library, name)
    declared.argtypes = argtypes
    declared.restype = ctypes.c_int32
    return declared
