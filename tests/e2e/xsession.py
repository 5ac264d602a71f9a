"""A private X server with a window manager, the program in it, and pictures of its window.

Everything started here dies with the Python process that started it (PR_SET_PDEATHSIG), so
a test that is killed by a timeout leaves no X server, window manager or program behind.
"""

import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
# The X display's start-up lives in one place, shared with run.sh and the Wine check.
import virtual_display  # noqa: E402
from virtual_display import (clean_environment, patient, start_child,  # noqa: E402
                             stop_child, wait_until)

import pictures  # noqa: E402

CAPTION = "Our Direct3D Program"
TOOLS = ("Xvfb", "openbox", "i3", "weston", "xdotool", "wmctrl", "xwininfo", "xprop", "xmessage",
         "import", "convert")

# weston's output, in its own window on the X screen; kiosk-shell gives each window all of it.
WESTON_OUTPUT = (1024, 768)
WESTON_SOCKET = "wayland-fscene"


def missing_tools():
    return [tool for tool in TOOLS if shutil.which(tool) is None]


class VirtualDisplay(virtual_display.VirtualDisplay):
    """Xvfb on a display number it picks itself, with a window manager managing its windows:
    "openbox" (as it comes), "openbox-maximise" (a rule maximising windows on map) or "i3".
    Or "weston": a Wayland compositor showing its output in a window of the X screen, and the
    program (program_env) on Wayland only. `depth` is the screen's bits per pixel, `size` its
    WIDTHxHEIGHT."""

    def __init__(self, workdir, manager="openbox", depth=24, size=virtual_display.SIZE):
        super().__init__(workdir, manager, depth, size)
        self.runtime_dir = None

    def _start_window_manager(self):
        if self.manager != "weston":
            super()._start_window_manager()
            return
        self.program_env = self.env
        self._start_weston()

    def _start_weston(self):
        # Mode 0700, and short: a socket's path has room for 107 bytes.
        runtime = self.runtime_dir = tempfile.mkdtemp(prefix="fscene-wayland-")
        command = ["weston", "--backend=x11-backend.so", "--use-pixman", "--shell=kiosk-shell.so",
                   "--socket=" + WESTON_SOCKET, "--idle-time=0",
                   "--width=%d" % WESTON_OUTPUT[0], "--height=%d" % WESTON_OUTPUT[1]]
        with open(os.path.join(self.workdir, "weston.log"), "wb") as log:
            self.window_manager = start_child(command, env=dict(self.env, XDG_RUNTIME_DIR=runtime),
                                              stdout=log, stderr=log)
        socket = os.path.join(runtime, WESTON_SOCKET)
        if not wait_until(lambda: os.path.exists(socket) and self.weston_output() is not None,
                          patient(15)):
            raise RuntimeError("weston showed no output (see %s/weston.log)" % self.workdir)
        self.program_env = clean_environment(self.env)
        self.program_env.update(XDG_RUNTIME_DIR=runtime, WAYLAND_DISPLAY=WESTON_SOCKET,
                                SDL_VIDEODRIVER="wayland")
        # weston draws its pointer over the output, where the X pointer was last in its window:
        # into the bottom-right pixel and out, so that it covers no more than that pixel.
        self.run(["xdotool", "mousemove", str(WESTON_OUTPUT[0] - 1), str(WESTON_OUTPUT[1] - 1),
                  "mousemove", str(WESTON_OUTPUT[0] + 100), str(WESTON_OUTPUT[1] + 100)])

    def weston_output(self):
        """The geometry of weston's output window, once it is on the screen."""
        found = self.run(["xdotool", "search", "--onlyvisible", "--classname", "weston"],
                         check=False).stdout.split()
        return client_geometry(self, int(found[0])) if found else None

    def stop(self):
        super().stop()
        if self.runtime_dir is not None:
            shutil.rmtree(self.runtime_dir, ignore_errors=True)


def cpu_seconds(pid):
    """User plus system CPU time of a process so far (from /proc/<pid>/stat)."""
    with open("/proc/%d/stat" % pid) as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    ticks = int(fields[11]) + int(fields[12])
    return ticks / os.sysconf("SC_CLK_TCK")


class LoggedProgram:
    """A program started with its output in fscene.stderr in `workdir`."""

    def __init__(self, argv, env, workdir):
        self.stderr_path = os.path.join(workdir, "fscene.stderr")
        with open(self.stderr_path, "wb") as stderr:
            self.process = start_child(argv, env=env, stdout=stderr, stderr=stderr)

    def stderr(self):
        with open(self.stderr_path, "rb") as stream:
            return stream.read().decode(errors="replace")

    def stop(self):
        stop_child(self.process)


