"""Exports: their processor time against ffmpeg's, their memory, and the port meanwhile."""

import itertools
import math
import os
import subprocess
import time
from concurrent.futures import ThreadPoolExecutor
from functools import partial
from typing import NamedTuple

from . import edits, media
from .common import MS_PER_S, BenchError, logged_commands, median_record
from .editor import NO_CACHE_WORK, Editor
from .table import Row

MAX_TIME_RATIO, TIME_NOISE = 1.0, 0.05
MAX_MEMORY_MB = 250
MAX_MEMORY_GROWTH = 1.2
MAX_ANSWER_MS = 100

# The job builder writes the plain form of graph for cuts on picture boundaries, and the counted
# form for cuts between them and for all crossfades.
STYLES = [edits.Style("25 fps", media.Format(1280, 720, media.PAL, 6000), skew_ms=0),
          edits.Style("29.97 fps", media.Format(1280, 720, media.NTSC, 6000), skew_ms=13)]
RECIPES = {"cuts": edits.cuts, "crossfades": edits.crossfades,
           "stacked tracks": edits.stacked, "slide show": edits.slide_show}
TIMED_MS = 9600
SHORT_MS = 4800
LONGER = 10  # the same number of clips, each this much longer
FOOTAGE_S = 50

SIZE_TOLERANCE = 0.05
ASK_PAUSE_S = 0.002
PERCENTILE = 0.99
BYTES_PER_MB = 1_000_000


def projects(recipes, length_ms):
    return {f"{name}, {style.name}": edits.project(recipe, style, length_ms, FOOTAGE_S)
            for (name, recipe), style in itertools.product(recipes.items(), STYLES)}


THREAD_OPTIONS = ("-threads", "-threads:v", "-threads:a", "-filter_complex_threads")


def ffmpeg_arguments(log, output):
    """The command that the editor logs, held to one thread: the work that the editor does."""
    arguments = []
    for word in logged_commands(log)[0]:
        names_threads = arguments and str(arguments[-1]).endswith(THREAD_OPTIONS)
        arguments.append(1 if names_threads else word)
    return [*arguments, output]


def ffmpeg_processor_s(arguments):
    usage = media.run_ffmpeg(arguments)
    return usage.ru_utime + usage.ru_stime


def describe_pictures(path):
    """Their encoding, size and number."""
    return subprocess.check_output(
        ["ffprobe", "-v", "error", "-select_streams", "v", "-of", "csv=p=0", "-show_entries",
         "stream=codec_name,width,height,pix_fmt,nb_frames", path], text=True).strip()


def check_same_work(ours, theirs):
    facts = [describe_pictures(path) for path in (ours, theirs)]
    sizes = [path.stat().st_size for path in (ours, theirs)]
    if facts[0] != facts[1] or not math.isclose(*sizes, rel_tol=SIZE_TOLERANCE):
        raise BenchError(f"the editor and ffmpeg wrote different movies: {facts}, {sizes} bytes")


def check_exported(editor):
    if (status := editor.ask("RENDERSTATUS")) != "DONE":
        raise editor.error(f"an export ended as {status}")


def medians(run, screen, rounds, named_projects):
    """Gives each project to `run` once a round. In turn that would take many minutes, so half of
    the cores are put to work, each with a worker that stays on it."""
    cores = sorted(os.sched_getaffinity(0))

    def take_core():
        os.sched_setaffinity(0, [cores.pop()])  # of this thread, and the programs that it starts

    with ThreadPoolExecutor(max(len(cores) // 2, 1), initializer=take_core) as pool:
        results = list(pool.map(partial(run, screen), [*named_projects.values()] * rounds))
    return {name: median_record(results[i::len(named_projects)])
            for i, name in enumerate(named_projects)}


class Times(NamedTuple):
    editor_s: float
    ffmpeg_s: float
    ratio: float


def time_both(screen, project):
    """The two take turns on one core, so whatever else the machine does slows both alike.
    Neither's start-up counts."""
    with Editor(screen, project, **NO_CACHE_WORK) as editor:
        ours, theirs = editor.home / "ours.mp4", editor.home / "theirs.mp4"
        start_up_s = ffmpeg_processor_s(["-f", "lavfi", "-i", "nullsrc=d=0", "-f", "null", "-"])
        before = editor.processor_s()
        editor.ask(f'EXPORT "{ours}"')
        ffmpeg_s = ffmpeg_processor_s(ffmpeg_arguments(editor.log(), theirs)) - start_up_s
        editor.wait_for_log("^(Done|Failed): ")
        editor_s = editor.processor_s() - before
        check_exported(editor)
        check_same_work(ours, theirs)
        return Times(editor_s, ffmpeg_s, editor_s / ffmpeg_s)


def measure_processor_time(screen, rounds):
    for name, times in medians(time_both, screen, rounds, projects(RECIPES, TIMED_MS)).items():
        yield Row(f"export time: {name}",
                  f"<= {MAX_TIME_RATIO} x ffmpeg (+{TIME_NOISE} noise)",
                  f"{times.ratio:.2f} x ({times.editor_s:.2f} s, ffmpeg {times.ffmpeg_s:.2f} s)",
                  times.ratio <= MAX_TIME_RATIO + TIME_NOISE)


class Load(NamedTuple):
    peak_mb: float
    answer_ms: float  # the percentile
    slowest_ms: float


def export_while_asking(screen, project):
    with Editor(screen, project, **NO_CACHE_WORK) as editor:
        editor.ask(f'EXPORT "{editor.home / "out.mp4"}"')
        waits_ms = []
        running = True
        while running:
            # Asking again so soon meets the start of a slice, and so waits longest.
            asked = time.monotonic()
            running = editor.ask("RENDERSTATUS").startswith("RUNNING")
            waits_ms.append((time.monotonic() - asked) * MS_PER_S)
            time.sleep(ASK_PAUSE_S)
        check_exported(editor)
        waits_ms.sort()
        return Load(editor.peak_bytes() / BYTES_PER_MB,
                    waits_ms[math.ceil(PERCENTILE * len(waits_ms)) - 1], waits_ms[-1])


def measure_memory_and_answers(screen, rounds):
    recipes = RECIPES | {"swapped halves": edits.swapped_halves}
    short = medians(export_while_asking, screen, rounds, projects(recipes, SHORT_MS))
    long = medians(export_while_asking, screen, rounds, projects(recipes, SHORT_MS * LONGER))
    for name in short:
        peak, long_peak = short[name].peak_mb, long[name].peak_mb
        yield Row(f"peak memory: {name}",
                  f"< {MAX_MEMORY_MB} MB; <= {MAX_MEMORY_GROWTH} x if {LONGER} x as long",
                  f"{peak:.0f} MB; {long_peak / peak:.2f} x ({long_peak:.0f} MB)",
                  max(peak, long_peak) < MAX_MEMORY_MB and long_peak <= peak * MAX_MEMORY_GROWTH)
    for name, load in long.items():
        yield Row(f"port answer: {name}", f"{PERCENTILE:.0%} < {MAX_ANSWER_MS} ms",
                  f"{load.answer_ms:.0f} ms (slowest {load.slowest_ms:.0f} ms)",
                  load.answer_ms < MAX_ANSWER_MS)
