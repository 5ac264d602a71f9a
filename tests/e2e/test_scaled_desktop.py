"""An X11 desktop scaled 2x (Xft.dpi: 192 in the screen's resources, set by xrdb): the program's
window is twice the size it asks for and shows its picture doubled, each pixel a 2x2 square,
as a compositor magnifies a program that does not declare itself DPI-aware. FSCENE_X11_SCALE=1
leaves the window as it asks.

Run one group:  FSCENE=... RENDER_FRAMES=... python3 test_scaled_desktop.py -v ScaledDesktopTest
"""

import os
import shutil
import subprocess
import sys
import unittest

import pictures
import xsession

import test_program
from test_program import report

# Room for an 800 x 600 window enlarged twice, and its frame.
SCREEN = "2560x1600"
ASKED = (800, 600)  # the outer size the program asks for


def doubled(image):
    """Each pixel of `image` as a 2x2 square."""
    rows = []
    stride = image.width * 3
    for y in range(image.height):
        row = image.rgb[y * stride:(y + 1) * stride]
        wide = b"".join(row[x:x + 3] * 2 for x in range(0, stride, 3))
        rows += [wide, wide]
    return pictures.Image(image.width * 2, image.height * 2, b"".join(rows))


def squares_broken(image):
    """How many 2x2 squares, from the top-left pixel on, are not of one colour."""
    stride = image.width * 3
    broken = 0
    for y in range(0, image.height - 1, 2):
        top = image.rgb[y * stride:(y + 1) * stride]
        below = image.rgb[(y + 1) * stride:(y + 2) * stride]
        if top != below:
            broken += sum(top[x:x + 6] != below[x:x + 6] for x in range(0, stride - 5, 6))
            continue
        broken += sum(top[x:x + 3] != top[x + 3:x + 6] for x in range(0, stride - 5, 6))
    return broken


class ScaledDesktopTest(unittest.TestCase):
    def setUp(self):
        missing = xsession.missing_tools() + ([] if shutil.which("xrdb") else ["xrdb"])
        self.workdir = test_program.fresh_workdir(self, missing)
        self.display = xsession.VirtualDisplay(self.workdir, size=SCREEN).__enter__()
        self.addCleanup(self.display.stop)
        subprocess.run(["xrdb", "-merge"], input="Xft.dpi: 192\n", text=True,
                       env=self.display.env, check=True, timeout=xsession.patient(20))

    def start(self, **env):
        self.display.program_env = dict(self.display.program_env, **env)
        program = xsession.Program(self.display, os.environ["FSCENE"], self.workdir)
        self.addCleanup(program.stop)
        return program

    def picture(self, program, name, scale):
        """The window's picture once it shows render_frames' for its client size over
        `scale`, magnified `scale` times; the last one taken, and that reference."""
        geometry = xsession.client_geometry(self.display, program.window)
        size = (geometry.width // scale, geometry.height // scale)
        reference = pictures.render(os.environ["RENDER_FRAMES"],
                                    os.path.join(self.workdir, name + ".reference.png"), 1,
                                    client=size)
        if scale == 2:
            reference = doubled(reference)
        shots = []

        def alike():
            geometry = xsession.client_geometry(self.display, program.window)
            shots.append(pictures.screenshot(self.display, geometry,
                                             os.path.join(self.workdir, name + ".png")))
            if (shots[-1].width, shots[-1].height) != (reference.width, reference.height):
                return False
            return pictures.grid_agreement(shots[-1], reference).score >= test_program.GRID_MATCH

        xsession.wait_until(alike, xsession.patient(20), step=0.2)
        self.assertIsNone(program.process.poll(), "the program ended: %s" % program.stderr())
        return shots[-1], reference

    def test_the_window_is_twice_the_size_and_its_picture_doubled(self):
        program = self.start()
        shot, reference = self.picture(program, "scaled", 2)
        grid = pictures.grid_agreement(shot, reference)
        broken = squares_broken(shot)
        report("client %dx%d; grid against render_frames' doubled: %s; %d squares of 2x2 "
               "not of one colour" % (shot.width, shot.height, grid, broken))
        # The frame's own pixels are not enlarged: the client is a little under twice.
        self.assertGreater(shot.width, 2 * ASKED[0] - 100)
        self.assertGreater(shot.height, 2 * ASKED[1] - 150)
        self.assertEqual((shot.width % 2, shot.height % 2), (0, 0))
        self.assertGreaterEqual(grid.score, test_program.GRID_MATCH)
        self.assertEqual(broken, 0, "the picture is not doubled pixel for pixel")

    def test_fscene_x11_scale_1_leaves_the_window_as_asked(self):
        program = self.start(FSCENE_X11_SCALE="1")
        shot, reference = self.picture(program, "unscaled", 1)
        grid = pictures.grid_agreement(shot, reference)
        report("client %dx%d; grid against render_frames': %s" % (shot.width, shot.height, grid))
        self.assertLessEqual(shot.width, ASKED[0])
        self.assertLessEqual(shot.height, ASKED[1])
        self.assertGreaterEqual(grid.score, test_program.GRID_MATCH)


if __name__ == "__main__":
    sys.exit(unittest.main(verbosity=2))
