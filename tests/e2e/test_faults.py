"""Faults under the real program: the X server dying under it, its window destroyed by another
program, and no Direct3D device.
Each must end it with one line on stderr, a failure code, no hang and no core dump.

Run one group:  FSCENE=... python3 test_faults.py -v XServerKilledTest
"""

import glob
import os
import sys
import time
import unittest

import xsession

import test_program
from test_program import report
from xsession import patient


class FaultTest(test_program.DisplayTest):
    def assert_one_line_and_failure(self, code, stderr, expected):
        report("exit code %s; stderr %r" % (code, stderr))
        self.assertIsNotNone(code, "still running")
        self.assertTrue(0 < code < 128, "ended by a signal or with success: %s" % code)
        self.assertEqual(stderr.splitlines(), [expected])
        cores = glob.glob(os.path.join(self.workdir, "core*"))
        self.assertEqual(cores, [], "a core was dumped")

    def drawing_program(self):
        """The program in its main loop: drawing, presenting, pumping events."""
        program = xsession.Program(self.display, self.fscene, self.workdir)
        self.addCleanup(program.stop)
        program.wait_until_drawing(os.path.join(self.workdir, "drawing.png"))
        return program

    @staticmethod
    def end_by(program, act):
        """Does act() to the running program; returns its exit code (None if it still runs 5 s,
        an idle machine's, later: it hangs) and the seconds it took to end."""
        acted = time.monotonic()
        act()
        code = program.wait(5)
        return code, time.monotonic() - acted


class XServerKilledTest(FaultTest):
    def test_the_program_ends_when_the_x_server_dies(self):
        program = self.drawing_program()
        # SIGKILL: no goodbye to its clients
        code, took = self.end_by(program, self.display.server.kill)
        report("X server killed: the program ended %.3f s later" % took)
        self.assert_one_line_and_failure(code, program.stderr(),
                                         "fscene: lost the connection to the display")


class ExternalDestroyTest(FaultTest):
    def test_the_program_ends_when_another_client_destroys_its_window(self):
        program = self.drawing_program()
        code, took = self.end_by(program, lambda: self.display.run(
            ["xdotool", "windowclose", str(program.window)]))  # XDestroyWindow
        report("window destroyed by xdotool: the program ended %.3f s later" % took)
        self.assert_one_line_and_failure(code, program.stderr(),
                                         "fscene: the window was destroyed by another program")
        self.assertEqual(code, 1)


class DeviceFailureTest(FaultTest):
    def test_a_device_that_cannot_be_created_ends_the_program_with_one_line(self):
        env = dict(self.display.env, FSCENE_FAIL_DEVICE="1")
        started = time.monotonic()
        code, stderr, killed = xsession.run_to_end([self.fscene], env, cwd=self.workdir)
        took = time.monotonic() - started
        report("no device: the program ended %.2f s after it started" % took)
        self.assertFalse(killed, "still running %.0f s after it started" % patient(10))
        self.assert_one_line_and_failure(
            code, stderr,
            "fscene: IDirect3D9::CreateDevice failed (0x8876086a): cannot set up Direct3D")


if __name__ == "__main__":
    sys.exit(unittest.main(verbosity=2))
