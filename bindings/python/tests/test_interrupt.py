"""Ctrl-C during a long call: a KeyboardInterrupt soon after, the input as it was."""

import signal
import subprocess
import sys
import time

import pytest

LONG_CALL = r"""
import sys
import numpy as np
import kelvara

y = np.round(1000 + np.cumsum(np.random.default_rng(1).integers(-20, 21, 2_000_000)) / 100, 2)
before = y.copy()
print("calling", flush=True)
try:
    kelvara.rolling_repeated_median(y, 512, threads=int(sys.argv[1]))
except KeyboardInterrupt:
    print("input kept" if np.array_equal(y, before) else "input changed", flush=True)
    raise
print("finished", flush=True)
"""

BOUND_SECONDS = 1.0  # far above the chunks' 0.05 s, far below the call's many seconds


@pytest.mark.parametrize("threads", [1, 3])
def test_ctrl_c_raises_keyboard_interrupt_within_the_bound(threads):
    child = subprocess.Popen([sys.executable, "-c", LONG_CALL, str(threads)],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        assert child.stdout.readline() == "calling\n"
        time.sleep(0.3)
        sent = time.monotonic()
        child.send_signal(signal.SIGINT)
        said = child.stdout.readline()
        answered = time.monotonic() - sent
        _, errors = child.communicate(timeout=30)
    finally:
        child.kill()
    assert said == "input kept\n", errors
    assert answered < BOUND_SECONDS
    assert "KeyboardInterrupt" in errors and child.returncode != 0
