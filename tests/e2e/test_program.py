"""The real program in a real X server (Xvfb) with a window manager (openbox), driven by real
key and window events, judged by screenshots of its window and by its exit code.

Run one group:  FSCENE=... RENDER_FRAMES=... python3 test_program.py -v KeyTest
"""

import concurrent.futures
import os
import shutil
import signal
import socket
import sys
import tempfile
import time
import unittest

import pictures
import xsession
from xsession import patient

FRAME_SIZE = (800, 600)  # the outer size the program asks for, frame included
KEY_CLIENT = (720, 540)  # the client size keys are sent at: any other than the first
GRID_MATCH = 0.99  # share of grid pixels that must be identical to the reference
FIGURE_MATCH = 0.98  # share of figure pixels that must be identical to tell a frame apart
RENDER_BATCH = 8  # reference pictures drawn at once
SANITIZED = os.environ.get("FSCENE_SANITIZED") == "1"  # a sanitizer build of the program


def report(text):
    print("    " + text, flush=True)


def fresh_workdir(test, missing):
    """Fails `test` when tools are `missing`; otherwise an empty directory of its own for its
    files, under E2E_WORKDIR."""
    if missing:
        test.fail("missing tools: %s (./test.sh installs them)" % " ".join(missing))
    workdir = os.path.join(os.environ.get("E2E_WORKDIR", "."), test.id().split(".")[-1])
    shutil.rmtree(workdir, ignore_errors=True)
    os.makedirs(workdir)
    return workdir


class DisplayTest(unittest.TestCase):
    """Each test gets its own X server and window manager, stopped even on failure."""

    MANAGER = "openbox"  # see xsession.VirtualDisplay
    DEPTH = 24

    def setUp(self):
        self.fscene = os.environ["FSCENE"]
        self.workdir = fresh_workdir(self, xsession.missing_tools())
        self.display = xsession.VirtualDisplay(self.workdir, self.MANAGER, self.DEPTH).__enter__()
        self.addCleanup(self.display.stop)


class ProgramTest(DisplayTest):
    """A display of its own with the program running in it."""

    def setUp(self):
        super().setUp()
        self.render_frames = os.environ["RENDER_FRAMES"]
        self.program = xsession.Program(self.display, self.fscene, self.workdir)
        self.addCleanup(self.assert_no_sanitizer_report)
        self.addCleanup(self.program.stop)
        self.window = self.program.window

    def assert_no_sanitizer_report(self):
        """Runs after the program has stopped: a sanitizer's report fails the test even when
        the program was ended by a signal and its exit code says nothing."""
        stderr = self.program.stderr()
        for mark in ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:"):
            self.assertNotIn(mark, stderr, "the sanitizers reported:\n" + stderr)

    def path(self, name):
        return os.path.join(self.workdir, name)

    def client(self):
        return xsession.client_geometry(self.display, self.window)

    def client_size(self):
        geometry = self.client()
        return (geometry.width, geometry.height)

    def shot(self, name):
        return pictures.screenshot(self.display, self.client(), self.path(name + ".png"))

    def reference(self, name, **options):
        options.setdefault("frames", 1)
        options.setdefault("client", self.client_size())
        return pictures.render(self.render_frames, self.path(name + ".reference.png"), **options)

    def assert_running(self, when):
        self.assertIsNone(self.program.process.poll(), "the program ended %s with %s; stderr: %s"
                          % (when, self.program.process.returncode, self.program.stderr()))

    def wait_for_grid(self, name, reference, timeout=20.0):
        """Screenshots until the grid matches the reference; the last agreement."""
        deadline = time.monotonic() + patient(timeout)
        while True:
            self.assert_running("while its picture was awaited")
            agreement = pictures.grid_agreement(self.shot(name), reference)
            if agreement.score >= GRID_MATCH or time.monotonic() > deadline:
                return agreement
            time.sleep(0.1)

    def assert_grid(self, name, **reference_options):
        reference = self.reference(name, **reference_options)
        agreement = self.wait_for_grid(name, reference)
        report("%s: grid %s" % (name, agreement))
        if agreement.score < GRID_MATCH:
            difference = self.path(name + ".diff.png")
            pictures.write_png(difference, pictures.grid_difference(
                pictures.read_png(self.path(name + ".png")), reference))
            self.fail("%s: grid differs from render_frames %s; see %s" %
                      (name, reference_options, difference))

    def has_focus(self):
        # Right after a window manager change nothing may have the focus for a moment, and
        # xdotool then fails: that is one more look, not an error.
        found = self.display.run(["xdotool", "getwindowfocus"], check=False)
        return found.stdout.strip() == str(self.window)

    def focus(self):
        if self.has_focus():
            return  # activating it again would only risk one more focus change
        self.display.run(["xdotool", "windowactivate", "--sync", str(self.window)])
        focused = xsession.wait_until(self.has_focus, patient(10))
        self.assertTrue(focused, "the window did not take the keyboard focus")

    def resize_client(self, size):
        """Asks the window manager for a client area of `size` and waits until it is so."""
        self.display.run(["xdotool", "windowsize", "--sync", str(self.window), str(size[0]),
                          str(size[1])], check=False)
        self.assertTrue(xsession.wait_until(lambda: self.client_size() == size, patient(10)),
                        "the client area did not become %dx%d but %s" %
                        (size[0], size[1], self.client()))

    def take_focus(self, size=KEY_CLIENT):
        """Focus, then a resize to `size` and its picture. X delivers a client's events in
        order, so the program has then taken in the focus, and keys sent from now on count
        exactly: SDL answers a focus-in by pressing the keys down at that moment, and a key
        caught half-way would count twice."""
        self.assertNotEqual(self.client_size(), size, "a resize to the same size proves nothing")
        self.focus()
        self.resize_client(size)
        self.assert_grid("focused", client=size, resized=True)

    def keys(self, *names):
        """Real key presses (XTEST) into the focused window."""
        self.display.run(["xdotool", "key", "--delay", "40"] + list(names))


