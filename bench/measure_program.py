#!/usr/bin/env python3
"""The running program in a real X server (Xvfb with openbox): frames presented per second,
CPU time per presented frame with the camera still and with the eye moving on every frame, how
the presents lined up with the display's clock, and the time from starting the process to its
first frame.

usage: measure_program.py PROGRAM [--seconds S] [--rounds N]
                          [--screen WIDTHxHEIGHT] [--maximised] [--both]

Presents are counted by the software device itself: FSCENE_PRESENT_LOG names a new file (in
this run's own temporary folder: the device refuses one that exists) that it creates, maps and
keeps [frames shown, CLOCK_MONOTONIC ns of the first] in. FSCENE_REFRESH_LOG likewise keeps
[waits on the display's clock, those that ended on the refresh right after the last, timeouts,
waits while hidden]: on Xvfb the clock is the Present extension's MSC, 60 a second. CPU time
is utime + stime from /proc/<pid>/stat, of the program and of the X server that shows its
window, taken over the same span as the counts. The eye moves by real key events (XTEST):
arrow taps 60 a second, Left and Right in turn so that the scene stays in view.
--maximised has openbox maximise the window as it is mapped; --both measures the default window
and a maximised one on a 3840x2160 screen, in turn, every round.

Exit code: 0 when every target is met (the median over the rounds), 3 when one is missed,
2 when a tool is missing.
"""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import xsession  # noqa: E402

TARGET_START_MS = 150.0
RATE_TOLERANCE = 0.10
BIG_SCREEN = "3840x2160"
# Program + X server CPU per presented frame, ms: (camera still, eye moving).
TARGETS_MS = {False: (0.5, 0.8), True: (1.5, 1.5)}  # keyed by maximised
TAPS_PER_SECOND = 60
# Taps through one XTEST connection on a steady schedule: xdotool asks the server for the
# keyboard's state and mapping at every key, costing the server more than the program's frame.
_TAPPER = r"""
import ctypes, sys, time
x11, xtest = ctypes.CDLL("libX11.so.6"), ctypes.CDLL("libXtst.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x11.XStringToKeysym.restype = ctypes.c_ulong
x11.XFlush.argtypes = [ctypes.c_void_p]
xtest.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
display = x11.XOpenDisplay(None)
keys = [x11.XKeysymToKeycode(display, x11.XStringToKeysym(k.encode())) for k in sys.argv[2:]]
count, period = int(sys.argv[1]), 1.0 / %d
start = time.monotonic()
for i in range(count):
    key = keys[i %% len(keys)]
    xtest.XTestFakeKeyEvent(display, key, 1, 0)
    xtest.XTestFakeKeyEvent(display, key, 0, 0)
    x11.XFlush(display)
    time.sleep(max(0.0, start + (i + 1) * period - time.monotonic()))
print(count / (time.monotonic() - start))
""" % TAPS_PER_SECOND
SETTLE_SECONDS = 0.5  # from the first tap to the start of the measured span


def client_size(display):
    found = display.run(["xdotool", "search", "--onlyvisible", "--name",
                         "^%s$" % xsession.CAPTION], check=False).stdout.split()
    if not found:
        return None
    geometry = xsession.client_geometry(display, int(found[0]))
    return geometry.width, geometry.height


