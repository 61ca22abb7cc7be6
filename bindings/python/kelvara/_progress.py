"""Progress of a long call: a tqdm bar where tqdm is installed, else one
line on stderr rewritten in place. Both are driven from the calling thread
with the count of rolling values done so far."""

import sys
import time

_LINE_EVERY_SECONDS = 0.2  # the plain line is rewritten at most this often


class _Silent:
    """No progress shown."""

    def update(self, done):
        pass

    def close(self):
        pass


class _Bar:
    """A tqdm bar over total values."""

    def __init__(self, tqdm, total, description):
        self._bar = tqdm(total=total, desc=description, unit="value", unit_scale=True)
        self._shown = 0

    def update(self, done):
        self._bar.update(done - self._shown)
        self._shown = done

    def close(self):
        self._bar.close()


class _Line:
    """'description: 42% (420000/1000000)' on stderr, ended by a newline."""

    def __init__(self, total, description):
        self._total, self._description = total, description
        self._last = None

    def update(self, done):
        now = time.monotonic()
        if self._last is None or now - self._last >= _LINE_EVERY_SECONDS or done == self._total:
            self._last = now
            share = 100 * done // max(self._total, 1)
            sys.stderr.write(f"\r{self._description}: {share}% ({done}/{self._total})")
            sys.stderr.flush()

    def close(self):
        sys.stderr.write("\n")
        sys.stderr.flush()


def progress_display(enabled, total, description):
    """An object with update(done) and close(): nothing unless enabled."""
    if not enabled:
        return _Silent()
    try:
        from tqdm import tqdm
    except ImportError:
        return _Line(total, description)
    return _Bar(tqdm, total, description)
