"""The table of results."""

from typing import NamedTuple


class Row(NamedTuple):
    measure: str
    target: str
    measured: str
    met: bool


def print_table(rows):
    lines = [("measure", "target", "measured (median)", "met")]
    lines += [(*row[:-1], "yes" if row.met else "NO") for row in rows]
    widths = [max(map(len, column)) for column in zip(*lines)]
    lines.insert(1, ["-" * width for width in widths])
    for line in lines:
        print("| " + " | ".join(map(str.ljust, line, widths)) + " |")
