"""The preview window: playback, and the frame at the playhead."""

import re
import time
from statistics import median
from typing import NamedTuple

from . import edits, media
from .common import KEPT, MS_PER_S, median_record, wait_until
from .editor import Editor
from .table import Row

MAX_CORE_SHARE = 0.25
MAX_FRAME_MS = 50
# Start and end count as the same when they differ by no more than this.
SAME_FRAME_MS = 5

# The preview window is as large as someone would make it to judge a cut.
LEFT, TOP, WIDTH, HEIGHT = 1240, 600, 1296, 760
WINDOWS = {"MainWindow": "0 0 1200 700", "PreviewWindow": f"{LEFT} {TOP} {WIDTH} {HEIGHT}"}
WATCHED_ROW = TOP + HEIGHT - 100  # low in the picture, which is painted from the top

FILM_STYLE = edits.Style("1080p", media.Format(1920, 1080, media.NTSC, 12000), skew_ms=13)
FILM_MS = 12_000  # more than one piece
FILM_FOOTAGE_S = 15

# Its proxy is as large as that of any source, and far sooner made.
LONG_STYLE = edits.Style("270p", media.Format(480, 270, media.NTSC, 400), skew_ms=0)
LONG_MINUTES = 30
LONG_S = LONG_MINUTES * 60
# Kept, as the proxy takes a minute. Delete it after a change in how proxies are written.
LONG_CACHE = KEPT / "cache"
FRAMES_PER_ROUND = 10
FRAME_STEP_MS = 130
WATCH_PAUSE_S = 0.0005
SETTLE_S = 0.05


def film():
    return edits.project(edits.short_film, FILM_STYLE, FILM_MS, FILM_FOOTAGE_S)


def on_show(screen):
    return screen.pixels(LEFT, WATCHED_ROW, WIDTH)


def open_preview(editor):
    editor.ask("PLAY")
    editor.wait_for_log("^Playing: ")
    editor.ask("PLAY STOP")


class Playback(NamedTuple):
    skipped: int
    late_ms: int
    core_share: float


def play(editor, each_step):
    """Plays the whole edit, whose steps must all be of one kind."""
    lines = len(editor.log())
    started, before = time.monotonic(), editor.processor_s()
    editor.ask("PLAY")
    skipped = editor.wait_for_log(r"^Stopped at .* (\d+) skipped", after=lines)[1]
    core_share = (editor.processor_s() - before) / (time.monotonic() - started)

    editor.ask("CLIPS")  # by its answer the log is complete
    log = "\n".join(editor.log()[lines:])
    steps = re.findall(r"^\d+ ms from \d+ ms: (live|rendered piece)", log, re.MULTILINE)
    if set(steps) != {each_step} or re.search("without sound|Render failed", log):
        raise editor.error("playback did not go as planned")
    late = re.search(r"wasn't ready in time for (\d+) ms", log)
    return Playback(int(skipped), int(late[1]) if late else 0, core_share)


def measure_playback(screen, rounds):
    for name, ahead, each_step in ("proxies", 0, "live"), ("pieces", 1, "rendered piece"):
        with Editor(screen, film(), BackgroundRender=ahead, **WINDOWS) as editor:
            editor.wait_for_cache()
            runs = [play(editor, each_step) for _ in range(rounds)]
        typical = median_record(runs)
        yield Row(f"playback of 1080p from {name}",
                  f"0 skipped, 0 ms late, < {MAX_CORE_SHARE:.0%} of a core",
                  f"{typical.skipped:g} skipped, {typical.late_ms:g} ms late, "
                  f"{typical.core_share:.0%}",
                  not typical.skipped and not typical.late_ms
                  and typical.core_share < MAX_CORE_SHARE)


def frame_ms(screen, editor, at_ms):
    """From the command until the screen shows another picture."""
    time.sleep(SETTLE_S)
    before = on_show(screen)
    started = time.monotonic()
    editor.ask(f"PLAYHEAD {at_ms}")
    wait_until(lambda: on_show(screen) != before, "the frame", WATCH_PAUSE_S)
    return (time.monotonic() - started) * MS_PER_S


def measure_frame(screen, rounds):
    length_ms = LONG_S * MS_PER_S
    project = edits.project(edits.whole_source, LONG_STYLE, length_ms, LONG_S)
    with Editor(screen, project, BackgroundRender=0, ShowPictures=0, CacheDir=LONG_CACHE,
                **WINDOWS) as editor:
        editor.wait_for_cache()
        open_preview(editor)
        offsets = [MS_PER_S + i * FRAME_STEP_MS for i in range(rounds * FRAMES_PER_ROUND)]
        pairs = [(frame_ms(screen, editor, offset), frame_ms(screen, editor, length_ms - offset))
                 for offset in offsets]
        if not any(line.startswith("Preview reads ") for line in editor.log()):
            raise editor.error("the frames did not come from a proxy")
    start, end = map(median, zip(*pairs))
    yield Row(f"frame at the playhead, {LONG_MINUTES} min source",
              f"< {MAX_FRAME_MS} ms; both ends within {SAME_FRAME_MS} ms",
              f"{start:.0f} ms at the start, {end:.0f} ms at the end",
              max(start, end) < MAX_FRAME_MS and abs(start - end) <= SAME_FRAME_MS)