class WindowTest(ProgramTest):
    def test_caption_frame_client_area_and_first_picture(self):
        listed = self.display.run(["wmctrl", "-l"]).stdout
        report("wmctrl -l: " + listed.strip())
        self.assertIn(xsession.CAPTION, listed)

        frame = xsession.client_geometry(self.display,
                                         xsession.frame_window(self.display, self.window))
        left, right, top, bottom = xsession.frame_extents(self.display, self.window)
        client = self.client()
        report("frame %s, extents left %d right %d top %d bottom %d, client %s" %
               (frame, left, right, top, bottom, client))
        self.assertEqual(frame, xsession.Geometry(0, 0, *FRAME_SIZE))
        self.assertEqual(client, xsession.Geometry(left, top, FRAME_SIZE[0] - left - right,
                                                   FRAME_SIZE[1] - top - bottom))
        self.assertGreater(left + right + top + bottom, 0, "openbox drew no frame")

        self.assert_grid("first")


class KeyTest(ProgramTest):
    def test_arrows_and_page_up_move_the_eye_and_other_keys_do_not(self):
        self.take_focus()
        self.keys(*["Left"] * 3 + ["Prior"] * 10)
        self.assert_grid("left3_pageup10", offsets=(-3, 0, 10), resized=True)
        # Keys outside the table; Right afterwards shows they have all been handled.
        self.keys("Home", "End", "alt+Left", "alt+Right", "alt+Up", "alt+Down", "alt+Prior",
                  "alt+Next", "Right")
        self.assert_grid("ignored_then_right", offsets=(-2, 0, 10), resized=True)

    def test_a_held_key_repeats(self):
        self.take_focus()
        self.display.run(["xdotool", "keydown", "Up"])
        time.sleep(1.5)  # how long the key is held, past the server's repeat delay
        self.display.run(["xdotool", "keyup", "Up"])
        # Right comes after every repeat: once its picture shows, all of them were handled.
        self.keys("Right")
        picture, steps = self.wait_for_eye_height("held_up")
        report("Up held for 1.5 s moved the eye up %s units" % steps)
        self.assertIsNotNone(steps, "the grid matches no eye height of 0..60 units (see %s)" %
                             self.workdir)
        self.assertGreater(steps, 1, "a held key did not repeat")
        time.sleep(0.5)  # a while for a key the program might still think held
        settled = pictures.grid_agreement(self.shot("held_up_later"), picture)
        report("0.5 s after the picture: grid %s" % settled)
        self.assertGreaterEqual(settled.score, GRID_MATCH, "the eye kept moving after release")

    def wait_for_eye_height(self, name):
        """Screenshots until the grid shows the eye one unit right and 0..60 up; the picture
        and how far up (None if no height matched in time)."""
        with concurrent.futures.ThreadPoolExecutor(RENDER_BATCH) as pool:
            references = list(pool.map(lambda steps: self.reference(
                "right1_up%d" % steps, offsets=(1, steps, 0), resized=True), range(61)))
        found = []

        def matched():
            found[:] = [self.shot(name), None]
            for steps, reference in enumerate(references):
                if pictures.grid_agreement(found[0], reference).score >= GRID_MATCH:
                    found[1] = steps
                    return True
            return self.program.process.poll() is not None

        xsession.wait_until(matched, patient(20), step=0.1)
        self.assert_running("while its picture was awaited")
        return found[0], found[1]


