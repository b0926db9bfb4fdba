"""A day at the desk: one editor exports the same edit again and again. What it holds at its peak,
what it keeps at rest after each render, and how many threads it runs meanwhile, beside melt."""

import tempfile
import time
from pathlib import Path
from typing import NamedTuple

from . import cores, edits, media
from .common import MS_PER_S, wait_until
from .editor import NO_CACHE_WORK, Editor
from .table import Row

EXPORTS = 8
REST_S = 10  # after a render, before what the editor keeps is read
MAX_KEPT_MB = 100  # at rest, beyond what it held before the first render
MAX_PEAK_DRIFT = 0.05  # of the last export's peak against the first's
MAX_OF_MELT = 0.6
MAX_FILES_GROWTH = 1.2  # 16 clips of 16 files against 16 clips of one
MAX_NEW_USER_MB = 900
SAMPLE_S = 0.05
BYTES_PER_KIB, BYTES_PER_MB = 1024, 1_000_000

FULL_HD = media.Format(1920, 1080, media.PAL, 6000)
HD = media.Format(1280, 720, media.PAL, 6000)
FOOTAGE_S = 60
CLIP_MS, CROSSFADE_MS = 4000, 1000


def sixteen_clips(files):
    return cores.Sequence(FULL_HD, 16, CLIP_MS, CROSSFADE_MS, files=files)


class Layered:
    """Edits of several tracks, which melt is not asked to render."""

    def __init__(self, build, length_ms):
        self._build, self._length_ms = build, length_ms

    def project(self):
        edit = edits.Edit(edits.Style("1080p", FULL_HD, 0), self._length_ms, FOOTAGE_S)
        self._build(edit)
        return edit.text()


def crossfaded_and_stacked(edit):
    """4 clips of 4 files with 3 crossfades, and 2 more files on tracks of their own: 37 s."""
    edit.track()
    for i in range(4):
        extra, settings = edits.overlap(i, CROSSFADE_MS)
        edit.clip(media.footage(FULL_HD, FOOTAGE_S, seed=i), MS_PER_S, 9250 + extra, *settings)
    for seed, at_ms in ((4, 5000), (5, 20000)):
        edit.track()
        edit.clip(media.footage(FULL_HD, FOOTAGE_S, seed=seed), 0, 8000, f"AT {at_ms}",
                  "EFFECT fade", "PARAM in 1", "PARAM out 1")


def new_users_film(edit):
    """What a new user makes first: 10 clips of 9 files on two video tracks and a sound track,
    with two crossfades, 54 s in all."""
    movies = [media.footage(FULL_HD, FOOTAGE_S, seed=i) for i in range(3)]
    phone = media.turned(media.footage(FULL_HD, FOOTAGE_S, seed=3), 90)
    camera = media.footage(HD, FOOTAGE_S, seed=4)
    edit.track()
    edit.clip(movies[0], 2000, 9000)
    edit.clip(movies[1], 5000, 9000, f"CROSSFADE {CROSSFADE_MS} dissolve")
    edit.clip(phone, 0, 7000)
    edit.clip(camera, 3000, 9000)
    edit.clip(movies[2], 10000, 9000, f"CROSSFADE {CROSSFADE_MS} wipeleft")
    edit.clip(media.photo(0), 0, 6000)
    edit.clip(media.photo(1), 0, 7000)
    edit.track()
    edit.clip(movies[1], 30000, 6000, "AT 20000", "EFFECT fade", "PARAM in 1", "PARAM out 1")
    edit.track("audio")
    edit.clip(media.music(FOOTAGE_S, edits.MUSIC_SEED + 1), 0, 4000, "AT 1000")
    edit.clip(media.music(FOOTAGE_S, edits.MUSIC_SEED), 0, 48000, "AT 6000", "VOLUME 0.5")


NEW_USER = "a new user's film: 10 clips of 9 files, 54 s"
EDITS = {
    "16 crossfaded 1080p clips of one file": sixteen_clips(1),
    "16 crossfaded 1080p clips of 16 files": sixteen_clips(16),
    "4 crossfaded clips and 2 stacked, 6 files, 1080p, 37 s": Layered(crossfaded_and_stacked,
                                                                      37000),
    NEW_USER: Layered(new_users_film, 54000),
}


def memory_mb(editor, field):
    return editor.status(field) * BYTES_PER_KIB / BYTES_PER_MB


def rest_mb(editor):
    """What it holds once it has rested after its work."""
    time.sleep(REST_S)
    return memory_mb(editor, "VmRSS")


class Export(NamedTuple):
    peak_mb: float
    rest_mb: float  # REST_S after its end
    threads: int  # the most at once during it


def export_once(editor, output):
    # The peak of resident memory starts again from what is resident now.
    Path(f"/proc/{editor.pid}/clear_refs").write_text("5")
    threads = 0

    def running():
        nonlocal threads
        threads = max(threads, editor.status("Threads"))
        return editor.ask("RENDERSTATUS").startswith("RUNNING")

    editor.ask(f'EXPORT "{output}"')
    wait_until(lambda: not running(), "the export", pause_s=SAMPLE_S)
    if (answer := editor.ask("RENDERSTATUS")) != "DONE":
        raise editor.error(f"an export ended as {answer}")
    peak = memory_mb(editor, "VmHWM")
    return Export(peak, rest_mb(editor), threads)


