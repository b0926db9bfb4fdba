"""Whole exports on a quiet machine with all of its cores: wall time against ffmpeg on the logged
commands and against melt on the same edits, processor time against the editor on one core, and
memory."""

import math
import os
import re
import shlex
import tempfile
import time
from pathlib import Path
from typing import NamedTuple

from . import edits, media
from .common import MS_PER_S, BenchError, logged_blocks, median_record, wait_until
from .editor import NO_CACHE_WORK, Editor
from .exports import describe_pictures
from .table import Row

MAX_OF_MELT, AIM_OF_MELT = 0.8, 0.5
MAX_OF_FFMPEG, NOISE = 1.0, 0.05
MAX_PROCESSOR_GROWTH = 1.5  # against the same work on one core
BYTES_PER_MB = 1_000_000
KIB_PER_MB = 1000
CLIP_MS = 3000
FOOTAGE_S = 60
ASK_PAUSE_S = 0.05
PERCENTILE, MAX_ANSWER_MS = 0.99, 100

HD = media.Format(1280, 720, media.PAL, 6000)
FULL_HD = media.Format(1920, 1080, media.PAL, 6000)
FULL_HD_FILM = media.Format(1920, 1080, media.FILM, 6000)
# A real edit list: 7 minutes, every other cut a crossfade of 12 pictures.
EDIT_LIST_CLIPS, EDIT_LIST_MS, EDIT_LIST_CROSSFADE_MS = 108, 420_000, 500


class Sequence:
    """Clips one after another on one track, every `every`th of them crossfaded with the one before
    when `crossfade_ms` is set: an edit that melt can render too."""

    def __init__(self, form, clips, clip_ms, crossfade_ms=0, every=1, vcodec="mpeg4",
                 footage_s=FOOTAGE_S, files=edits.CAMERAS):
        self.form, self.clips, self.clip_ms = form, clips, clip_ms
        self.crossfade_ms, self.every, self.vcodec = crossfade_ms, every, vcodec
        self.footage_s, self.files = footage_s, files

    def _crossfaded(self, index):
        return self.crossfade_ms and index > 0 and index % self.every == 0

    def _clips(self):
        """The files are used again, at other places."""
        for i in range(self.clips):
            extra, settings = (edits.overlap(i, self.crossfade_ms) if self._crossfaded(i)
                               else (0, []))
            path = media.footage(self.form, self.footage_s, seed=i % self.files)
            yield path, MS_PER_S + i % 10 * self.clip_ms, self.clip_ms + extra, settings

    def project(self):
        edit = edits.Edit(edits.Style(f"{self.form.height}p", self.form, 0),
                          self.clips * self.clip_ms, self.footage_s,
                          [f"EXPORT-VIDEO {self.vcodec} high"])
        edit.track()
        for path, in_ms, length_ms, settings in self._clips():
            edit.clip(path, in_ms, length_ms, *settings)
        return edit.text()

    def melt_arguments(self):
        def frames(ms):
            return round(ms * self.form.rate / MS_PER_S)

        arguments = []
        for i, (path, in_ms, length_ms, _) in enumerate(self._clips()):
            first = frames(in_ms)
            arguments += [str(path), f"in={first}", f"out={first + frames(length_ms) - 1}"]
            if self._crossfaded(i):
                arguments += ["-mix", str(frames(self.crossfade_ms)), "-mixer", "luma"]
        return arguments

    def melt_encoding(self):
        """What melt's encoder is told: the editor's encoder at the quality it exports with."""
        return [f"vcodec={self.vcodec}", *(["crf=20"] if self.vcodec == "libx264" else [])]


class Recipe:
    """One of the benchmark's own edits, which melt is not asked to render."""

    def __init__(self, form, recipe, length_ms):
        self.form, self.recipe, self.length_ms = form, recipe, length_ms

    def project(self):
        return edits.project(self.recipe, edits.Style(f"{self.form.height}p", self.form, 0),
                             self.length_ms, FOOTAGE_S)

    def melt_arguments(self):
        return None

    def melt_encoding(self):
        return []


