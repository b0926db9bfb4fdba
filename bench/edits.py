"""The edits that are measured, as the text of project files."""

from typing import NamedTuple

from . import media
from .common import MS_PER_S

CROSSFADE_MS = 600
CROSSFADE_KINDS = ["fade", "wipeleft", "dissolve"]
CLIPS = 4
SLIDES = 8
CAMERAS = 2
MUSIC_SEED = CAMERAS


class Style(NamedTuple):
    """The footage of an edit, and how far its cuts lie from round times."""
    name: str
    form: media.Format
    skew_ms: int


class Edit:
    def __init__(self, style, length_ms, footage_s, settings=()):
        self.length_ms = length_ms
        self._settings = list(settings)
        self._style = style
        self._footage_s = footage_s
        self._sources = []
        self._lines = []

    def camera(self, number):
        return media.footage(self._style.form, self._footage_s, seed=number % CAMERAS)

    def track(self, kind="video"):
        self._lines.append(f"TRACK {kind}")

    def clip(self, path, start_ms, length_ms, *settings):
        if path not in self._sources:
            self._sources.append(path)
        start_ms += self._style.skew_ms
        end_ms = start_ms + length_ms + self._style.skew_ms
        self._lines += [f"CLIP {self._sources.index(path) + 1} {start_ms} {end_ms}", *settings]

    def music_track(self):
        self.track("audio")
        self.clip(media.music(self._footage_s, MUSIC_SEED), 0, self.length_ms, "VOLUME 0.5")

    def text(self):
        form = self._style.form
        head = ["ZELTOVAR-PROJECT 2", f"OUTPUT-SIZE {form.width} {form.height}",
                f"OUTPUT-RATE {form.rate.numerator} {form.rate.denominator}", *self._settings]
        sources = [f"SOURCE {number} {path}" for number, path in enumerate(self._sources, 1)]
        return "\n".join(head + sources + self._lines) + "\n"


def overlap(index, crossfade_ms=CROSSFADE_MS):
    """What clip `index` of a crossfaded row needs: more length, and its settings."""
    if index == 0:
        return 0, []
    kind = CROSSFADE_KINDS[index % len(CROSSFADE_KINDS)]
    return crossfade_ms, [f"CROSSFADE {crossfade_ms} {kind}"]


def cuts(edit):
    """Back and forth between two cameras."""
    length = edit.length_ms // CLIPS
    edit.track()
    for i in range(CLIPS):
        edit.clip(edit.camera(i), MS_PER_S + i * length, length)


def crossfades(edit):
    length = edit.length_ms // CLIPS
    edit.track()
    for i in range(CLIPS):
        extra, settings = overlap(i)
        edit.clip(edit.camera(i), MS_PER_S + i * length, length + extra, *settings)


def stacked(edit):
    """A second camera fades in and out above the first, and music plays under both."""
    edit.track()
    edit.clip(edit.camera(0), 0, edit.length_ms)
    edit.track()
    edit.clip(edit.camera(1), MS_PER_S, edit.length_ms // 2, f"AT {edit.length_ms // 4}",
              "EFFECT fade", "PARAM in 1", "PARAM out 1")
    edit.music_track()


def slide_show(edit):
    edit.track()
    for i in range(SLIDES):
        edit.clip(media.photo(i), 0, edit.length_ms // SLIDES)
    edit.music_track()


def swapped_halves(edit):
    half = edit.length_ms // 2
    edit.track()
    edit.clip(edit.camera(0), half, half)
    edit.clip(edit.camera(0), 0, half)


def short_film(edit):
    """Some of everything."""
    crossfades(edit)
    edit.track()
    edit.clip(media.photo(0), 0, edit.length_ms // CLIPS, "EFFECT fade", "PARAM out 1")
    edit.music_track()


def whole_source(edit):
    edit.track()
    edit.clip(edit.camera(0), 0, edit.length_ms)


def project(recipe, style, length_ms, footage_s):
    edit = Edit(style, length_ms, footage_s)
    recipe(edit)
    return edit.text()
