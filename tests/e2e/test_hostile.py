"""The real program under hostile input in a real X server: a storm of key events and
resizes, minimising and restoring, and a close request in the middle of it all; and resizes
while it gets no CPU at all.

Run:  FSCENE=... RENDER_FRAMES=... python3 test_hostile.py -v StormTest
"""

import random
import signal
import sys
import threading
import time
import unittest

import pictures
import test_program
import xsession

from test_program import GRID_MATCH, report
from xsession import patient

ROUNDS = 10
TAPS_PER_ROUND = 500  # a press and a release each: 1,000 key events a round
RESIZES_PER_ROUND = 100
HELD_ROUNDS = 4  # rounds that also hold a key down long enough to repeat
HUGE = (8000, 8000)  # far beyond the 1280x1024 screen
TINY = [(1, 1), (2, 1), (1, 2)]
CAMERA_PAIRS = [("Up", "Down", 60), ("Left", "Right", 40), ("Prior", "Next", 30)]
# Keys the program gives no meaning to. No keypad keys (without Num Lock they are arrows),
# nothing with Ctrl or Shift (Shift+Up is still Up), nothing openbox binds. Alt with a camera
# key is left out too: mixed into a storm it sometimes moves the eye (a fault of its own).
MEANINGLESS = (["a", "q", "z", "1", "0", "space", "Tab", "Return", "BackSpace", "Escape", "Home",
                "End", "Insert", "Delete", "minus", "comma", "slash", "F1", "F5", "F12",
                "shift+a", "alt+a", "ctrl+a"] +
               ["Shift_L", "Caps_Lock"] * 2)
# Where the eye ends up after the extra presses of the first half, and then of the second.
HALFWAY_OFFSETS = (3, 7, 5)
HALFWAY_EXTRA = ["Right"] * 3 + ["Up"] * 7 + ["Prior"] * 5
RETURN_EXTRA = ["Left"] * 3 + ["Down"] * 7 + ["Next"] * 5


# xdotool's Alt chords sent with --delay 0 reach X clients with Alt still down for the keys
# that follow (a bare SDL program sees the same), so those keys rightly come as WM_SYSKEYDOWN
# and move nothing: presses are counted exactly only in rounds without them.
COUNTED_MEANINGLESS = [name for name in MEANINGLESS if not name.startswith("alt+")]


def round_of_keys(rng, extra, meaningless=MEANINGLESS):
    """TAPS_PER_ROUND key names in random order: each camera key as often as its opposite,
    plus `extra`, the rest meaningless."""
    taps = list(extra)
    for first, second, count in CAMERA_PAIRS:
        taps += [first] * count + [second] * count
    taps += [rng.choice(meaningless) for _ in range(TAPS_PER_ROUND - len(taps))]
    rng.shuffle(taps)
    # Caps Lock pressed an odd number of times would leave it on: harmless, but keep it even.
    if taps.count("Caps_Lock") % 2:
        taps.append("Caps_Lock")
    return taps


def round_of_sizes(rng, huge):
    sizes = TINY + ([HUGE] if huge else [])
    sizes += [(rng.randint(1, 1400), rng.randint(1, 1100))
              for _ in range(RESIZES_PER_ROUND - len(sizes))]
    rng.shuffle(sizes)
    return sizes


