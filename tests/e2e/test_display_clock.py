"""Presents in step with the display's own clock: on Xvfb, whose Present extension keeps a
60 Hz vblank counter (MSC), every present waits for the next MSC and lands on its own; a
minimised window draws nothing, wakes a few times a second, and comes back when restored.

The program counts for us: FSCENE_PRESENT_LOG (presents shown) and FSCENE_REFRESH_LOG (waits on
the display's clock, those ending on the MSC right after the last, timeouts, waits while hidden).

Run one group:  FSCENE=... python3 test_display_clock.py -v PresentClockTest
"""

import os
import sys
import time
import unittest

import xsession
from xsession import counters

import test_program
from test_program import report

SANITIZED = test_program.SANITIZED


class PresentClockTest(test_program.DisplayTest):
    def setUp(self):
        super().setUp()
        self.presents_log = os.path.join(self.workdir, "presents")
        self.refresh_log = os.path.join(self.workdir, "refreshes")
        self.display.program_env = dict(self.display.program_env,
                                        FSCENE_PRESENT_LOG=self.presents_log,
                                        FSCENE_REFRESH_LOG=self.refresh_log)
        self.program = xsession.Program(self.display, self.fscene, self.workdir)
        self.addCleanup(self.program.stop)

    def presents(self):
        return counters(self.presents_log, 2)[0]

    def refreshes(self):
        """(display waits, next-MSC waits, timeouts, hidden waits)"""
        return counters(self.refresh_log, 4)

    def wait_for_presents(self, more, timeout=30):
        target = self.presents() + more
        self.assertTrue(xsession.wait_until(lambda: self.presents() >= target, xsession.patient(timeout),
                                            step=0.02), "the program stopped presenting")

    def test_presents_land_one_per_msc(self):
        self.wait_for_presents(30)  # past start-up
        before, presents_before = self.refreshes(), self.presents()
        self.wait_for_presents(120)
        after, presents_after = self.refreshes(), self.presents()
        waits, next_msc, timeouts = (after[i] - before[i] for i in range(3))
        presents = presents_after - presents_before
        report("%d presents, %d waits on the Present clock, %d ended on the next MSC, %d timed "
               "out" % (presents, waits, next_msc, timeouts))
        self.assertEqual(timeouts, 0, "Xvfb's Present clock stopped answering")
        self.assertLessEqual(abs(waits - presents), 2, "a present did not wait for the MSC")
        # A sanitized build may draw a frame in more than a refresh now and then, skipping one.
        self.assertGreaterEqual(next_msc, waits * (0.5 if SANITIZED else 0.9),
                                "presents skipped refreshes")

    def test_a_minimised_window_draws_nothing_and_comes_back(self):
        self.wait_for_presents(30)
        self.display.run(["xdotool", "windowminimize", str(self.program.window)])
        self.assertTrue(xsession.wait_until(lambda: self.refreshes()[3] >= 2, xsession.patient(10), step=0.02),
                        "the minimised window is still paced as a shown one")
        hidden, presents, started = self.refreshes()[3], self.presents(), time.monotonic()
        self.assertTrue(xsession.wait_until(lambda: self.refreshes()[3] >= hidden + 5, xsession.patient(10),
                                            step=0.05))
        wakes_per_second = (self.refreshes()[3] - hidden) / (time.monotonic() - started)
        report("minimised: %.1f wake-ups a second, %d presents" %
               (wakes_per_second, self.presents() - presents))
        self.assertEqual(self.presents(), presents, "the minimised window was drawn into")
        self.assertLessEqual(wakes_per_second, 8.0)
        restored = time.monotonic()
        self.display.run(["xdotool", "windowactivate", str(self.program.window)], check=False)
        self.display.run(["wmctrl", "-i", "-a", str(self.program.window)], check=False)
        self.wait_for_presents(1, timeout=10)
        report("restored: presenting again after %.2f s" % (time.monotonic() - restored))


if __name__ == "__main__":
    sys.exit(unittest.main(verbosity=2))
