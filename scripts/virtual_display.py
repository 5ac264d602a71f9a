#!/usr/bin/env python3
"""A private X server (Xvfb on a display number it picks itself) with a window manager that is
ready to show windows: the one start-up of a virtual display, for run.sh, the Wine check and
the end-to-end tests.

As a program it prints the display (":N") once a window mapped on it is shown, and keeps it
until it gets SIGTERM, SIGINT or SIGHUP:

    scripts/virtual_display.py [--manager NAME] [--size WxH] [--depth BITS] [--logs DIR]

As a module (the e2e tests): `with VirtualDisplay(workdir, manager, depth, size) as display:`.
Everything started here dies with the process that started it (PR_SET_PDEATHSIG), so nothing
outlives a test that is killed by a timeout.
"""

import argparse
import ctypes
import os
import signal
import subprocess
import sys
import tempfile
import time

SIZE = "1280x1024"
SCREEN = SIZE + "x24"
# The window managers: openbox as it comes, openbox with a rule maximising every window as it
# is mapped, i3 (tiling), or none at all.
WINDOW_MANAGERS = ("openbox", "openbox-maximise", "i3", "none")
_OPENBOX_MAXIMISE_RULE = '<application class="*"><maximized>true</maximized></application>'
# i3 with no bar and no start-up programs: each window tiles the whole screen, less its border.
_I3_CONFIG = "# i3 config file (v4)\nfont fixed\n"
PROBE_NAME = "fscene-display-probe"
TOOLS = ("Xvfb", "openbox", "xdotool", "wmctrl", "xmessage")


def time_factor():
    """How many times longer than on an idle machine anything may take: FSCENE_TIME_FACTOR if
    set, else 3 for a sanitizer build (FSCENE_SANITIZED=1), which runs several times slower."""
    given = os.environ.get("FSCENE_TIME_FACTOR")
    if given:
        return float(given)
    return 3.0 if os.environ.get("FSCENE_SANITIZED") == "1" else 1.0


def patient(seconds):
    """A deadline of `seconds` on an idle machine, stretched by time_factor()."""
    return seconds * time_factor()


START_TIMEOUT = patient(30)

_libc = ctypes.CDLL(None, use_errno=True)
_PR_SET_PDEATHSIG = 1


def _die_with_parent():
    _libc.prctl(_PR_SET_PDEATHSIG, signal.SIGKILL)


def start_child(args, env, **kwargs):
    return subprocess.Popen(args, env=env, preexec_fn=_die_with_parent, **kwargs)


def stop_child(process, grace=2.0):
    if process is None or process.poll() is not None:
        return
    process.terminate()
    try:
        process.wait(grace)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def wait_until(condition, timeout, step=0.05):
    """Polls condition() until it returns something true; returns it, or None on timeout."""
    deadline = time.monotonic() + timeout
    while True:
        result = condition()
        if result:
            return result
        if time.monotonic() >= deadline:
            return None
        time.sleep(step)


