"""A running editor in a scratch home: its port, its log and what it costs."""

import ctypes
import os
import re
import socket
import subprocess
import tempfile
import time
from pathlib import Path

from .common import BUILD, BenchError, wait_until

# For measures that must not meet the work which the editor does by itself.
NO_CACHE_WORK = {"MakeProxies": 0, "ShowPictures": 0, "BackgroundRender": 0}

CONNECT_PAUSE_S = 0.001
LOG_TEXT_COLUMN = len("12:00:00 warning render  ")
QUOTED_LOG_LINES = 40
BYTES_PER_KIB = 1024


class Editor:
    def __init__(self, screen, project=None, **settings):
        self._scratch = tempfile.TemporaryDirectory(prefix="zeltovar-bench-")
        self.home = Path(self._scratch.name)
        self._screen = screen
        self._log_path = self.home / "log"
        self._command = [BUILD / "zeltovar"]
        self._port = None
        if project:
            self._command.append(self.home / "edit.vindelk")
            self._command[-1].write_text(project)

        settings["LogFile"] = self._log_path
        settings_path = self.home / ".config/zeltovar/zeltovar.conf"
        settings_path.parent.mkdir(parents=True)
        settings_path.write_text(
            "[General]\n" + "".join(f"{key}={value}\n" for key, value in settings.items()))

    def __enter__(self):
        environment = {"PATH": os.environ["PATH"], "LANG": "C.UTF-8", "HOME": self.home,
                       "XDG_RUNTIME_DIR": self.home, "DISPLAY": self._screen.display,
                       "QT_QPA_PLATFORM": "xcb", "SDL_AUDIODRIVER": "dummy"}
        launched = time.monotonic()
        self._process = subprocess.Popen(self._command, env=environment)
        try:
            self._port = wait_until(self._connect, "the port", CONNECT_PAUSE_S)
            self.ask("CLIPS")
        except BaseException:
            self.__exit__()
            raise
        self.start_s = time.monotonic() - launched
        return self

    def __exit__(self, *_):
        if self._port:
            self._port.close()
        self._process.kill()
        self._process.wait()
        self._scratch.cleanup()

    def ask(self, command):
        """Returns the command's result."""
        self._port.write(f"{command}\n".encode())
        code, _, result = self._port.readline().decode().rstrip("\n").partition(" ")
        if code != "0":
            raise self.error(f"{command} failed")
        return result

    def log(self):
        """The texts of the log's lines."""
        return [line[LOG_TEXT_COLUMN:] for line in self._log_path.read_text().splitlines()]

    def error(self, text):
        """The log goes with the scratch home, so the error carries its end."""
        return BenchError("\n  ".join([f"{text}. The log ends:", *self.log()[-QUOTED_LOG_LINES:]]))

    def wait_for_log(self, pattern, after=0):
        """The first match beyond that many lines. Unlike asking, this costs the editor nothing."""
        def search():
            self._check_running()
            return re.search(pattern, "\n".join(self.log()[after:]), re.MULTILINE)
        return wait_until(search, f"'{pattern}' in the log")

    def wait_for_cache(self):
        """Until all cache files are made, and all pieces if the editor renders ahead."""
        def finished():
            *_, files_left = self.ask("CACHE").split()
            switch, done, total = self.ask("RENDERAHEAD").split()
            return files_left == "0" and (switch == "OFF" or done == total)
        wait_until(finished, "the cache", pause_s=0.2)

    @property
    def pid(self):
        return self._process.pid

    def processor_s(self):
        """The processor time of all its threads so far. /proc has it only in steps of 10 ms."""
        clock = ctypes.c_int()
        if ctypes.CDLL(None).clock_getcpuclockid(self._process.pid, ctypes.byref(clock)) != 0:
            raise BenchError("can't read the editor's processor time")
        return time.clock_gettime(clock.value)

    def status(self, field):
        """A number of the process's status, such as VmRSS in KiB or Threads."""
        status = Path(f"/proc/{self._process.pid}/status").read_text()
        return int(re.search(rf"^{field}:\s*(\d+)", status, re.MULTILINE)[1])

    def peak_bytes(self):
        return self.status("VmHWM") * BYTES_PER_KIB

    def wait_for_render(self, pause_s):
        """Until the render has ended, which must be well."""
        wait_until(lambda: not self.ask("RENDERSTATUS").startswith("RUNNING"), "the render",
                   pause_s=pause_s)
        if (status := self.ask("RENDERSTATUS")) not in ("DONE", "IDLE"):
            raise self.error(f"a render ended as {status}")

    def _check_running(self):
        if self._process.poll() is not None:
            raise BenchError(f"the editor ended with code {self._process.returncode}")

    def _connect(self):
        self._check_running()
        with socket.socket(socket.AF_UNIX) as connection:
            if connection.connect_ex(str(self.home / "zeltovar/ZELTOVAR")) != 0:
                return None
            return connection.makefile("rwb", buffering=0)