def measured_edits():
    named = {}
    for form in (HD, FULL_HD):
        size = f"{form.height}p"
        named[f"cuts, {size}"] = Sequence(form, 4, 2400)
        named[f"crossfades, {size}"] = Sequence(form, 4, 2400, edits.CROSSFADE_MS)
        named[f"stacked tracks, {size}"] = Recipe(form, edits.stacked, 9600)
        named[f"slide show, {size}"] = Recipe(form, edits.slide_show, 9600)
    named["one 20 s clip, 1080p"] = Sequence(FULL_HD, 1, 20_000)
    named["one 20 s clip, 1080p, x264"] = Sequence(FULL_HD, 1, 20_000, vcodec="libx264")
    named["30 crossfaded clips, 720p"] = Sequence(HD, 30, CLIP_MS, edits.CROSSFADE_MS)
    named["16 clips of 4 s, 1 s crossfades, 1080p"] = Sequence(FULL_HD, 16, 4000, 1000)
    named["edit list: 108 clips, 54 crossfades, 7 min of 1080p24, x264"] = Sequence(
        FULL_HD_FILM, EDIT_LIST_CLIPS, EDIT_LIST_MS // EDIT_LIST_CLIPS, EDIT_LIST_CROSSFADE_MS,
        every=2, vcodec="libx264")
    return named


class Run(NamedTuple):
    wall_s: float
    processor_s: float
    peak_mb: float


def spawn(command):
    """Runs it to its end; returns its Run."""
    started = time.monotonic()
    _, status, usage = os.wait4(os.posix_spawnp(command[0], command, os.environ), 0)
    if status != 0:
        raise BenchError(f"this failed: {shlex.join(map(str, command))}")
    return Run(time.monotonic() - started, usage.ru_utime + usage.ru_stime,
               usage.ru_maxrss / KIB_PER_MB)


THREAD_OPTION = re.compile(r"(-(?:filter_complex_)?threads(?::[va])?) \d+")


def one_thread(script):
    return THREAD_OPTION.sub(r"\1 1", script)


def script_run(blocks, ours, output, prepare):
    """Runs the logged commands of the render as bash reads them, into `output` in place of the
    editor's file; returns their Run."""
    # The log quotes every path whole.
    script = "set -e\n" + "\n".join(blocks).replace(f"'{ours}'", f"'{output}'")
    script = re.sub(r"^ffmpeg ", "ffmpeg -nostdin -v error ", prepare(script), flags=re.MULTILINE)
    return spawn(["bash", "-c", script])


class Answers(NamedTuple):
    """How long the port took to answer while the export ran."""
    answer_ms: float  # the percentile
    slowest_ms: float


def export(screen, edit, output):
    """Returns the Run, the log and the Answers."""
    with Editor(screen, edit.project(), **NO_CACHE_WORK) as editor:
        waits_ms = []

        def running():
            asked = time.monotonic()
            answer = editor.ask("RENDERSTATUS")
            waits_ms.append((time.monotonic() - asked) * MS_PER_S)
            return answer.startswith("RUNNING")

        before = editor.processor_s()
        started = time.monotonic()
        editor.ask(f'EXPORT "{output}"')
        wait_until(lambda: not running(), "the export", pause_s=ASK_PAUSE_S)
        wall_s = time.monotonic() - started
        if (status := editor.ask("RENDERSTATUS")) != "DONE":
            raise editor.error(f"an export ended as {status}")
        waits_ms.sort()
        return (Run(wall_s, editor.processor_s() - before, editor.peak_bytes() / BYTES_PER_MB),
                editor.log(),
                Answers(waits_ms[math.ceil(PERCENTILE * len(waits_ms)) - 1], waits_ms[-1]))


def melt(arguments, output, *consumer_options):
    run = spawn(["melt", "-quiet", *arguments, "-consumer", f"avformat:{output}",
                 "acodec=aac", *consumer_options])
    if not output.exists():
        raise BenchError("melt wrote nothing")
    return run


