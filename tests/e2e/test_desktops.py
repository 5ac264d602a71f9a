"""The real program on desktops other than openbox at its defaults: window managers that size
the window themselves as it appears, screens of 10 bits a channel and of 8-bit palettes, and
Wayland (weston), also going away under it.

Run one group:  FSCENE=... RENDER_FRAMES=... python3 test_desktops.py -v TilingTest
"""

import os
import subprocess
import sys
import time
import unittest

import pictures
import xsession

import test_program
from test_program import report
from xsession import patient


class ManagerSizedTest:
    """For a window manager that gives the window its own size as it first appears: the
    picture comes projected for that size, as after any resize."""

    def asked_client_size(self):
        try:
            left, right, top, bottom = xsession.frame_extents(self.display, self.window)
        except RuntimeError:  # i3 announces no frame
            left = right = top = bottom = 0
        return (test_program.FRAME_SIZE[0] - left - right,
                test_program.FRAME_SIZE[1] - top - bottom)

    def test_the_picture_follows_the_size_the_manager_gave(self):
        asked = self.asked_client_size()
        references = {}

        def projected_for_its_size():
            self.assert_running("while its picture was awaited")
            size = self.client_size()
            if size == asked:
                return None  # not yet sized by the manager
            if size not in references:
                references[size] = self.reference("settled", client=size, resized=True)
            agreement = pictures.grid_agreement(self.shot("settled"), references[size])
            return (size, agreement) if agreement.score >= test_program.GRID_MATCH else None

        shown = xsession.wait_until(projected_for_its_size, patient(20), step=0.1)
        size = self.client_size()
        report("%s: client %dx%d; the program asked for %dx%d" % ((self.MANAGER,) + size + asked))
        self.assertNotEqual(size, asked, "%s left the window as it was asked" % self.MANAGER)
        self.assertTrue(shown, "the picture is not projected for the client's %dx%d (see %s)" %
                        (size + (self.workdir,)))
        report("settled: grid %s" % shown[1])


class TilingTest(ManagerSizedTest, test_program.ProgramTest):
    MANAGER = "i3"


class MaximiseOnMapTest(ManagerSizedTest, test_program.ProgramTest):
    MANAGER = "openbox-maximise"


class DeepScreenTest(test_program.ProgramTest):
    """30 bits a pixel, 10 a channel, a format SDL has no window surface for."""

    DEPTH = 30

    def test_the_picture_is_drawn_and_follows_a_resize(self):
        self.assert_grid("first")
        self.resize_client((1000, 400))
        self.assert_grid("resized", client=(1000, 400), resized=True)


class PaletteScreenTest(test_program.DisplayTest):
    """8 bits a pixel through a palette: nothing the program could draw with."""

    DEPTH = 8

    def test_one_line_and_a_failure_code(self):
        code, stderr, killed = xsession.run_to_end([self.fscene], self.display.env)
        if killed:
            self.fail("still running %.0f s after starting on an 8-bit screen; stderr %r" %
                      (patient(10), stderr))
        report("exit code %d; stderr %r" % (code, stderr))
        self.assertEqual(code, 1)
        self.assertEqual(stderr.splitlines(), [
            "fscene: IDirect3D9::CreateDevice failed (0x8876086a): cannot set up Direct3D"])


class WaylandTest(test_program.DisplayTest):
    """The program on Wayland alone (weston), its pictures taken from weston's output."""

    MANAGER = "weston"

    def setUp(self):
        super().setUp()
        self.program = xsession.LoggedProgram([self.fscene], self.display.program_env,
                                              self.workdir)
        self.addCleanup(self.program.stop)
        self.process = self.program.process
        self.stderr = self.program.stderr

    def shot(self, name):
        return pictures.screenshot(self.display, self.display.weston_output(),
                                   os.path.join(self.workdir, name + ".png"))

    def wait_for_picture(self, name, condition):
        """Screenshots until condition(picture) holds or the program ends; the last one."""
        shots = []

        def shown():
            shots.append(self.shot(name))
            return condition(shots[-1]) or self.process.poll() is not None

        xsession.wait_until(shown, patient(20), step=0.2)
        self.assertIsNone(self.process.poll(), "the program ended: %s" % self.stderr())
        return shots[-1]

    def test_frames_fill_the_output_cheaply(self):
        reference = pictures.render(os.environ["RENDER_FRAMES"],
                                    os.path.join(self.workdir, "reference.png"), 1,
                                    client=xsession.WESTON_OUTPUT, resized=True)
        first = self.wait_for_picture("first", lambda picture: pictures.grid_agreement(
            picture, reference).score >= test_program.GRID_MATCH)
        report("first: grid %s" % pictures.grid_agreement(first, reference))
        self.assertGreaterEqual(pictures.grid_agreement(first, reference).score,
                                test_program.GRID_MATCH, "the picture does not fill the output")

        cpu_before, started = xsession.cpu_seconds(self.process.pid), time.monotonic()
        time.sleep(2.0)  # the span its CPU share is measured over
        cpu = (xsession.cpu_seconds(self.process.pid) - cpu_before) / (time.monotonic() - started)
        later = self.wait_for_picture("later", lambda picture: pictures.figure_agreement(
            first, picture).score < test_program.FIGURE_MATCH)
        turned = pictures.figure_agreement(first, later)
        threads = thread_count(self.process.pid)
        report("2 s later: figure %s; CPU %.1f%%, %d threads" % (turned, 100 * cpu, threads))
        self.assertLess(turned.score, test_program.FIGURE_MATCH, "the figure did not turn")
        self.assertGreaterEqual(pictures.grid_agreement(later, reference).score,
                                test_program.GRID_MATCH)
        self.assertLess(threads, 8)
        if not test_program.SANITIZED:
            self.assertLess(cpu, 0.5, "the program keeps the CPU busy")

    def test_the_device_matches_the_plain_one_through_weston_buffers(self):
        """Presents hand weston only what changed, into whichever of its buffers it has
        released, which may hold an older picture: the differential test, on Wayland, holds
        every buffer shown to the window of the device doing all work."""
        env = dict(self.display.program_env, FSCENE_TEST_VIDEODRIVER="wayland")
        if test_program.SANITIZED:
            # Libraries SDL loads for Wayland, and unloads before the leak check, leave
            # allocations no stack names; the test's own leaks are checked on SDL's dummy driver.
            env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":detect_leaks=0"
        run = subprocess.run([os.environ["DIFFERENTIAL"],
                              "--gtest_filter=*EveryFrameOfRandomSessions*"],
                             env=env, capture_output=True, text=True, timeout=patient(150))
        report("differential test on Wayland: exit code %d" % run.returncode)
        self.assertEqual(run.returncode, 0, run.stdout[-4000:] + run.stderr[-2000:])

    def test_losing_the_compositor_ends_the_program_with_one_line(self):
        self.wait_for_picture("shown", lambda picture: picture.mask(pictures.YELLOW))
        killed = time.monotonic()
        self.display.window_manager.kill()
        try:
            code = self.process.wait(patient(5))
        except subprocess.TimeoutExpired:
            code = None  # it hangs
        took = time.monotonic() - killed
        report("weston killed: exit code %s %.3f s later; stderr %r" % (code, took, self.stderr()))
        self.assertEqual(code, 1)
        self.assertEqual(self.stderr().splitlines(),
                         ["fscene: lost the connection to the display"])


def thread_count(pid):
    with open("/proc/%d/status" % pid) as status:
        return int(next(line for line in status if line.startswith("Threads:")).split()[1])


if __name__ == "__main__":
    sys.exit(unittest.main(verbosity=2))
