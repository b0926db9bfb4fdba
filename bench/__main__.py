"""Measures the built editor against its targets. Exits with 1 when one is missed."""

import argparse
import sys

from . import adding, big, cores, day, exports, preview, rest
from .common import BenchError, note
from .screen import Screen
from .table import print_table

# Each takes the screen and the number of rounds, and yields its rows of the table.
MEASURES = {
    "export": exports.measure_processor_time,
    "load": exports.measure_memory_and_answers,
    "big": big.measure_big_edits,
    "cores": cores.measure_cores,
    "day": day.measure_day,
    "playback": preview.measure_playback,
    "frame": preview.measure_frame,
    "start": rest.measure_start,
    "idle": rest.measure_idle,
    "add": adding.measure_adding,
}
DEFAULT_ROUNDS = 3
EXIT_MISSED, EXIT_BROKEN = 1, 2


def parse_arguments():
    parser = argparse.ArgumentParser(prog="scripts/bench", description=__doc__)
    parser.add_argument("measures", nargs="*", metavar="MEASURE",
                        help=f"any of {', '.join(MEASURES)}; load is the memory of exports and "
                             "the port's answers during them")
    parser.add_argument("--rounds", type=int, default=DEFAULT_ROUNDS,
                        help="how many runs each median is taken of (default: %(default)s)")
    arguments = parser.parse_args()
    if unknown := set(arguments.measures) - set(MEASURES):
        parser.error(f"no such measure: {', '.join(sorted(unknown))}")
    if arguments.rounds < 1:
        parser.error("it takes at least one round")
    return arguments


def main():
    arguments = parse_arguments()
    rows = []
    try:
        with Screen() as screen:
            for name in arguments.measures or MEASURES:
                note(f"Measuring: {name}")
                rows += MEASURES[name](screen, arguments.rounds)
    except BenchError as error:
        note(f"The benchmark can't go on: {error}")
        return EXIT_BROKEN
    print_table(rows)
    return 0 if all(row.met for row in rows) else EXIT_MISSED


sys.exit(main())
