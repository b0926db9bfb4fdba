"""Media that costs as much to decode as a camera's. Each file is made once."""

import hashlib
import os
from fractions import Fraction
from typing import NamedTuple

from .common import KEPT, BenchError, note


class Format(NamedTuple):
    width: int
    height: int
    rate: Fraction
    kbit_per_s: int


PAL, NTSC, FILM = Fraction(25), Fraction(30000, 1001), Fraction(24)

SHOT_S = 6  # longer footage repeats its pictures, which a decoder does not notice
KEYFRAME_EVERY_S = 2
PHOTO_SIZE = (4000, 3000)  # a phone's
TEXTURE_CELL = 12  # pixels
PAN_PER_PICTURE = 2  # pixels
BASE_TONE_HZ = 220


def run_ffmpeg(arguments):
    """Returns the resources that it used."""
    command = ["ffmpeg", "-nostdin", "-v", "error", "-y", *map(str, arguments)]
    _, status, usage = os.wait4(os.posix_spawnp(command[0], command, os.environ), 0)
    if status != 0:
        raise BenchError(f"this failed: {' '.join(command)}")
    return usage


def made(name, suffix, arguments):
    """The file that ffmpeg makes from the arguments. Other arguments give another name."""
    digest = hashlib.sha256(repr(arguments).encode()).hexdigest()[:8]
    path = KEPT / "media" / f"{name}-{digest}.{suffix}"
    if not path.exists():
        note(f"  making {path.name}")
        path.parent.mkdir(parents=True, exist_ok=True)
        unfinished = path.with_stem(path.stem + "-part")
        run_ffmpeg([*arguments, unfinished])
        unfinished.rename(path)
    return path


def texture(width, height, seed):
    """Filters that give one picture with detail all over."""
    return (f"color=gray:s={width // TEXTURE_CELL}x{height // TEXTURE_CELL},trim=end_frame=1,"
            f"noise=c0s=100:c1s=30:c2s=30:all_seed={seed},scale={width}:{height},setsar=1,"
            f"noise=c0s=8:all_seed={seed}")


def sound(seconds, seed):
    """Filters that give a tone on the left and noise on the right."""
    return (f"sine=f={BASE_TONE_HZ * (seed + 1)}:r=48000:d={seconds}[left];"
            f"anoisesrc=c=pink:a=0.2:r=48000:d={seconds}:seed={seed}[right];[left][right]amerge")


def shot(form, seed):
    """A pan over a texture, with something moving in front and a sensor's grain."""
    pictures = round(SHOT_S * form.rate)
    graph = (f"{texture(form.width + pictures * PAN_PER_PICTURE, form.height, seed)},"
             f"loop=-1:1,settb={1 / form.rate},setpts=N,"
             f"crop={form.width}:{form.height}:n*{PAN_PER_PICTURE}:0[back];"
             f"testsrc2=s={form.width // 3}x{form.height // 3}:r={form.rate}[front];"
             "[back][front]overlay=x=(W-w)*(1+sin(t))/2:y=h,noise=c0s=4:c0f=t")
    return made(f"shot-{form.height}p", "mp4",
                ["-filter_complex", graph, "-r", form.rate, "-frames:v", pictures,
                 "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p",
                 "-b:v", f"{form.kbit_per_s}k", "-g", round(KEYFRAME_EVERY_S * form.rate)])


def music(seconds, seed):
    once = made("sound", "aac", ["-filter_complex", sound(SHOT_S, seed), "-b:a", "160k"])
    return made("music", "m4a", ["-i", "concat:" + "|".join([str(once)] * (seconds // SHOT_S + 1)),
                                 "-t", seconds, "-c", "copy"])


def footage(form, seconds, seed):
    """H.264 with AAC."""
    return made(f"footage-{form.height}p", "mp4",
                ["-stream_loop", -1, "-i", shot(form, seed), "-i", music(seconds, seed),
                 "-t", seconds, "-c", "copy"])


def photo(seed):
    return made("photo", "jpg", ["-filter_complex", texture(*PHOTO_SIZE, seed), "-q:v", 3])


def turned(path, degrees):
    """The same movie as a phone held upright records it: stored on its side, to be turned."""
    return made("turned", "mp4", ["-i", path, "-c", "copy", "-metadata:s:v", f"rotate={degrees}"])