class Session:
    """The program on its own virtual display, with the counters it keeps for us."""

    def __init__(self, program, workdir, screen, maximised):
        self.presents_log = os.path.join(workdir, "presents")
        self.refresh_log = os.path.join(workdir, "refreshes")
        self.program_log = os.path.join(workdir, "program.log")
        manager = "openbox-maximise" if maximised else "openbox"
        self.display = xsession.VirtualDisplay(workdir, manager=manager, size=screen)
        self.process = None
        self.program = program

    def __enter__(self):
        self.display.__enter__()
        env = dict(self.display.env, FSCENE_PRESENT_LOG=self.presents_log,
                   FSCENE_REFRESH_LOG=self.refresh_log)
        self.started = time.monotonic_ns()
        with open(self.program_log, "wb") as stderr:
            self.process = xsession.start_child([self.program], env=env,
                                                stdout=subprocess.DEVNULL, stderr=stderr)
        return self

    def __exit__(self, *exc):
        xsession.stop_child(self.process)
        return self.display.__exit__(*exc)

    def presents(self):
        return xsession.counters(self.presents_log, 2)

    def wait_for_first_frame(self):
        if not xsession.wait_until(lambda: self.presents()[0] > 0, 10, step=0.005):
            with open(self.program_log, errors="replace") as said:
                raise RuntimeError("the program showed no frame within 10 s; its stderr: %r"
                                   % said.read())
        return (self.presents()[1] - self.started) / 1e6

    def snapshot(self):
        return {
            "time": time.monotonic(),
            "presents": self.presents()[0],
            "refreshes": xsession.counters(self.refresh_log, 4),
            "cpu": xsession.cpu_seconds(self.process.pid),
            "server": xsession.cpu_seconds(self.display.server.pid),
        }

    def focus(self):
        found = self.display.run(["xdotool", "search", "--onlyvisible", "--name",
                                  "^%s$" % xsession.CAPTION], check=False).stdout.split()
        if found:
            self.display.run(["xdotool", "windowactivate", "--sync", found[0]], check=False)


def span(before, after, taps_per_second=0.0):
    seconds = after["time"] - before["time"]
    frames = after["presents"] - before["presents"]
    waits, next_msc, timeouts, hidden = (a - b for a, b in zip(after["refreshes"],
                                                               before["refreshes"]))
    per_frame = lambda cpu: cpu * 1000.0 / frames if frames else float("inf")
    program_ms = per_frame(after["cpu"] - before["cpu"])
    server_ms = per_frame(after["server"] - before["server"])
    return {
        "seconds": seconds, "frames": frames, "fps": frames / seconds,
        "program_ms": program_ms, "server_ms": server_ms, "total_ms": program_ms + server_ms,
        "waits": waits, "next_msc": next_msc, "timeouts": timeouts, "hidden": hidden,
        # A wait asks for the first MSC after the current one, so one that ended elsewhere
        # skipped refreshes; a present without a wait of its own shared its MSC. A wait under
        # way at either end of the span is counted begun, not ended: one either way.
        "skipped": max(0, waits - next_msc - timeouts), "doubled": max(0, frames - waits - 1),
        "taps_per_second": taps_per_second,
    }


def measure_still(session, seconds):
    before = session.snapshot()
    time.sleep(seconds)
    return span(before, session.snapshot())


def measure_moving(session, seconds, keys=("Left", "Right")):
    taps = int((seconds + 2 * SETTLE_SECONDS) * TAPS_PER_SECOND)
    session.focus()
    tapping = xsession.start_child([sys.executable, "-c", _TAPPER, str(taps)] + list(keys),
                                   env=session.display.env, stdout=subprocess.PIPE,
                                   stderr=subprocess.DEVNULL, text=True)
    try:
        time.sleep(SETTLE_SECONDS)
        before = session.snapshot()
        time.sleep(seconds)
        after = session.snapshot()
        if tapping.poll() is not None:
            raise RuntimeError("the taps ended before the measured span did")
        said, _ = tapping.communicate(timeout=30)
        taps_per_second = float(said.strip() or 0)
    finally:
        xsession.stop_child(tapping)
    return span(before, after, taps_per_second)


def measure_window(program, seconds, screen, maximised):
    with tempfile.TemporaryDirectory(prefix="fscene-measure-") as workdir:
        with Session(program, workdir, screen, maximised) as session:
            start_ms = session.wait_for_first_frame()
            time.sleep(1.0)  # past start-up: the window is mapped and sized
            still = measure_still(session, seconds)
            moving = measure_moving(session, seconds)
            return {"start_ms": start_ms, "client": client_size(session.display),
                    "rate": xsession.display_refresh_rate(session.display),
                    "still": still, "moving": moving}


def median_of(rounds, camera, key):
    return statistics.median(r[camera][key] for r in rounds)


def range_of(rounds, camera, key):
    values = [r[camera][key] for r in rounds]
    return "%.3f-%.3f" % (min(values), max(values)) if len(values) > 1 else ""