class ResizeTest(ProgramTest):
    def test_resize_keeps_proportions_and_minimise_restore_brings_it_back(self):
        self.resize_client((1000, 400))
        report("client after windowsize: %s" % self.client())
        self.assert_grid("resized", client=(1000, 400), resized=True)
        stretched = pictures.grid_agreement(self.shot("resized_again"),
                                            self.reference("stretched", client=(1000, 400)))
        report("against the stretched 800x600 projection: grid %s" % stretched)
        self.assertLess(stretched.score, GRID_MATCH, "the picture is stretched, not re-projected")

        placed = self.client()
        self.display.run(["xdotool", "windowminimize", "--sync", str(self.window)])
        report("minimised: %s" % " ".join(xsession.window_state(self.display, self.window)
                                           .split()))
        self.display.run(["wmctrl", "-i", "-a", str(self.window)])
        # openbox slides the window back in from off the screen
        shown = xsession.wait_until(lambda: xsession.is_viewable(self.display, self.window) and
                                    self.client() == placed, patient(10))
        self.assertTrue(shown, "the window did not come back to %s" % placed)
        # Its picture also shows the program handled the minimised size before it.
        self.assert_grid("restored", client=(1000, 400), resized=True)


class CloseTest(ProgramTest):
    def test_close_request_ends_with_exit_code_zero(self):
        self.assert_ends_by("wmctrl -c", lambda: self.display.run(["wmctrl", "-c",
                                                                   xsession.CAPTION]))

    def test_termination_signal_ends_it_as_closing_does(self):
        # In its main loop, where nothing comes from the display: the signal alone must end it.
        self.program.wait_until_drawing(self.path("drawing.png"))
        self.assert_ends_by("SIGTERM", lambda: self.program.process.send_signal(signal.SIGTERM))

    def assert_ends_by(self, what, act):
        """A program that has not ended 5 s (an idle machine's) after act() hangs."""
        started = time.monotonic()
        act()
        code = self.program.wait(5)
        report("exit code %s, %.2f s after %s" % (code, time.monotonic() - started, what))
        self.assertIsNotNone(code, "still running %.0f s after %s" % (patient(5), what))
        self.assertEqual(code, 0, "stderr: %s" % self.program.stderr())


class TimedShot:
    def __init__(self, picture, taken, cpu):
        self.picture, self.time, self.cpu = picture, taken, cpu