class Day(NamedTuple):
    before_mb: float
    exports: list


def day_of_exports(screen, edit, count=EXPORTS):
    with Editor(screen, edit.project(), **NO_CACHE_WORK) as editor:
        before = rest_mb(editor)
        output = editor.home / "film.mp4"
        return Day(before, [export_once(editor, output) for _ in range(count)])


def played(editor, start, stop, seconds):
    editor.ask(start)
    time.sleep(seconds)
    editor.ask(stop)


# Each kind of render once, after the cache has made its files and pieces.
OTHER_RENDERS = {
    "range": lambda editor: (editor.ask("RANGE FROM 10000 TO 30000"),
                             editor.ask(f'EXPORTRANGE "{editor.home / "range.mp4"}"'),
                             editor.wait_for_render(SAMPLE_S)),
    "ANIM": lambda editor: (editor.ask(f'EXPORTRANGE "{editor.home / "range.anim"}"'),
                            editor.wait_for_render(SAMPLE_S)),
    "preview": lambda editor: played(editor, "PREVIEW AT 0", "PREVIEW STOP", 15),
    "playback": lambda editor: played(editor, "PLAY AT 0", "PLAY STOP", 15),
    "frame": lambda editor: editor.ask(f'GRAB "{editor.home / "frame.png"}" AT 21000 FULL'),
}


def other_renders(screen):
    """What the editor keeps after its cache work is done, and after each other render."""
    with Editor(screen, EDITS[NEW_USER].project(), PreviewPlayer="sleep 60") as editor:
        before = rest_mb(editor)
        editor.wait_for_cache()
        cached = rest_mb(editor)
        after = {}
        for name, render in OTHER_RENDERS.items():
            render(editor)
            after[name] = rest_mb(editor)
    kept = max(after.values()) - cached
    return Row(f"other renders: {NEW_USER}",
               f"each keeps <= {MAX_KEPT_MB} MB beyond the cache's",
               f"at rest {before:.0f} MB before, {cached:.0f} with the cache's thumbnails, "
               f"waveforms and pieces; after " +
               ", ".join(f"{name} {mb:.0f}" for name, mb in after.items()) + " MB",
               kept <= MAX_KEPT_MB)


def melt_peak_mb(sequence):
    with tempfile.TemporaryDirectory(prefix="zeltovar-bench-melt-") as folder:
        return cores.melt(sequence.melt_arguments(), Path(folder) / "out.mp4",
                          *sequence.melt_encoding(), "real_time=0").peak_mb


def day_row(name, day, melt_mb):
    first, last = day.exports[0], day.exports[-1]
    kept = max(export.rest_mb for export in day.exports) - day.before_mb
    drift = last.peak_mb / first.peak_mb - 1
    measured = (f"peak {first.peak_mb:.0f} MB, {len(day.exports)}th {last.peak_mb:.0f} MB "
                f"({drift:+.1%}); at rest {day.before_mb:.0f} MB before, "
                f"{first.rest_mb:.0f} after the 1st, {last.rest_mb:.0f} after the "
                f"{len(day.exports)}th (most kept {kept:.0f} MB); "
                f"{max(export.threads for export in day.exports)} threads")
    met = kept <= MAX_KEPT_MB and abs(drift) <= MAX_PEAK_DRIFT
    if melt_mb:
        measured += f"; melt {melt_mb:.0f} MB ({first.peak_mb / melt_mb:.2f} x)"
    return Row(f"day of exports: {name}",
               f"keeps <= {MAX_KEPT_MB} MB, {len(day.exports)}th peak within "
               f"{MAX_PEAK_DRIFT:.0%}", measured, met)


def measure_day(screen, _rounds):
    """One day each, as each takes minutes."""
    days = {name: day_of_exports(screen, edit) for name, edit in EDITS.items()}
    melt = {name: melt_peak_mb(edit) for name, edit in EDITS.items()
            if isinstance(edit, cores.Sequence)}
    for name, day in days.items():
        yield day_row(name, day, melt.get(name))
    one_name, many_name = list(EDITS)[:2]
    one, many, new_user = (days[name].exports[0].peak_mb for name in
                           (one_name, many_name, NEW_USER))
    yield Row("peak memory: 16 clips against melt", f"<= {MAX_OF_MELT} x melt",
              f"{one / melt[one_name]:.2f} x ({one:.0f} MB, melt {melt[one_name]:.0f} MB)",
              one <= MAX_OF_MELT * melt[one_name])
    yield Row("peak memory: 16 clips of 16 files", f"<= {MAX_FILES_GROWTH} x of one file",
              f"{many / one:.2f} x ({many:.0f} MB, {one:.0f} MB)", many <= MAX_FILES_GROWTH * one)
    yield Row("peak memory: a new user's film", f"< {MAX_NEW_USER_MB} MB", f"{new_user:.0f} MB",
              new_user < MAX_NEW_USER_MB)
    yield other_renders(screen)
