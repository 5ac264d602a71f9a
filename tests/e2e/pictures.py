"""Pictures of the window and of render_frames, and how alike their grid and figure are."""

import os
import struct
import subprocess
import sys
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
import virtual_display  # noqa: E402

# The values each channel may take. A window smaller than the back buffer averages the lines
# with what lies around them, so their colours come at any brightness and mixed.
GREEN = (range(1), range(1, 256), range(1))  # the grid: green alone, at any brightness
YELLOW = (range(1, 256), range(256), range(256))  # the figure: any red, alone or mixed


class Image:
    """Packed 8-bit RGB pixels."""

    def __init__(self, width, height, rgb):
        if len(rgb) != width * height * 3:
            raise ValueError("%d bytes for a %dx%d picture" % (len(rgb), width, height))
        self.width, self.height, self.rgb = width, height, rgb

    def mask(self, colour):
        """The pixels whose channels all take values `colour` allows, as the bits of an int
        (one byte per pixel)."""
        bits = -1
        for channel, values in enumerate(colour):
            is_value = bytes(1 if byte in values else 0 for byte in range(256))
            flags = self.rgb[channel::3].translate(is_value)
            bits &= int.from_bytes(flags, "big")
        return bits


def read_png(path):
    with open(path, "rb") as png:
        header = png.read(24)
    if header[:8] != b"\x89PNG\r\n\x1a\n" or header[12:16] != b"IHDR":
        raise ValueError("%s is not a PNG" % path)
    width, height = struct.unpack(">II", header[16:24])
    raw = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], capture_output=True,
                         check=True).stdout
    return Image(width, height, raw)


def write_png(path, image):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    stride = image.width * 3
    rows = b"".join(b"\0" + image.rgb[y * stride:(y + 1) * stride] for y in range(image.height))
    header = struct.pack(">IIBBBBB", image.width, image.height, 8, 2, 0, 0, 0)
    with open(path, "wb") as png:
        png.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
                  chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def grid_difference(window, reference):
    """A picture of where two grids differ: white where both have the grid, red where only
    the window has it, blue where only the reference has it."""
    _same_size(window, reference)
    size = window.width * window.height
    first = window.mask(GREEN).to_bytes(size, "big")
    second = reference.mask(GREEN).to_bytes(size, "big")
    colours = {(1, 1): b"\xff\xff\xff", (1, 0): b"\xff\0\0", (0, 1): b"\0\0\xff",
               (0, 0): b"\0\0\0"}
    rgb = b"".join(colours[pair] for pair in zip(first, second))
    return Image(window.width, window.height, rgb)


def screenshot(display, geometry, path):
    """Grabs a rectangle of the screen as shown (from the root window) to a PNG and reads it."""
    crop = "%dx%d+%d+%d" % (geometry.width, geometry.height, geometry.x, geometry.y)
    display.run(["import", "-window", "root", "-crop", crop, "+repage", "PNG24:" + path])
    picture = read_png(path)
    if (picture.width, picture.height) != (geometry.width, geometry.height):
        raise AssertionError("the window (%r) is not all on the screen" % geometry)
    return picture


def render(render_frames, path, frames, offsets=(0, 0, 0), client=None, resized=False):
    """The program's picture after `frames` frames, drawn headless by render_frames."""
    args = [render_frames, "--frames", str(frames), "--offsets",
            ",".join("%g" % value for value in offsets), "--out", path]
    if client is not None:
        args += ["--client", "%dx%d" % client]
    if resized:
        args.append("--resized")
    subprocess.run(args, check=True, capture_output=True, timeout=virtual_display.patient(60))
    return read_png(path)


class Agreement:
    """How many pixels of one colour two pictures share, out of those either has."""

    def __init__(self, in_first, in_second, in_both, in_either):
        self.in_first, self.in_second = in_first, in_second
        self.in_both, self.in_either = in_both, in_either

    @property
    def score(self):
        return self.in_both / self.in_either if self.in_either else 0.0

    def __str__(self):
        return "%d in the window, %d in the reference, %d in both: %.2f%% identical" % (
            self.in_first, self.in_second, self.in_both, 100.0 * self.score)


def _same_size(first, second):
    if (first.width, first.height) != (second.width, second.height):
        raise AssertionError("pictures of %dx%d and %dx%d cannot be compared" %
                             (first.width, first.height, second.width, second.height))


def grid_agreement(window, reference):
    """The green grid of two pictures. The turning figure hides different parts of the grid in
    different frames, so pixels that are yellow in either picture are left out."""
    _same_size(window, reference)
    hidden = window.mask(YELLOW) | reference.mask(YELLOW)
    first = window.mask(GREEN) & ~hidden
    second = reference.mask(GREEN) & ~hidden
    return Agreement(first.bit_count(), second.bit_count(), (first & second).bit_count(),
                     (first | second).bit_count())


def figure_agreement(window, reference):
    """The yellow figure of two pictures, which tells the frame apart by its turn."""
    _same_size(window, reference)
    first, second = window.mask(YELLOW), reference.mask(YELLOW)
    return Agreement(first.bit_count(), second.bit_count(), (first & second).bit_count(),
                     (first | second).bit_count())