class PacingTest(ProgramTest):
    """The figure turns one degree a frame, so the frame on screen is known by its turn."""

    INTERVAL = 5.0

    def test_presents_at_the_display_rate_with_little_cpu(self):
        rate = xsession.display_refresh_rate(self.display)
        first = self.timed_shot("pace_first")
        time.sleep(self.INTERVAL)
        second = self.timed_shot("pace_second")
        seconds = second.time - first.time
        first_frame = self.find_frame("pace_first", first.picture,
                                      rate * (first.time - self.program.window_seen))
        self.assertIsNotNone(first_frame, "pace_first: no frame near the expected one shows "
                             "this turn of the figure")
        second_frame = self.find_frame("pace_second", second.picture,
                                       first_frame + rate * seconds)
        self.assertIsNotNone(second_frame, "pace_second: no frame near %d frames after %d "
                             "shows this turn" % (rate * seconds, first_frame))
        fps = (second_frame - first_frame) / seconds
        cpu = (second.cpu - first.cpu) / seconds
        report("display %d Hz; frames %d and %d on screen %.2f s apart: %.1f fps; "
               "CPU %.2f s in %.2f s: %.1f%%" % (rate, first_frame, second_frame, seconds, fps,
                                                 second.cpu - first.cpu, seconds, 100.0 * cpu))
        self.assertLessEqual(fps, 1.10 * rate, "presenting faster than the display")
        if SANITIZED:
            return  # several times slower to draw: only the bound from above holds
        self.assertGreaterEqual(fps, 0.90 * rate, "presenting slower than the display")
        self.assertLess(cpu, 0.5, "the program keeps the CPU busy")

    def timed_shot(self, name):
        """A screenshot with the time it was taken and the CPU time the program had used."""
        before = time.monotonic()
        cpu = self.program.cpu_seconds()
        picture = self.shot(name)
        return TimedShot(picture, (before + time.monotonic()) / 2, cpu)

    def find_frame(self, name, picture, expected):
        """The frame near `expected` whose figure this is: within 25% of it (half of it for a
        sanitizer build, which draws more slowly), and at least 60 frames either way."""
        expected = int(round(expected))
        reach = max(60, expected // 2 if SANITIZED else expected // 4)
        candidates = [frame for distance in range(reach + 1)
                      for frame in sorted({expected - distance, expected + distance})
                      if frame >= 1]
        client = self.client_size()
        scores = {}
        for start in range(0, len(candidates), RENDER_BATCH):
            batch = candidates[start:start + RENDER_BATCH]
            scores.update(self.figure_scores(name, picture, client, batch))
            matched = [frame for frame in batch if scores[frame] >= FIGURE_MATCH]
            if matched:
                around = [matched[0] - 1, matched[0], matched[0] + 1]
                missing = [frame for frame in around if frame >= 1 and frame not in scores]
                scores.update(self.figure_scores(name, picture, client, missing))
                report("%s: figure %s" % (name, ", ".join(
                    "frame %d %.3f" % (frame, scores[frame]) for frame in around
                    if frame in scores)))
                return max((frame for frame in around if frame in scores), key=scores.get)
        return None

    def figure_scores(self, name, picture, client, frames):
        """How alike the figure is to each frame's, the frames drawn side by side."""

        def score(frame):
            turn = (frame - 1) % 360 + 1  # the figure's turn repeats every 360 frames
            reference = self.reference("%s_frame%d" % (name, turn), frames=turn, client=client)
            return pictures.figure_agreement(picture, reference).score

        with concurrent.futures.ThreadPoolExecutor(RENDER_BATCH) as pool:
            return dict(zip(frames, pool.map(score, frames)))


class NoDisplayTest(unittest.TestCase):
    """Every way of having no display ends the program at once with exit code 1 and one line
    that names the display tried and what it answered."""

    def test_each_failure_names_what_was_tried_in_one_line(self):
        workdir = tempfile.mkdtemp(prefix="fscene-no-display-")
        self.addCleanup(shutil.rmtree, workdir, ignore_errors=True)
        # A socket nobody listens on: a compositor that has died.
        dead = socket.socket(socket.AF_UNIX)
        dead.bind(os.path.join(workdir, "wayland-dead"))
        dead.close()
        x_display = ":%d" % unused_x_display_number()
        cases = [
            ("no display", {}, "fscene: cannot open a window: no display to try (DISPLAY is "
             "not set; neither WAYLAND_DISPLAY nor XDG_RUNTIME_DIR is set)"),
            ("a display without an X server", {"DISPLAY": x_display},
             'fscene: cannot open a window on X display "%s": Connection refused (SDL: ' %
             x_display),
            ("a dead Wayland compositor", {"XDG_RUNTIME_DIR": workdir,
                                           "WAYLAND_DISPLAY": "wayland-dead"},
             'fscene: cannot open a window on Wayland display "%s/wayland-dead": Connection '
             "refused (SDL: " % workdir),
            ("a video driver SDL does not have", {"SDL_VIDEODRIVER": "bogus"},
             "fscene: cannot open a window with SDL's video driver \"bogus\" (SDL: "),
        ]
        for case, settings, line in cases:
            with self.subTest(case):
                env = xsession.clean_environment(os.environ)
                env.pop("XDG_RUNTIME_DIR", None)  # as on a server with no desktop session
                env.update(settings)
                started = time.monotonic()
                code, stderr, killed = xsession.run_to_end([os.environ["FSCENE"]], env)
                took = time.monotonic() - started
                report("%s: exit code %s after %.2f s; stderr %r" % (case, code, took, stderr))
                self.assertFalse(killed, "still running %.0f s after starting" % patient(10))
                self.assertEqual(code, 1)
                self.assertEqual(len(stderr.splitlines()), 1, "not one line on stderr")
                self.assertTrue(stderr.startswith(line), "not the line expected: %r" % line)


def unused_x_display_number():
    """A display number no X server has a socket for."""
    number = 749
    while os.path.exists("/tmp/.X11-unix/X%d" % number):
        number += 1
    return number

if __name__ == "__main__":
    sys.exit(unittest.main(verbosity=2))
