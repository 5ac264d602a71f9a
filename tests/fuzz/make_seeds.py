#!/usr/bin/env python3
"""Writes the fuzz target's seeds into seeds/: inputs that reach the line drawing, the depth
states, resets and losses, encoded the way FuzzedDataProvider reads them (integers from the
end of the input, most significant byte first). Run again after changing what
fuzz_device.cpp reads."""

import math
import os
import struct

SPECIALS = [0.0, -0.0, 1.0, -1.0, 0.5, 2.0, 100.0, 1e-7, 1e30, -1e30, "max", "-max", "min",
            "denorm", "-denorm", math.inf, -math.inf, "nan", "-nan", "epsilon"]
LINELIST, LINESTRIP, POINTLIST = 0, 1, 4  # indices into draw()'s table
ZENABLE, ZWRITEENABLE, ZFUNC = 0, 1, 2  # indices into setDepthState()'s table
WORLD, VIEW, PROJECTION = 0, 1, 2


class Seed:
    def __init__(self):
        self.read = []  # bytes in the order the target reads them

    def int(self, value, low, high):
        span, raw, count = high - low, value - low, 0
        while count < 8 and (span >> (8 * count)) > 0:
            count += 1
        for i in reversed(range(count)):
            self.read.append((raw >> (8 * i)) & 0xFF)

    def bool(self, value):
        self.int(1 if value else 0, 0, 255)

    def u32(self, value):
        self.int(value & 0xFFFFFFFF, 0, 2**32 - 1)

    def long(self, value):
        self.int(value, -2**31, 2**31 - 1)

    def float(self, value):
        if isinstance(value, str):
            self.int(0, 0, 3)
            self.int(SPECIALS.index(value), 0, len(SPECIALS) - 1)
        else:
            self.int(1, 0, 3)
            self.u32(struct.unpack("<I", struct.pack("<f", value))[0])

    def data(self):
        return bytes(reversed(self.read))

    # What LLVMFuzzerTestOneInput reads first: the device.
    def device(self, width, height, depth=True, large=False):
        self.int(0 if large else 1, 0, 31)
        side = 700 if large else 64
        self.int(width, 0, side)
        self.int(height, 0, side)
        self.bool(True)  # X8R8G8B8
        self.int(1, 0, 15)  # windowed
        self.bool(depth)
        self.int(1, 0, 7)  # D16
        self.bool(True)  # software vertex processing
        return self

    def op(self, number):
        self.int(number, 0, 13)

    def transform(self, slot, entries):
        self.op(0)
        self.int(len(entries), 0, 16)
        for (row, column), value in entries.items():
            self.int(row, 0, 3)
            self.int(column, 0, 3)
            self.float(value)
        self.int(slot, 0, 3)

    def buffer(self, slot, vertices, extra_bytes=0):
        self.op(1)
        self.int(slot, 0, 3)
        self.int(len(vertices), 0, 96)
        self.int(extra_bytes, 0, 15)
        for x, y, z, colour in vertices:
            self.float(x)
            self.float(y)
            self.float(z)
            self.u32(colour)

    def stream(self, slot, number=0, offset=0, stride=16):
        self.op(2)
        self.int(1 if number == 0 else 0, 0, 7)
        if number != 0:
            self.int(number, 0, 20)
        self.int(slot, 0, 3)
        self.bool(offset == 0)
        if offset != 0:
            self.u32(offset)
        self.bool(stride == 16)
        if stride != 16:
            self.u32(stride)

    def line_format(self):
        self.op(3)
        self.int(1, 0, 3)

    def draw(self, kind, start, count, wild=False):
        self.op(4)
        self.int(kind, 0, 6)
        self.int(0 if wild else 1, 0, 7)
        for value in (start, count):
            self.u32(value) if wild else self.int(value, 0, 96)

    def depth_state(self, state, value):
        self.op(6)
        self.int(1, 0, 15)
        self.int(state, 0, 4)
        self.bool(True)
        self.int(value, 0, 9)

    def viewport(self, x, y, width, height, min_z=0.0, max_z=1.0):
        self.op(7)
        self.int(x, 0, 70)
        self.int(y, 0, 70)
        for side in (width, height):
            self.bool(side <= 70)
            self.int(side, 0, 70) if side <= 70 else self.u32(side)
        for z, default in ((min_z, 0.0), (max_z, 1.0)):
            self.bool(z == default)
            if z != default:
                self.float(z)

    def clear(self, flags, colour, z, rects=()):
        self.op(8)
        self.int(len(rects), 0, 3)
        for rect in rects:
            for value in rect:
                self.long(value)
        self.int(flags, 0, 7)
        if not rects:
            self.bool(False)
        self.u32(colour)
        self.float(z)

    def scene(self, begin):
        self.op(9)
        self.bool(begin)

    def present(self):
        self.op(10)

    def lose(self, lost_replies):
        self.op(11)
        self.int(0, 0, 3)
        self.int(lost_replies, 0, 2)

    def reset(self, width, height, depth=True):
        self.op(11)
        self.int(1, 0, 3)
        self.device(width, height, depth)
        self.read.pop()  # Reset reads no vertex processing flag

    def read_back(self):
        self.op(12)
        self.bool(False)