class StormTest(test_program.ProgramTest):
    def setUp(self):
        super().setUp()
        self.rng = random.Random(6)
        self.key_events = 0
        self.camera_taps = 0
        self.resizes = 0
        self.minimised = 0

    def send_keys(self, names):
        """Real presses and releases (XTEST), as fast as xdotool makes them, in chunks that
        keep the command line short."""
        for first in range(0, len(names), 250):
            self.display.run(["xdotool", "key", "--delay", "0"] + names[first:first + 250],
                             timeout=60)
        self.key_events += 2 * len(names)
        self.camera_taps += sum(1 for name in names if name in
                                ("Up", "Down", "Left", "Right", "Prior", "Next"))

    def hold_key(self, name, seconds):
        self.display.run(["xdotool", "keydown", name])
        time.sleep(seconds)
        self.display.run(["xdotool", "keyup", name])
        self.key_events += 2

    def resize_all(self, sizes, check=True):
        """One xdotool run resizing the window to each size in turn, without waiting."""
        command = ["xdotool"]
        for width, height in sizes:
            command += ["windowsize", str(self.window), str(width), str(height)]
        self.display.run(command, check=check, timeout=60)
        self.resizes += len(sizes)

    def minimise_and_restore(self):
        self.display.run(["xdotool", "windowminimize", "--sync", str(self.window)])
        self.display.run(["wmctrl", "-i", "-a", str(self.window)])
        shown = xsession.wait_until(lambda: xsession.is_viewable(self.display, self.window),
                                    patient(10))
        self.assertTrue(shown, "the window did not come back after minimising")
        self.minimised += 1

    def key_round(self, extra):
        """A round of keys alone, at full speed: every camera key press must count, so the
        focus must not move (see take_focus)."""
        self.assertTrue(self.has_focus(), "the window lost the focus between key rounds")
        self.send_keys(round_of_keys(self.rng, extra, COUNTED_MEANINGLESS))
        self.assert_running("after a round of keys")

    def storm_round(self, number):
        """Resizes, minimising, a held key and a round of keys whose camera presses cancel
        out. Keys racing focus changes are not counted exactly here: see key_round."""
        huge = number % 3 == 0
        self.resize_all(round_of_sizes(self.rng, huge))
        if huge and number == 0:
            self.resize_to_huge_and_report()
        self.minimise_and_restore()
        self.assert_running("in storm round %d, after the resizes" % number)
        self.focus()
        if number < HELD_ROUNDS:
            self.hold_key(self.rng.choice(["a", "space", "F5", "Shift_L"]), 1.0)
        self.send_keys(round_of_keys(self.rng, []))
        self.assert_running("in storm round %d, after the keys" % number)

    def resize_to_huge_and_report(self):
        self.display.run(["xdotool", "windowsize", "--sync", str(self.window), str(HUGE[0]),
                          str(HUGE[1])], check=False)
        # openbox grants it once the round's requests before it are through; others may not.
        xsession.wait_until(lambda: self.client_size() == HUGE, patient(10))
        report("asked for a %dx%d client: got %s" % (HUGE[0], HUGE[1], self.client()))

    def assert_eye_at(self, name, offsets, size):
        """At `size`, the grid shows the eye moved by exactly `offsets`: every camera key
        press so far was handled."""
        self.resize_client(size)
        reference = self.reference(name, offsets=offsets, client=size, resized=True)
        agreement = self.wait_for_grid(name, reference, timeout=30.0)
        report("%s, eye moved by %s: grid %s" % (name, offsets, agreement))
        self.assertGreaterEqual(agreement.score, GRID_MATCH, "%s: a key press was lost or "
                                "invented: the grid is not where offsets %s put it (see %s)" %
                                (name, offsets, self.workdir))

    def assert_still_drawing(self, name):
        first = self.shot(name + "_a")
        changed = xsession.wait_until(
            lambda: pictures.figure_agreement(self.shot(name + "_b"), first).score < 1.0,
            patient(10), step=0.1)
        self.assertTrue(changed, "%s: the figure stopped turning: the program stopped drawing" %
                        name)

    def test_keys_resizes_minimising_and_a_close_request_in_the_storm(self):
        started = time.monotonic()
        # A real resize, so that the projection comes from the client size, as it will later.
        size = test_program.KEY_CLIENT
        self.take_focus(size)

        for number in range(ROUNDS // 2):
            self.key_round(HALFWAY_EXTRA if number == 0 else [])
        self.assert_eye_at("halfway", HALFWAY_OFFSETS, size)
        for number in range(ROUNDS // 2):
            self.key_round(RETURN_EXTRA if number == 0 else [])
        self.assert_eye_at("back", (0, 0, 0), size)
        report("storm: %d key events sent (%d camera key presses among them), all handled: "
               "the grid was exactly where they put it, halfway and at the end" %
               (self.key_events, self.camera_taps))

        for number in range(ROUNDS):
            self.storm_round(number)
        self.resize_client(size)
        self.assert_still_drawing("after the storm")
        report("storm: %d resizes (1x1 and %dx%d among them) and %d minimise/restore cycles "
               "survived, with %d key events in all" %
               (self.resizes, HUGE[0], HUGE[1], self.minimised, self.key_events))

        code, took = self.close_in_a_storm()
        report("close request in a storm of keys and resizes: exit code %s after %.2f s; whole "
               "test %.1f s" % (code, took, time.monotonic() - started))
        self.assertEqual(code, 0, "stderr: %s" % self.program.stderr())

    def close_in_a_storm(self):
        """wmctrl -c while another thread keeps sending keys and resizes."""
        stop = threading.Event()

        def storm():
            while not stop.is_set():
                self.display.run(["xdotool", "key", "--delay", "0"] +
                                 [self.rng.choice(MEANINGLESS + ["Up", "Left"])
                                  for _ in range(100)], check=False)
                sizes = [(self.rng.randint(1, 1400), self.rng.randint(1, 1100))
                         for _ in range(20)]
                command = ["xdotool"]
                for width, height in sizes:
                    command += ["windowsize", str(self.window), str(width), str(height)]
                self.display.run(command, check=False)

        thread = threading.Thread(target=storm)
        thread.start()
        try:
            time.sleep(1.0)  # how long the storm rages before the close request
            self.assert_running("in the storm before the close request")
            closed = time.monotonic()
            self.display.run(["wmctrl", "-c", xsession.CAPTION])
            code = self.program.wait(15)
            return code, time.monotonic() - closed
        finally:
            stop.set()
            thread.join()


class StoppedResizeTest(test_program.ProgramTest):
    """Sizes changed while the program gets no CPU reach it together once it runs again. A
    round trip may then leave no size change at all (so Wine, by our probe); what every system
    shows is the final size, projected for it, not for a size passed on the way."""

    def test_the_final_size_shows_projected_for_itself(self):
        self.assert_grid("first")
        passed, final = (600, 300), test_program.KEY_CLIENT
        self.program.process.send_signal(signal.SIGSTOP)
        try:
            self.resize_client(passed)
            self.resize_client(final)
        finally:
            self.program.process.send_signal(signal.SIGCONT)
        self.assert_grid("final", client=final, resized=True)


if __name__ == "__main__":
    sys.exit(unittest.main(verbosity=2))
