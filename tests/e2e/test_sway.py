"""The program on sway, headless: presents follow the output's refresh rate as it is changed
under the running program, and a window moved to the scratchpad draws nothing, wakes a few
times a second, and comes back with a whole, current picture when shown again.

The program counts for us: FSCENE_PRESENT_LOG (presents shown) and FSCENE_REFRESH_LOG (waits on
the display's clock, those ending on the next refresh, timeouts, waits while not shown).
Pictures come from grim (sway's screencopy).

Run one group:  FSCENE=... RENDER_FRAMES=... python3 test_sway.py -v SwayTest
"""

import glob
import json
import os
import pwd
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

import pictures
import xsession
from xsession import counters, start_child, stop_child, wait_until

import test_program
from test_program import report

SANITIZED = test_program.SANITIZED
# A sanitized program is slower in all it does, so it is given longer to show that it did it.
PATIENCE = xsession.patient(1)
OUTPUT_SIZE = (1280, 720)
TOOLS = ("sway", "swaymsg", "grim", "convert")


def geometry_of(node):
    """The client area of a sway tree node, on the output."""
    rect, inner = node["rect"], node["window_rect"]
    return xsession.Geometry(rect["x"] + inner["x"], rect["y"] + inner["y"], inner["width"],
                             inner["height"])


class Sway:
    """sway on its headless backend, in a runtime directory of its own. sway refuses to run
    as root, so under root it runs as nobody; root's clients reach its sockets all the same."""

    def __init__(self, workdir):
        self.runtime = tempfile.mkdtemp(prefix="fscene-sway-")
        with open(os.path.join(self.runtime, "config"), "w") as config:
            config.write("output HEADLESS-1 mode --custom %dx%d@60Hz\n" % OUTPUT_SIZE)
        command = ["sway", "-c", os.path.join(self.runtime, "config")]
        if os.geteuid() == 0:
            nobody = pwd.getpwnam("nobody")
            os.chown(self.runtime, nobody.pw_uid, nobody.pw_gid)
            command = ["setpriv", "--reuid=%d" % nobody.pw_uid, "--regid=%d" % nobody.pw_gid,
                       "--clear-groups"] + command
        env = xsession.clean_environment(os.environ)
        env.update(XDG_RUNTIME_DIR=self.runtime, HOME=self.runtime, WLR_BACKENDS="headless",
                   WLR_LIBINPUT_NO_DEVICES="1", WLR_RENDERER="pixman")
        with open(os.path.join(workdir, "sway.log"), "wb") as log:
            self.process = start_child(command, env=env, stdout=log, stderr=log)
        sockets = wait_until(self._sockets, 15 * PATIENCE)
        if sockets is None:
            self.stop()
            raise RuntimeError("sway did not start (see %s/sway.log)" % workdir)
        self.env = xsession.clean_environment(os.environ)
        self.env.update(XDG_RUNTIME_DIR=self.runtime, WAYLAND_DISPLAY=sockets[0],
                        SWAYSOCK=sockets[1])
        self.output = json.loads(self.message("-t", "get_outputs"))[0]["name"]

    def _sockets(self):
        if self.process.poll() is not None:
            return None
        wayland = [path for path in glob.glob(os.path.join(self.runtime, "wayland-*"))
                   if not path.endswith(".lock")]
        ipc = glob.glob(os.path.join(self.runtime, "sway-ipc.*.sock"))
        return (os.path.basename(wayland[0]), ipc[0]) if wayland and ipc else None

    def message(self, *args):
        return subprocess.run(["swaymsg"] + list(args), env=self.env, capture_output=True,
                              text=True, check=True, timeout=20 * PATIENCE).stdout

    def set_rate(self, hertz):
        self.message("--", "output", self.output, "mode", "--custom",
                     "%dx%d@%dHz" % (OUTPUT_SIZE + (hertz,)))

    def window(self, caption):
        """The tree node of the visible window named `caption`, or None."""
        def visible(node):
            if node.get("name") == caption and node.get("visible"):
                return node
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                found = visible(child)
                if found:
                    return found
            return None

        return visible(json.loads(self.message("-t", "get_tree")))

    def stop(self):
        stop_child(self.process)
        shutil.rmtree(self.runtime, ignore_errors=True)