def on_one_core(run):
    """The editor counts the cores that it may run on, so there it has one thread: the work as it
    was before it had threads."""
    allowed = os.sched_getaffinity(0)
    os.sched_setaffinity(0, [min(allowed)])  # of this thread, and the programs that it starts
    try:
        return run()
    finally:
        os.sched_setaffinity(0, allowed)


class Runs(NamedTuple):
    ours: Run
    one_core: Run  # ours, on one core
    ffmpeg: Run  # the logged commands, with ffmpeg's default threads
    single: Run  # the same, held to one thread
    melt: Run  # all zero when melt is not asked
    answers: Answers  # during ours


def run_all(screen, name, edit, folder):
    ours, log, answers = export(screen, edit, folder / "ours.mp4")
    blocks = logged_blocks(log)
    ffmpeg = script_run(blocks, folder / "ours.mp4", folder / "theirs.mp4", str)
    if describe_pictures(folder / "ours.mp4") != describe_pictures(folder / "theirs.mp4"):
        raise BenchError(f"{name}: the editor and ffmpeg wrote different movies")
    single = script_run(blocks, folder / "ours.mp4", folder / "single.mp4", one_thread)
    one_core, _, _ = on_one_core(lambda: export(screen, edit, folder / "one core.mp4"))
    arguments = edit.melt_arguments()
    theirs = (melt(arguments, folder / "melt.mp4", *edit.melt_encoding()) if arguments
              else Run(0, 0, 0))
    return Runs(ours, one_core, ffmpeg, single, theirs, answers), len(blocks)


def medians_of(runs):
    return Runs._make(median_record(of_one) for of_one in zip(*runs))


def row(name, runs, jobs):
    ours, one_core, ffmpeg, single, theirs, answers = runs
    met = (ours.wall_s <= ffmpeg.wall_s * (MAX_OF_FFMPEG + NOISE) and
           ours.processor_s <= one_core.processor_s * MAX_PROCESSOR_GROWTH and
           answers.answer_ms < MAX_ANSWER_MS)
    measured = (f"{ours.wall_s:.1f} s: ffmpeg {ours.wall_s / ffmpeg.wall_s:.2f} x "
                f"({ffmpeg.wall_s:.1f} s, {jobs} jobs)")
    if theirs.wall_s:
        met = met and ours.wall_s <= theirs.wall_s * MAX_OF_MELT and ours.peak_mb < theirs.peak_mb
        measured += f", melt {ours.wall_s / theirs.wall_s:.2f} x ({theirs.wall_s:.1f} s)"
    measured += (f"; {ours.processor_s:.1f} s of processor: "
                 f"{ours.processor_s / one_core.processor_s:.2f} x one core "
                 f"(ffmpeg's threads {ffmpeg.processor_s / single.processor_s:.2f} x its one); "
                 f"{ours.peak_mb:.0f} MB")
    if theirs.peak_mb:
        measured += f" (melt {theirs.peak_mb:.0f} MB)"
    measured += (f"; port {PERCENTILE:.0%} {answers.answer_ms:.0f} ms "
                 f"(slowest {answers.slowest_ms:.0f} ms)")
    return Row(f"all cores: {name}",
               f"<= {MAX_OF_MELT} x melt (aim {AIM_OF_MELT}), <= ffmpeg, "
               f"<= {MAX_PROCESSOR_GROWTH} x one core, less memory than melt, port "
               f"{PERCENTILE:.0%} < {MAX_ANSWER_MS} ms", measured, met)


def measure_cores(screen, rounds):
    """Each program runs alone, one after the other, so that each has the machine to itself. The
    rounds go through all of the edits in turn, so that a busy minute touches every edit a little
    rather than one of them much."""
    named = measured_edits()
    with tempfile.TemporaryDirectory(prefix="zeltovar-bench-cores-") as folder:
        folder = Path(folder)
        rounds_run = [{name: run_all(screen, name, edit, folder) for name, edit in named.items()}
                      for _ in range(rounds)]
    for name in named:
        of_edit = [each_round[name] for each_round in rounds_run]
        yield row(name, medians_of([runs for runs, _ in of_edit]), of_edit[0][1])
