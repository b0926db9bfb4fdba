"""Long edits of crossfaded 1080p clips: the peak memory of their renders, beside melt's."""

import tempfile
from pathlib import Path

from . import cores, edits, media
from .editor import NO_CACHE_WORK, Editor
from .table import Row

FORM = media.Format(1920, 1080, media.PAL, 6000)
CLIP_MS = 3000
SHORT, LONG, LONGEST = 2, 16, 31  # clips, each but the first crossfaded with the one before
MAX_ALIKE = 1.1  # of LONG and LONGEST
MAX_GROWTH = 1.5  # against SHORT
FOOTAGE_S = 40
RANGE = "RANGE FROM 1000 TO 40000"
BYTES_PER_MB = 1_000_000


def edit(clips):
    return cores.Sequence(FORM, clips, CLIP_MS, edits.CROSSFADE_MS, footage_s=FOOTAGE_S)


def editor_peak_mb(screen, clips, commands):
    with Editor(screen, edit(clips).project(), **NO_CACHE_WORK) as editor:
        for command in commands(editor.home):
            editor.ask(command)
        editor.wait_for_render(pause_s=0.2)
        return editor.peak_bytes() / BYTES_PER_MB


def melt_peak_mb(clips):
    """The same crossfades, as melt mixes them."""
    with tempfile.TemporaryDirectory(prefix="zeltovar-bench-melt-") as folder:
        sequence = edit(clips)
        return cores.melt(sequence.melt_arguments(), Path(folder) / "out.mp4",
                          *sequence.melt_encoding(), "real_time=0").peak_mb


RENDERS = {
    "export": lambda home: [f'EXPORT "{home / "out.mp4"}"'],
    "range export": lambda home: [RANGE, f'EXPORTRANGE "{home / "out.mp4"}" WIDTH 1920'],
    "playback": lambda home: ["PLAY AT 1000"],
}


def measure_big_edits(screen, _rounds):
    """One run each, as the longest take minutes."""
    melt = {clips: melt_peak_mb(clips) for clips in (LONG, LONGEST)}
    for name, commands in RENDERS.items():
        peak = {clips: editor_peak_mb(screen, clips, commands) for clips in (SHORT, LONG, LONGEST)}
        if name == "export":
            yield Row("peak memory, crossfaded 1080p: export against melt", "below melt's",
                      f"{peak[LONG]:.0f}, {peak[LONGEST]:.0f} MB; melt {melt[LONG]:.0f}, "
                      f"{melt[LONGEST]:.0f} MB",
                      all(peak[clips] < melt[clips] for clips in melt))
        alike = max(peak[LONG], peak[LONGEST]) / min(peak[LONG], peak[LONGEST])
        growth = max(peak[LONG], peak[LONGEST]) / peak[SHORT]
        yield Row(f"peak memory, crossfaded 1080p: {name}",
                  f"{LONG} and {LONGEST} clips within {MAX_ALIKE} x, {MAX_GROWTH} x of {SHORT}",
                  f"{peak[SHORT]:.0f}, {peak[LONG]:.0f}, {peak[LONGEST]:.0f} MB "
                  f"({alike:.2f} x, {growth:.2f} x)",
                  alike <= MAX_ALIKE and growth <= MAX_GROWTH)