def perspective(entries_of_view=False):
    """D3DXMatrixPerspectiveFovLH(pi/4, 4/3, 1, 100), entry by entry."""
    y_scale = 1 / math.tan(math.pi / 8)
    return {(0, 0): y_scale * 3 / 4, (1, 1): y_scale, (2, 2): 100 / 99, (2, 3): 1.0,
            (3, 2): -100 / 99, (3, 3): 0.0}


def square(colour):
    return [(-0.8, -0.8, 0.5, colour), (0.8, -0.8, 0.5, colour), (0.8, 0.8, 0.25, colour),
            (-0.8, 0.8, 0.75, colour), (-0.8, -0.8, 0.5, colour)]


WILD = [(0.0, 0.0, 0.5, 0xFFFF00), ("nan", 0.5, 0.5, 0xFFFF00), (math.inf, -math.inf, 0.5, 0xFF),
        ("max", "-max", "max", 0xFF00FF), ("denorm", "-denorm", "min", 0xFFFFFF),
        (1e30, 0.2, -1e30, 0x00FF00), (-0.9, 0.9, 0.0, 0x00FFFF), (0.9, -0.9, 1.0, 0x0000FF)]


def lines_in_view():
    s = Seed().device(64, 48)
    s.line_format()
    s.buffer(0, square(0x00FF00) + WILD)
    s.stream(0)
    s.scene(True)
    s.clear(3, 0, 1.0)
    s.draw(LINESTRIP, 0, 4)
    s.draw(LINELIST, 5, 4)
    s.depth_state(ZFUNC, 5)
    s.draw(LINELIST, 0, 6)
    s.scene(False)
    s.present()
    s.read_back()
    return s


def one_pixel():
    s = Seed().device(1, 1, depth=False)
    s.line_format()
    s.buffer(1, WILD)
    s.stream(1)
    s.draw(LINESTRIP, 0, 7)
    s.depth_state(ZENABLE, 1)
    s.draw(LINELIST, 0, 4)
    s.read_back()
    return s


def perspective_scene():
    s = Seed().device(64, 64)
    s.transform(PROJECTION, perspective())
    s.transform(VIEW, {(3, 2): 3.0, (3, 0): 0.5})
    s.transform(WORLD, {(0, 0): "max", (1, 1): "denorm", (3, 3): "nan"})
    s.line_format()
    s.buffer(0, [(x, 0.0, z, 0x00FF00) for x in (-2.0, 2.0) for z in (-1.0, 90.0)] + WILD)
    s.stream(0)
    s.draw(LINELIST, 0, 6)
    s.transform(WORLD, {})
    s.draw(LINESTRIP, 0, 11)
    s.depth_state(ZWRITEENABLE, 0)
    s.depth_state(ZFUNC, 8)
    s.draw(LINESTRIP, 2, 9)
    s.read_back()
    return s


def invalid_calls():
    s = Seed().device(16, 9)
    s.draw(LINELIST, 0, 1)  # no format, no stream
    s.line_format()
    s.draw(LINELIST, 0, 1)  # no stream
    s.buffer(2, square(0xFF0000), extra_bytes=7)
    s.stream(2, offset=12)
    s.draw(LINELIST, 0, 3)
    s.stream(2, stride=0)
    s.draw(LINESTRIP, 0, 1)
    s.stream(2, number=17)
    s.stream(2, stride=2**31)
    s.draw(LINESTRIP, 2**32 - 1, 2**32 - 1, wild=True)
    s.draw(POINTLIST, 0, 1)
    s.viewport(10, 5, 2**32 - 1, 4)
    s.viewport(15, 8, 1, 1, min_z="nan", max_z=math.inf)
    s.viewport(2, 2, 5, 5, min_z=0.5, max_z=0.25)
    s.clear(7, 0xFFFFFF, "nan")
    s.clear(3, 0x123456, 0.5, rects=[(-5, -5, 2**31 - 1, 3), (8, 8, -2**31, 2**31 - 1)])
    s.scene(False)
    s.draw(LINELIST, 0, 2)
    s.read_back()
    return s


def reset_and_loss():
    s = Seed().device(0, 0)  # the device picks the size
    s.line_format()
    s.buffer(0, square(0xFFFFFF))
    s.stream(0)
    s.lose(2)
    s.draw(LINESTRIP, 0, 4)
    s.present()
    s.reset(7, 5)
    s.reset(33, 17, depth=False)
    s.draw(LINESTRIP, 0, 4)  # Reset unbound the stream
    s.stream(0)
    s.line_format()
    s.viewport(1, 1, 30, 15)
    s.draw(LINESTRIP, 0, 4)
    s.lose(0)
    s.reset(64, 64)
    s.read_back()
    return s


def large_buffer():
    s = Seed().device(700, 500, large=True)
    s.line_format()
    s.buffer(3, square(0x00FF00) + WILD)
    s.stream(3)
    s.clear(1, 0x0000FF, 0.0)
    s.draw(LINELIST, 0, 6)
    s.read_back()
    return s


SEEDS = [lines_in_view, one_pixel, perspective_scene, invalid_calls, reset_and_loss, large_buffer]

if __name__ == "__main__":
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "seeds")
    os.makedirs(folder, exist_ok=True)
    for make in SEEDS:
        with open(os.path.join(folder, make.__name__), "wb") as seed:
            seed.write(make().data())