class SwayTest(unittest.TestCase):
    def setUp(self):
        self.workdir = test_program.fresh_workdir(
            self, [tool for tool in TOOLS if shutil.which(tool) is None])
        self.sway = Sway(self.workdir)
        self.addCleanup(self.sway.stop)
        self.presents_log = os.path.join(self.workdir, "presents")
        self.refresh_log = os.path.join(self.workdir, "refreshes")
        env = dict(self.sway.env, SDL_VIDEODRIVER="wayland", FSCENE_PRESENT_LOG=self.presents_log,
                   FSCENE_REFRESH_LOG=self.refresh_log)
        self.program = xsession.LoggedProgram([os.environ["FSCENE"]], env, self.workdir)
        self.addCleanup(self.assert_no_sanitizer_report)
        self.addCleanup(self.program.stop)
        self.process = self.program.process
        self.stderr = self.program.stderr
        self.wait_for_presents(30)

    def assert_no_sanitizer_report(self):
        for mark in ("ERROR: AddressSanitizer", "runtime error:"):
            self.assertNotIn(mark, self.stderr(), "the sanitizers reported")

    def presents(self):
        return counters(self.presents_log, 2)[0]

    def refreshes(self):
        """(display waits, next-refresh waits, timeouts, waits while not shown)"""
        return counters(self.refresh_log, 4)

    def wait_for_presents(self, more, timeout=20 * PATIENCE):
        target = self.presents() + more
        shown = wait_until(lambda: self.presents() >= target or self.process.poll() is not None,
                           timeout * PATIENCE, step=0.01)
        self.assertIsNone(self.process.poll(), "the program ended: %s" % self.stderr())
        self.assertTrue(shown, "the program stopped presenting")

    def presents_per_second(self, count):
        """Waits for `count` more presents; how many came a second."""
        first, started = self.presents(), time.monotonic()
        self.wait_for_presents(count)
        return (self.presents() - first) / (time.monotonic() - started)

    def shot(self, name):
        node = wait_until(lambda: self.sway.window(xsession.CAPTION), 10 * PATIENCE)
        self.assertIsNotNone(node, "the window is not shown")
        geometry = geometry_of(node)
        path = os.path.join(self.workdir, name + ".png")
        subprocess.run(["grim", "-g", "%d,%d %dx%d" % (geometry.x, geometry.y, geometry.width,
                                                     geometry.height), path], env=self.sway.env,
                       check=True, timeout=20 * PATIENCE)
        return geometry, pictures.read_png(path)

    def test_presents_follow_the_output_rate_as_it_changes(self):
        for hertz in (30, 60, 30):
            self.sway.set_rate(hertz)
            self.wait_for_presents(5)  # the first refresh at the new rate came
            before = self.refreshes()
            rate = self.presents_per_second(hertz)
            waits, next_refreshes, timeouts = (after - was for after, was in
                                               zip(self.refreshes()[:3], before))
            report("%d Hz: %.1f presents a second; %d waits, %d on the next refresh, %d timed out"
                   % (hertz, rate, waits, next_refreshes, timeouts))
            self.assertLessEqual(rate, hertz * 1.1, "presents outran the output's refresh")
            if not SANITIZED:
                self.assertGreaterEqual(rate, hertz * 0.8, "presents fell behind the refresh")
                self.assertGreaterEqual(next_refreshes, waits * 0.8)

    def test_the_scratchpad_window_draws_nothing_and_comes_back_current(self):
        # Floating, so that it keeps its size through the scratchpad and the pictures compare.
        self.sway.message('[title="^%s$"] floating enable' % xsession.CAPTION)
        self.wait_for_presents(5)
        _, before = self.shot("before")
        self.sway.message('[title="^%s$"] move scratchpad' % xsession.CAPTION)
        self.assertTrue(wait_until(lambda: self.refreshes()[3] >= 2, 10 * PATIENCE, step=0.02),
                        "the hidden window is still paced as a shown one")
        hidden, presents = self.refreshes()[3], self.presents()
        cpu, started = xsession.cpu_seconds(self.process.pid), time.monotonic()
        self.assertTrue(wait_until(lambda: self.refreshes()[3] >= hidden + 10, 10 * PATIENCE,
                                   step=0.05), "the hidden window stopped waking")
        took = time.monotonic() - started
        wakes = (self.refreshes()[3] - hidden) / took
        cpu = (xsession.cpu_seconds(self.process.pid) - cpu) / took
        report("in the scratchpad: %d presents, %.1f wake-ups a second, CPU %.1f%%" %
               (self.presents() - presents, wakes, 100 * cpu))
        self.assertEqual(self.presents(), presents, "the hidden window was drawn into")
        self.assertLessEqual(wakes, 8.0)
        self.assertLess(cpu, 0.1 if SANITIZED else 0.02, "the hidden window keeps the CPU busy")

        shown = time.monotonic()
        self.sway.message("scratchpad show")
        self.wait_for_presents(1, timeout=10)
        report("shown again: presenting after %.2f s" % (time.monotonic() - shown))
        self.wait_for_presents(2)  # the picture sway shows is one the program presented since
        geometry, after = self.shot("after")
        reference = pictures.render(os.environ["RENDER_FRAMES"],
                                    os.path.join(self.workdir, "reference.png"), 1,
                                    client=(geometry.width, geometry.height), resized=True)
        grid = pictures.grid_agreement(after, reference)
        report("after: %dx%d, grid %s" % (geometry.width, geometry.height, grid))
        self.assertGreaterEqual(grid.score, test_program.GRID_MATCH, "the picture is not whole")
        self.assertTrue(after.mask(pictures.YELLOW), "the figure is missing")
        self.assertLess(pictures.figure_agreement(before, after).score, test_program.FIGURE_MATCH,
                        "the picture is the one before hiding")


if __name__ == "__main__":
    sys.exit(unittest.main(verbosity=2))
