"""Places, units, waiting and medians."""

import re
import subprocess
import sys
import time
from pathlib import Path
from statistics import median

BUILD = Path(__file__).resolve().parent.parent / "build"
KEPT = BUILD / "bench"  # what is slow to make, and so stays between runs

MS_PER_S = 1000
PATIENCE_S = 600


class BenchError(Exception):
    """Something did not work at all, so there is nothing to measure."""


def note(text):
    print(text, file=sys.stderr, flush=True)


def wait_until(condition, what, pause_s=0.02):
    """Returns the condition's first true value."""
    deadline = time.monotonic() + PATIENCE_S
    while not (value := condition()):
        if time.monotonic() > deadline:
            raise BenchError(f"waited in vain for {what}")
        time.sleep(pause_s)
    return value


def median_record(records):
    """The median of each field of some named tuples."""
    return records[0]._make(map(median, zip(*records)))


LOGGED_COMMAND = "The same as an ffmpeg command:"


# How each command of a logged block begins, that of a render in parts too.
COMMAND_START = re.compile(r"(ffmpeg |t=\$\(|p=\$\(|printf |rm -r )")


def logged_blocks(log):
    """The text under each of the log's headings, as bash reads it: one command, or those of a
    render in parts, in order. A command goes on while its lines end with a backslash."""
    blocks = []
    for first, line in enumerate(log):
        if line != LOGGED_COMMAND:
            continue
        last = first + 1
        while log[last].endswith("\\") or (
                last + 1 < len(log) and COMMAND_START.match(log[last + 1])):
            last += 1
        blocks.append("\n".join(log[first + 1:last + 1]))
    return blocks


def logged_commands(log):
    """The words of each ffmpeg command in the log's texts, without the program and the output,
    as bash reads them. A command goes on while its lines end with a backslash."""
    commands = []
    for first, line in enumerate(log):
        if line != LOGGED_COMMAND:
            continue
        last = first + 1
        while log[last].endswith("\\"):
            last += 1
        text = "\n".join(log[first + 1:last + 1])
        words = subprocess.run(["bash", "-c", f"set -- {text}\nprintf '%s\\0' \"$@\""],
                               capture_output=True, check=True).stdout.decode().split("\0")[:-1]
        commands.append(words[1:-1])
    return commands
