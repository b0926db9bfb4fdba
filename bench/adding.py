"""Adding a long 1080p movie: how soon OPEN returns, how the port answers while the editor reads
the file through for its fingerprint, and how soon its proxy, thumbnails and waveform are made."""

import math
import os
import socket
import threading
import time
from statistics import median

from . import media
from .common import MS_PER_S, BenchError, note
from .editor import NO_CACHE_WORK, Editor
from .table import Row

FORM = media.Format(1920, 1080, media.PAL, 12000)
PART_S = 60
BIG_BYTES = 2_600_000_000
MAX_OPEN_MS = 500
MAX_ANSWER_MS = 100
MAX_MAKING_MIN = 15
ASK_EVERY_S = 0.02
# All that the editor makes of the file, but no pieces of the edit, which would take an hour.
MAKING = {"BackgroundRender": 0}
KEY_KNOWN = r"\([0-9a-f]{16}\): read through for its fingerprint"
BYTES_PER_GB = 1e9
SECONDS_PER_MINUTE = 60


def big_movie():
    """A long movie as a camera writes it, of at least BIG_BYTES: one minute, repeated."""
    part = media.footage(FORM, PART_S, seed=0)
    repeats = math.ceil(BIG_BYTES / part.stat().st_size) - 1
    return media.made("long-1080p", "mp4", ["-stream_loop", repeats, "-i", part, "-c", "copy"])


def read_through(path):
    """Into the page cache."""
    with path.open("rb") as file:
        while file.read(1 << 24):
            pass


def evict(path):
    """Out of the page cache, so that it comes from the disk."""
    with path.open("rb") as file:
        os.fsync(file.fileno())
        os.posix_fadvise(file.fileno(), 0, 0, os.POSIX_FADV_DONTNEED)


class Asker(threading.Thread):
    """Asks a cheap command every ASK_EVERY_S on a connection of its own, and notes how long each
    answer took and when it was asked."""

    def __init__(self, editor):
        super().__init__(daemon=True)
        self._connection = socket.socket(socket.AF_UNIX)
        self._connection.connect(str(editor.home / "zeltovar/ZELTOVAR"))
        self._port = self._connection.makefile("rwb", buffering=0)
        self._done = threading.Event()
        self.answers = []  # (asked, ms)

    def run(self):
        while not self._done.is_set():
            asked = time.monotonic()
            self._port.write(b"RENDERSTATUS\n")
            if not self._port.readline():
                return
            self.answers.append((asked, (time.monotonic() - asked) * MS_PER_S))
            time.sleep(ASK_EVERY_S)

    def slowest_ms(self, since, until):
        """Of the answers asked for in that time."""
        return max((ms for asked, ms in self.answers if since <= asked <= until), default=0)

    def stop(self):
        self._done.set()
        self.join()
        self._connection.close()


class Added:
    def __init__(self, open_ms, key_s, slowest_ms, made_s=None):
        self.open_ms, self.key_s, self.slowest_ms, self.made_s = open_ms, key_s, slowest_ms, made_s


def add(screen, path, until_made=False):
    """Without cache work, whose jobs would start as soon as the fingerprint is known."""
    with Editor(screen, **(MAKING if until_made else NO_CACHE_WORK)) as editor:
        asker = Asker(editor)
        asker.start()
        time.sleep(5 * ASK_EVERY_S)
        lines = len(editor.log())
        asked = time.monotonic()
        editor.ask(f'OPEN "{path}"')
        opened = time.monotonic()
        editor.wait_for_log(KEY_KNOWN, lines)
        keyed = time.monotonic()
        made = None
        if until_made:
            editor.wait_for_cache()
            made = time.monotonic() - asked
        asker.stop()
        # OPEN itself holds the port while it probes the file, as its own time tells.
        return Added((opened - asked) * MS_PER_S, keyed - opened, asker.slowest_ms(opened, keyed),
                     made)


def measure_adding(screen, rounds):
    path = big_movie()
    note(f"  {path.name}: {path.stat().st_size / BYTES_PER_GB:.2f} GB")
    for place, prepare in (("page cache", read_through), ("disk", evict)):
        runs = []
        for _ in range(rounds):
            prepare(path)
            runs.append(add(screen, path))
        open_ms = median(run.open_ms for run in runs)
        slowest_ms = max(run.slowest_ms for run in runs)
        key_s = median(run.key_s for run in runs)
        yield Row(f"OPEN of a 2.6 GB 1080p movie, from the {place}", f"< {MAX_OPEN_MS} ms",
                  f"{open_ms:.0f} ms", open_ms < MAX_OPEN_MS)
        yield Row(f"port answer after OPEN, while its fingerprint is read, from the {place}",
                  f"slowest < {MAX_ANSWER_MS} ms",
                  f"slowest {slowest_ms:.0f} ms (read in {key_s:.1f} s more)",
                  slowest_ms < MAX_ANSWER_MS)
    read_through(path)
    made = add(screen, path, until_made=True)
    if made.made_s is None:
        raise BenchError("the cache was not waited for")
    minutes = made.made_s / SECONDS_PER_MINUTE
    yield Row("proxy, thumbnails and waveform of the 2.6 GB movie", f"< {MAX_MAKING_MIN} min",
              f"{minutes:.1f} min", minutes < MAX_MAKING_MIN)