def clean_environment(base):
    """The environment without the caller's own display (nor its scale), so nothing escapes
    to it."""
    env = dict(base)
    for name in ("DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "SDL_VIDEODRIVER", "GDK_SCALE"):
        env.pop(name, None)
    return env


class VirtualDisplay:
    """Xvfb with a screen of `size` (WxH) and `depth` bits per pixel, its windows managed by
    `manager`, one of WINDOW_MANAGERS. Its logs go to workdir; `env` is the environment of an X
    client of this display alone, `program_env` that of the program."""

    def __init__(self, workdir, manager="openbox", depth=24, size=SIZE):
        self.workdir = workdir
        self.manager = manager
        self.screen = "%sx%d" % (size, depth)
        self.server = None
        self.window_manager = None
        self.env = None
        self.program_env = None

    def __enter__(self):
        try:
            self._start_server()
            self._start_window_manager()
        except BaseException:
            self.stop()
            raise
        return self

    def __exit__(self, *exc):
        self.stop()

    @property
    def display(self):
        return self.env["DISPLAY"]

    def _start_server(self):
        read_end, write_end = os.pipe()
        with open(os.path.join(self.workdir, "xvfb.log"), "wb") as log:
            self.server = start_child(
                ["Xvfb", "-displayfd", str(write_end), "-screen", "0", self.screen, "-noreset",
                 "-nolisten", "tcp"], env=os.environ.copy(), pass_fds=[write_end], stdout=log,
                stderr=log)
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + START_TIMEOUT
        while not number.endswith(b"\n") and time.monotonic() < deadline:
            chunk = os.read(read_end, 16)
            if not chunk:
                break
            number += chunk
        os.close(read_end)
        if not number.strip().isdigit():
            raise RuntimeError("Xvfb did not start (see %s/xvfb.log)" % self.workdir)
        config_home = tempfile.mkdtemp(prefix="config-", dir=self.workdir)
        self.env = clean_environment(os.environ)
        self.env.update(DISPLAY=":" + number.decode().strip(), XDG_CONFIG_HOME=config_home,
                        SDL_VIDEODRIVER="x11")

    def _start_window_manager(self):
        self.program_env = self.env
        command = self._window_manager_command()
        if command is None:
            return
        with open(os.path.join(self.workdir, self.manager + ".log"), "wb") as log:
            self.window_manager = start_child(command, env=self.env, stdout=log, stderr=log)
        if not wait_until(lambda: self.run(["wmctrl", "-m"], check=False).returncode == 0,
                          START_TIMEOUT):
            raise RuntimeError("%s did not take over the display" % self.manager)
        self._wait_until_windows_are_shown()

    def _window_manager_command(self):
        if self.manager == "openbox":
            return ["openbox", "--sm-disable"]
        if self.manager == "openbox-maximise":
            with open("/etc/xdg/openbox/rc.xml") as stock:
                config = stock.read().replace("<applications>",
                                              "<applications>" + _OPENBOX_MAXIMISE_RULE, 1)
            return ["openbox", "--sm-disable", "--config-file", self._write("rc.xml", config)]
        if self.manager == "i3":
            return ["i3", "-c", self._write("i3.config", _I3_CONFIG)]
        if self.manager == "none":
            return None
        raise ValueError("unknown window manager %r" % self.manager)

    def _write(self, name, text):
        path = os.path.abspath(os.path.join(self.workdir, name))
        with open(path, "w") as out:
            out.write(text)
        return path

    def _wait_until_windows_are_shown(self):
        """A window manager (openbox) may announce itself before it handles map requests, and a
        window mapped in between is never shown. So probe windows are mapped, a new one each
        second, until one shows; each stays until then, however slowly it starts."""
        probes = []
        try:
            deadline = time.monotonic() + START_TIMEOUT
            while time.monotonic() < deadline:
                probes.append(start_child(
                    ["xmessage", "-name", PROBE_NAME, "-geometry", "+0+0", "probe"],
                    env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
                if wait_until(self._probe_is_shown, 1.0):
                    return
        finally:
            for probe in probes:
                stop_child(probe)
        raise RuntimeError("%s shows no window mapped on its display" % self.manager)

    def _probe_is_shown(self):
        found = self.run(["xdotool", "search", "--onlyvisible", "--classname", PROBE_NAME],
                         check=False)
        return found.stdout.strip()

    def stop(self):
        stop_child(self.window_manager)
        stop_child(self.server)

    def run(self, args, check=True, timeout=20):
        """Runs an X client of this display; `timeout` is an idle machine's, and stretched."""
        return subprocess.run(args, env=self.env, capture_output=True, text=True, check=check,
                              timeout=patient(timeout))


def _end_on_signal(number, _frame):
    raise SystemExit(128 + number)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--manager", default="openbox", choices=WINDOW_MANAGERS)
    parser.add_argument("--size", default=SIZE, help="WxH (default %(default)s)")
    parser.add_argument("--depth", type=int, default=24, help="bits per pixel (default 24)")
    parser.add_argument("--logs", help="folder for the server's and window manager's logs "
                        "(default: a temporary one, removed at the end)")
    args = parser.parse_args()
    for number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(number, _end_on_signal)
    with tempfile.TemporaryDirectory(prefix="fscene-display-") as temporary:
        logs = args.logs or temporary
        os.makedirs(logs, exist_ok=True)
        try:
            with VirtualDisplay(logs, args.manager, args.depth, args.size) as display:
                print(display.display, flush=True)
                while display.server.poll() is None:
                    time.sleep(0.5)
                print("virtual_display: Xvfb on %s ended" % display.display, file=sys.stderr)
                return 1
        except RuntimeError as error:
            print("virtual_display: %s" % error, file=sys.stderr)
            return 1


if __name__ == "__main__":
    sys.exit(main())