def report_window(rounds, maximised, verdict):
    """Prints one window's figures and returns whether its targets were met."""
    client = rounds[-1]["client"]
    rate = rounds[-1]["rate"]
    print("%s window, client %s, display %d Hz, %d round(s)" %
          ("Maximised" if maximised else "Default", "%dx%d" % client if client else "unknown",
           rate, len(rounds)))
    met = True
    for camera, target in zip(("still", "moving"), TARGETS_MS[maximised]):
        total = median_of(rounds, camera, "total_ms")
        fps = median_of(rounds, camera, "fps")
        fps_ok = abs(fps - rate) <= RATE_TOLERANCE * rate
        cpu_ok = total <= target
        met = met and fps_ok and cpu_ok
        taps = (", %.1f taps/s" % median_of(rounds, camera, "taps_per_second")
                if camera == "moving" else "")
        print("  camera %-6s  %5.1f frames/s (%s)%s" % (camera, fps, verdict(fps_ok), taps))
        print("    CPU per presented frame, program + X server  %6.3f ms %s  target <= %.1f: %s"
              % (total, range_of(rounds, camera, "total_ms"), target, verdict(cpu_ok)))
        print("      program %.3f ms %s, X server %.3f ms %s" %
              (median_of(rounds, camera, "program_ms"), range_of(rounds, camera, "program_ms"),
               median_of(rounds, camera, "server_ms"), range_of(rounds, camera, "server_ms")))
    start = statistics.median(r["start_ms"] for r in rounds)
    start_ok = start < TARGET_START_MS
    print("  start to first frame  %.1f ms, target < %.0f ms: %s" %
          (start, TARGET_START_MS, verdict(start_ok)))
    return met and start_ok


def report_alignment(rounds, rate):
    """Presents against the display's clock, summed over the rounds."""
    spans = [r[camera] for r in rounds for camera in ("still", "moving")]
    total = lambda key: sum(s[key] for s in spans)
    refreshes = sum(s["seconds"] for s in spans) * rate
    print("  in step with the display's clock, %d presents over %.0f refreshes: "
          "%.3f presents per refresh" % (total("frames"), refreshes, total("frames") / refreshes))
    print("    %d waits on the clock, %d ended on the next MSC, %d skipped MSCs, %d doubled, "
          "%d timed out" % (total("waits"), total("next_msc"), total("skipped"),
                            total("doubled"), total("timeouts")))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program")
    parser.add_argument("--seconds", type=float, default=6.0, help="each camera's span")
    parser.add_argument("--rounds", type=int, default=1)
    parser.add_argument("--screen", default=xsession.virtual_display.SIZE,
                        help="the X screen's size, WIDTHxHEIGHT")
    parser.add_argument("--maximised", action="store_true")
    parser.add_argument("--both", action="store_true",
                        help="the default window, then a maximised one on a %s screen" %
                        BIG_SCREEN)
    args = parser.parse_args()
    # Only openbox is used here: the tests' other desktops are not bench/run.sh's to install.
    missing = [tool for tool in xsession.missing_tools() if tool not in ("i3", "weston")]
    if missing:
        print("missing tools: " + " ".join(missing), file=sys.stderr)
        return 2
    windows = ([(xsession.virtual_display.SIZE, False), (BIG_SCREEN, True)] if args.both
               else [(args.screen, args.maximised)])
    program = os.path.abspath(args.program)
    results = {window: [] for window in windows}
    for _ in range(max(args.rounds, 1)):
        for screen, maximised in windows:
            results[(screen, maximised)].append(
                measure_window(program, max(args.seconds, 3.0), screen, maximised))
    verdict = lambda ok: "met" if ok else "MISSED"
    print("The running program, Xvfb + openbox, %.1f s a camera" % max(args.seconds, 3.0))
    met = True
    for (screen, maximised), rounds in results.items():
        met = report_window(rounds, maximised, verdict) and met
        # Being in step is reported, not a target: a busy machine may miss a refresh.
        report_alignment(rounds, rounds[-1]["rate"])
    print("targets: %s" % ("all met" if met else "MISSED"))
    return 0 if met else 3


if __name__ == "__main__":
    sys.exit(main())
