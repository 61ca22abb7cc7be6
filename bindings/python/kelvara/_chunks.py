"""Rolling values of one or many series in chunks of rows, on threads,
answering Ctrl-C between chunks.

A rolling value at row t depends only on the samples of rows
t - window + 1 .. t (and, for t < window - 1, on those being the first rows
of the series). So rows start .. stop - 1 come out of one call over rows
max(0, start - window + 1) .. stop - 1 with the bits of a call over the
whole series, and a series can be cut into chunks anywhere. Each thread
sizes its chunks to take about CHUNK_SECONDS. The calling thread runs
chunks itself; between two of them Python runs its signal handlers, so a
KeyboardInterrupt stops the helper threads after their current chunk and
propagates, the input untouched. Native calls release the GIL (ctypes), so
helpers run chunks side by side with the calling thread.
"""

import dataclasses
import threading
import time
from typing import Callable, Tuple

import numpy as np

from . import _progress

CHUNK_SECONDS = 0.05       # work per chunk: the longest wait for Ctrl-C
FIRST_CHUNK_WORK = 2**18   # windows times window size of a thread's first chunk
GROWTH_LIMIT = 4           # a chunk has at most this many times the windows of the last
# A chunk has at least window / 16 windows: its first window, built from
# scratch, costs about as much as window / 20 windows carried on.
FEWEST_WINDOWS_PER_POINT = 1 / 16
LONGEST_CALL = 2**31 - 1   # rows of one native call (an int32 count)


@dataclasses.dataclass(frozen=True)
class RollingKernel:
    """A rolling function of one float64 series, as the generic wrappers take it.

    fill(segment, skip, outputs, *arguments) writes the rolling values of
    rows skip .. len(segment) - 1 of segment (a contiguous float64 array,
    taken as a whole series) into outputs: one contiguous float64 array per
    name in `outputs`, each len(segment) - skip long. Callers pass skip at
    most window - 1. fill is a module-level function (Dask workers get it
    by reference). A series needs at least `shortest` rows.
    """

    fill: Callable
    window: int
    shortest: int
    arguments: Tuple = ()
    outputs: Tuple[str, ...] = ("slope",)


class _ChunkSizer:
    """Windows per chunk for one thread: scaled by how far the last chunk's
    time was from CHUNK_SECONDS (at most GROWTH_LIMIT times more), never
    below the share of the window whose setup the chunk pays."""

    def __init__(self, window):
        self._fewest = max(1, int(window * FEWEST_WINDOWS_PER_POINT))
        self._most = LONGEST_CALL - (window - 1)
        self.windows = min(max(FIRST_CHUNK_WORK // window, self._fewest), self._most)

    def record(self, windows, seconds):
        """Takes the time of a chunk of that many windows; sets self.windows."""
        wanted = windows * min(CHUNK_SECONDS / max(seconds, 1e-9), GROWTH_LIMIT)
        self.windows = int(min(max(wanted, self._fewest), self._most))


class _Rows:
    """The rows still to compute, lane after lane from row `first`, handed
    out under a lock by windows: the rows before row window - 1 of a lane
    (incomplete windows, no work) go with its first chunk. Counts the rows
    done."""

    def __init__(self, lengths, first, window):
        self._lengths, self._first, self._free = lengths, first, window - 1
        self._lane, self._start = 0, first
        self._lock = threading.Lock()
        self.total = sum(max(0, length - first) for length in lengths)
        self.done = 0
        self.cancelled = False

    def claim(self, windows):
        """(lane, start, stop) of the next chunk of at most that many windows, or None."""
        with self._lock:
            while not self.cancelled and self._lane < len(self._lengths):
                end = self._lengths[self._lane]
                if self._start < end:
                    start = self._start
                    self._start = min(max(start, self._free) + windows, end)
                    return self._lane, start, self._start
                self._lane, self._start = self._lane + 1, self._first
            return None

    def finish(self, rows):
        with self._lock:
            self.done += rows

    def cancel(self):
        with self._lock:
            self.cancelled = True

    def chunks_of(self, windows):
        """How many chunks of that many windows the work has, at least."""
        return sum(-(-max(0, length - max(self._first, self._free)) // windows)
                   for length in self._lengths)


def _run_chunk(kernel, lane, outputs, first, start, stop):
    """kernel's values of rows start .. stop - 1 of lane into outputs (rows from first)."""
    low = max(0, start - (kernel.window - 1))
    segment = np.ascontiguousarray(lane[low:stop])
    kernel.fill(segment, start - low,
                tuple(output[start - first:stop - first] for output in outputs),
                *kernel.arguments)


def _work(kernel, lanes, outputs, first, rows, on_chunk):
    """Runs chunks until none is left, calling on_chunk after each."""
    sizer = _ChunkSizer(kernel.window)
    while True:
        chunk = rows.claim(sizer.windows)
        if chunk is None:
            return
        lane, start, stop = chunk
        began = time.perf_counter()
        _run_chunk(kernel, lanes[lane], outputs[lane], first, start, stop)
        windows = stop - max(start, kernel.window - 1)
        if windows > 0:
            sizer.record(windows, time.perf_counter() - began)
        rows.finish(stop - start)
        on_chunk()


def run(kernel, lanes, outputs, *, first=0, threads=1, progress=False):
    """Fills outputs[i] (a tuple of contiguous float64 arrays, one per kernel
    output, rows first .. of lanes[i]) with kernel's rolling values of the
    series lanes[i] (1-D float64, any strides), on up to `threads` threads.
    With progress, shows the rows done from the calling thread. A
    KeyboardInterrupt or an error of any thread stops the others after
    their current chunk and is raised here."""
    rows = _Rows([len(lane) for lane in lanes], first, kernel.window)
    progress = _progress.progress_display(progress, rows.total, "kelvara")
    failures = []

    def helper():
        try:
            _work(kernel, lanes, outputs, first, rows, lambda: None)
        except BaseException as error:  # handed to the calling thread
            failures.append(error)
            rows.cancel()

    first_windows = _ChunkSizer(kernel.window).windows
    helpers = [threading.Thread(target=helper, daemon=True)
               for _ in range(min(threads, rows.chunks_of(first_windows)) - 1)]
    try:
        for thread in helpers:
            thread.start()
        _work(kernel, lanes, outputs, first, rows, lambda: progress.update(rows.done))
        for thread in helpers:
            thread.join()
        progress.update(rows.done)
    except BaseException:
        rows.cancel()
        for thread in helpers:
            if thread.ident is not None:
                thread.join()
        raise
    finally:
        progress.close()
    if failures:
        raise failures[0]
