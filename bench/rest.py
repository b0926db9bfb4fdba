"""The editor with nothing to do: how soon it is there, and what it costs then."""

import time
from statistics import median

from . import preview
from .common import MS_PER_S
from .editor import Editor
from .table import Row

MAX_START_S = 0.5
STARTS_PER_ROUND = 3
SETTLE_S = 1
IDLE_S = 2


def start_s(screen):
    with Editor(screen) as editor:
        return editor.start_s


def measure_start(screen, rounds):
    seconds = median(start_s(screen) for _ in range(rounds * STARTS_PER_ROUND))
    yield Row("start until the port answers", f"< {MAX_START_S} s", f"{seconds:.2f} s",
              seconds < MAX_START_S)


def idle_ms(editor):
    before = editor.processor_s()
    time.sleep(IDLE_S)
    return (editor.processor_s() - before) * MS_PER_S


def measure_idle(screen, rounds):
    """After it has worked and played, as either may leave a timer or a thread running."""
    with Editor(screen, preview.film(), **preview.WINDOWS) as editor:
        editor.wait_for_cache()
        preview.open_preview(editor)
        time.sleep(SETTLE_S)
        used_ms = median(idle_ms(editor) for _ in range(rounds))
    yield Row("idle, with an edit and its preview open", "no processor use",
              f"{used_ms:.3g} ms in {IDLE_S} s", used_ms == 0)
