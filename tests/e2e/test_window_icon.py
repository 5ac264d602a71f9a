"""The window's icon: the program sets it on its window (_NET_WM_ICON), pixel for pixel the
picture the package installs for the menu, and the window manager shows it in the title bar.

Run:  FSCENE=... python3 test_window_icon.py -v IconTest
"""

import os
import re
import sys
import unittest

import pictures
import xsession

import test_program
from test_program import report

MENU_ICON = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "packaging",
                         "fscene-64.png")


def net_wm_icon(display, window):
    """The icon's width, height and 0xAARRGGBB pixels, as window managers read them."""
    text = display.run(["xprop", "-id", str(window), "-notype", "-f", "_NET_WM_ICON", "32c",
                        " = $0+\n", "_NET_WM_ICON"]).stdout
    numbers = [int(n) for n in re.findall(r"\d+", text.split("=", 1)[-1])] if "=" in text else []
    if len(numbers) < 2:
        raise AssertionError("the window has no _NET_WM_ICON: %r" % text)
    return numbers[0], numbers[1], numbers[2:]


def is_green(rgb):
    red, green, blue = rgb
    return green >= 128 and red < 64 and blue < 64


class IconTest(test_program.DisplayTest):
    def setUp(self):
        super().setUp()
        self.program = xsession.Program(self.display, self.fscene, self.workdir)
        self.addCleanup(self.program.stop)

    def test_the_window_carries_the_menu_icon_and_the_title_bar_shows_it(self):
        width, height, pixels = net_wm_icon(self.display, self.program.window)
        expected = pictures.read_png(MENU_ICON)
        report("_NET_WM_ICON %dx%d, %d pixels" % (width, height, len(pixels)))
        self.assertEqual((width, height), (expected.width, expected.height))
        argb = [0xFF000000 | int.from_bytes(expected.rgb[i:i + 3], "big")
                for i in range(0, len(expected.rgb), 3)]
        differing = sum(1 for got, want in zip(pixels, argb) if got != want)
        self.assertEqual(len(pixels), len(argb))
        self.assertEqual(differing, 0, "%d pixels differ from %s" % (differing, MENU_ICON))

        # openbox draws the icon at the title bar's left end, shrunk: the grid's green shows
        # there, and nowhere else on its blue bar.
        top = xsession.frame_extents(self.display, self.program.window)[2]
        green = xsession.wait_until(self.title_bar_green, xsession.patient(5)) or self.title_bar_green()
        report("title bar: %d green pixels, from x %s to %s" %
               (len(green), min(green, default=None), max(green, default=None)))
        self.assertTrue(green, "the title bar shows no green: not our icon")
        self.assertLess(max(green), 2 * top, "green beyond the title bar's icon")

        # Closed as a user closes it: a sanitizer build's report, a leak too, fails the exit code.
        self.display.run(["wmctrl", "-i", "-c", str(self.program.window)])
        code = self.program.wait(10)
        self.assertEqual(code, 0, "exit code %s; stderr: %s" % (code, self.program.stderr()))

    def title_bar_green(self):
        """The columns of the title bar's green pixels, one entry a pixel."""
        frame = xsession.client_geometry(
            self.display, xsession.frame_window(self.display, self.program.window))
        top = xsession.frame_extents(self.display, self.program.window)[2]
        shot = pictures.screenshot(self.display, xsession.Geometry(frame.x, frame.y,
                                                                   frame.width, top),
                                   os.path.join(self.workdir, "title_bar.png"))
        rgb = shot.rgb
        return [i // 3 % shot.width for i in range(0, len(rgb), 3) if is_green(rgb[i:i + 3])]

if __name__ == "__main__":
    sys.exit(unittest.main(verbosity=2))
