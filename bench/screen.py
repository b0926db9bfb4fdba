"""An X server of the benchmark's own, so that the editor's windows are really painted."""

import mmap
import struct
import subprocess
import tempfile
from pathlib import Path

from .common import BenchError

WIDTH, HEIGHT, DEPTH = 2560, 1440, 24
BYTES_PER_PIXEL = 4

# The server keeps its pixels in an XWD file: a header, a colour map, then the rows.
XWD_HEADER = struct.Struct(">I72xI")  # the header's size, and the number of colours
XWD_COLOUR_BYTES = 12


class Screen:
    def __enter__(self):
        self._folder = tempfile.TemporaryDirectory(prefix="zeltovar-screen-")
        self._server = subprocess.Popen(
            ["Xvfb", "-displayfd", "1", "-noreset", "-nolisten", "tcp",
             "-screen", "0", f"{WIDTH}x{HEIGHT}x{DEPTH}", "-fbdir", self._folder.name],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        number = self._server.stdout.readline().strip()
        if not number:
            raise BenchError("Xvfb did not start")
        self.display = f":{number}"
        with Path(self._folder.name, "Xvfb_screen0").open("rb") as file:
            self._pixels = mmap.mmap(file.fileno(), 0, access=mmap.ACCESS_READ)
        header_bytes, colours = XWD_HEADER.unpack_from(self._pixels)
        self._first_pixel = header_bytes + colours * XWD_COLOUR_BYTES
        return self

    def __exit__(self, *_):
        self._server.terminate()
        self._server.communicate()
        self._folder.cleanup()

    def pixels(self, x, y, count):
        """What a part of one row shows at this moment."""
        start = self._first_pixel + (y * WIDTH + x) * BYTES_PER_PIXEL
        return self._pixels[start:start + count * BYTES_PER_PIXEL]