class Program(LoggedProgram):
    """The program on a virtual display, and its one top-level window."""

    def __init__(self, display, executable, workdir):
        super().__init__([executable], display.program_env, workdir)
        self.display = display
        self.started = time.monotonic()
        self.window = wait_until(self._find_window, patient(15), step=0.1)
        self.window_seen = time.monotonic()
        if self.window is None:
            windows = display.run(["xwininfo", "-root", "-tree"], check=False).stdout
            self.stop()
            raise RuntimeError("no mapped window named %r appeared; stderr: %r; windows:\n%s" %
                               (CAPTION, self.stderr(), windows))

    def _find_window(self):
        if self.process.poll() is not None:
            raise RuntimeError("the program ended with %s before its window appeared; stderr: %s"
                               % (self.process.returncode, self.stderr()))
        found = self.display.run(["xdotool", "search", "--onlyvisible", "--name",
                                  "^%s$" % re.escape(CAPTION)], check=False)
        ids = found.stdout.split()
        return int(ids[0]) if ids else None

    def wait(self, timeout):
        """The exit code, or None if it still runs after `timeout` (an idle machine's) seconds."""
        try:
            return self.process.wait(patient(timeout))
        except subprocess.TimeoutExpired:
            return None

    def wait_until_drawing(self, path):
        """Screenshots (to path) until the figure shows: the program is in its main loop."""
        def drawn():
            if self.process.poll() is not None:
                raise RuntimeError("the program ended with %s before it drew; stderr: %s" %
                                   (self.process.returncode, self.stderr()))
            picture = pictures.screenshot(self.display, client_geometry(self.display,
                                                                        self.window), path)
            return picture.mask(pictures.YELLOW) != 0

        if not wait_until(drawn, patient(15), step=0.1):
            raise RuntimeError("the program drew no figure (see %s)" % path)

    def cpu_seconds(self):
        return cpu_seconds(self.process.pid)


def run_to_end(argv, env, timeout=10, cwd=None):
    """Runs a program that should end by itself; returns (exit code, stderr, whether it had to
    be killed after timeout seconds, an idle machine's)."""
    program = subprocess.Popen(argv, env=env, cwd=cwd, stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE, text=True)
    try:
        _, stderr = program.communicate(timeout=patient(timeout))
        return program.returncode, stderr, False
    except subprocess.TimeoutExpired:
        program.kill()
        _, stderr = program.communicate()
        return program.returncode, stderr, True


def counters(path, count):
    """The first `count` 64-bit counters a measuring hook keeps in the file at `path` (zeros
    until it has written them)."""
    try:
        with open(path, "rb") as log:
            data = log.read(8 * count)
    except OSError:
        return (0,) * count
    return struct.unpack("=%dQ" % count, data) if len(data) == 8 * count else (0,) * count


class Geometry:
    def __init__(self, x, y, width, height):
        self.x, self.y, self.width, self.height = x, y, width, height

    def __eq__(self, other):
        return vars(self) == vars(other)

    def __repr__(self):
        return "%dx%d at (%d, %d)" % (self.width, self.height, self.x, self.y)


def window_info(display, window):
    """xwininfo's fields for a window, by name."""
    text = display.run(["xwininfo", "-id", str(window)]).stdout
    return dict((key.strip(), value.strip())
                for key, value in re.findall(r"^\s*([^:\n]+):\s*(.*)$", text, re.M))


def client_geometry(display, window):
    """Where the window's client area is on the screen, and its size."""
    info = window_info(display, window)
    return Geometry(int(info["Absolute upper-left X"]), int(info["Absolute upper-left Y"]),
                    int(info["Width"]), int(info["Height"]))


def is_viewable(display, window):
    return window_info(display, window).get("Map State") == "IsViewable"


def frame_window(display, window):
    """The window manager's frame around a client: its ancestor that is a child of the root."""
    current = window
    for _ in range(16):
        tree = display.run(["xwininfo", "-id", str(current), "-tree"]).stdout
        root = int(re.search(r"Root window id: (0x[0-9a-f]+)", tree).group(1), 16)
        parent = int(re.search(r"Parent window id: (0x[0-9a-f]+)", tree).group(1), 16)
        if parent == root:
            return current
        current = parent
    raise RuntimeError("no frame found above window %d" % window)


def frame_extents(display, window):
    """_NET_FRAME_EXTENTS of a client: left, right, top, bottom."""
    text = display.run(["xprop", "-id", str(window), "_NET_FRAME_EXTENTS"]).stdout
    numbers = re.findall(r"\d+", text.split("=", 1)[-1])
    if "=" not in text or len(numbers) != 4:
        raise RuntimeError("window %d has no _NET_FRAME_EXTENTS: %r" % (window, text))
    return tuple(int(n) for n in numbers)


def window_state(display, window):
    return display.run(["xprop", "-id", str(window), "_NET_WM_STATE", "WM_STATE"]).stdout


_REFRESH_RATE_QUERY = r"""
import ctypes
sdl = ctypes.CDLL("libSDL2-2.0.so.0")
class DisplayMode(ctypes.Structure):
    _fields_ = [("format", ctypes.c_uint32), ("w", ctypes.c_int), ("h", ctypes.c_int),
                ("refresh_rate", ctypes.c_int), ("driverdata", ctypes.c_void_p)]
mode = DisplayMode()
ok = sdl.SDL_Init(0x20) == 0 and sdl.SDL_GetDesktopDisplayMode(0, ctypes.byref(mode)) == 0
print(mode.refresh_rate if ok else 0)
"""


def display_refresh_rate(display):
    """The refresh rate SDL reports for the display, or 60 where it reports none (as Xvfb)."""
    found = display.run([sys.executable, "-c", _REFRESH_RATE_QUERY], check=False)
    rate = int(found.stdout.strip() or 0) if found.returncode == 0 else 0
    return rate if rate > 0 else 60
