#include "d3d9/rasterizer.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

// Which pixels a line lights. The line is x-major when |dx| >= |dy|, else y-major, and the
// rule for y-major lines is the x-major one with x and y exchanged:
// - Endpoints are snapped to the nearest 1/256 pixel (halves away from zero); everything
//   after that is exact integer arithmetic.
// - The line lights one pixel in each pixel column i whose centre line x = i it reaches,
//   counting its first endpoint and not its last: x0 <= i < x1 when it runs to the right,
//   x1 < i <= x0 when it runs to the left. So the last pixel is not drawn, and a line
//   strip lights each shared vertex once.
// - In column i it lights the row j whose span [j - 1/2, j + 1/2) holds the line's y at
//   x = i: j = floor(y + 1/2), so a line passing exactly halfway between two pixel centres
//   lights the lower one (larger j).
// - A line of zero length lights nothing.
// Depth is interpolated linearly in screen space, as 16.16 fixed point, toward the first
// endpoint, stepping from the line's first column whether or not that one is drawn, so that
// scissors change which pixels are drawn and never their depth. The colour is the same along
// the whole line.

namespace {

using i64 = std::int64_t;

constexpr i64 ONE = 256; // subpixel steps per pixel
constexpr i64 HALF = ONE / 2;
constexpr double COORDINATE_LIMIT = 1 << 20; // pixels, keeps all products inside 64 bits
constexpr int BOUNDS_LIMIT = 1 << 20;

i64 floorDiv(i64 a, i64 b) { // b > 0
    i64 q = a / b;
    return a % b < 0 ? q - 1 : q;
}

i64 ceilDiv(i64 a, i64 b) {
    return -floorDiv(-a, b);
}

bool snap(double v, i64* fixed) {
    if (!(std::fabs(v) <= COORDINATE_LIMIT)) { // NaN fails too
        return false;
    }
    *fixed = std::llround(v * ONE);
    return true;
}

// z in [0, 1] as depth units in 16.16 fixed point, with the rounding half already added.
i64 depthFixed(double z) {
    double clamped = std::min(1.0, std::max(0.0, z));
    return std::llround(clamped * 65535.0 * 65536.0) + 32768;
}

PixelBounds intersect(PixelBounds a, PixelBounds b) {
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
}

bool isEmpty(PixelBounds b) {
    return b.left >= b.right || b.top >= b.bottom;
}

PixelBounds boundsOf(int width, int height) {
    return {0, 0, std::min(width, BOUNDS_LIMIT), std::min(height, BOUNDS_LIMIT)};
}

// The steps of a line along its major axis that fall inside the bounds.
struct Walk {
    i64 majorFirst; // major pixel coordinate of the first step drawn
    int majorDirection;
    i64 minorFirst; // minor pixel coordinate of the first step drawn
    int minorDirection;
    i64 count;     // steps drawn
    i64 remainder; // error term of the first step, in [0, denominator)
    i64 increment; // added to the error term each step; a carry moves one minor pixel
    i64 denominator;
    i64 skipped; // steps before the first one drawn
    i64 start;   // subpixel distance along the major axis of the line's first step
    i64 length;  // subpixel length along the major axis
};

// a: major coordinates, b: minor ones (subpixels); lo/hi: inclusive pixel bounds.
bool planWalk(i64 a0, i64 a1, i64 b0, i64 b1, i64 aLo, i64 aHi, i64 bLo, i64 bHi, Walk* walk) {
    int direction = a1 > a0 ? 1 : -1;
    i64 length = (a1 - a0) * direction;
    i64 first = direction > 0 ? ceilDiv(a0, ONE) : floorDiv(a0, ONE);
    i64 past = direction > 0 ? ceilDiv(a1, ONE) : floorDiv(a1, ONE);
    i64 kLo = 0, kHi = (past - first) * direction - 1;
    if (direction > 0) {
        kLo = std::max(kLo, aLo - first);
        kHi = std::min(kHi, aHi - first);
    } else {
        kLo = std::max(kLo, first - aHi);
        kHi = std::min(kHi, first - aLo);
    }
    // Minor pixel of step k: floor((n0 + k * inc) / den).
    i64 u0 = (first * ONE - a0) * direction;
    i64 den = ONE * length;
    i64 inc = ONE * (b1 - b0);
    i64 n0 = b0 * length + u0 * (b1 - b0) + HALF * length;
    i64 low = bLo * den - n0;            // k * inc >= low
    i64 high = (bHi + 1) * den - 1 - n0; // k * inc <= high
    // Minor pixels run from one endpoint's to the other's; solve for the bounds only when
    // one of those is outside them.
    auto minorPixel = [](i64 b) { return floorDiv(b + HALF, ONE); };
    bool minorInside = std::min(minorPixel(b0), minorPixel(b1)) >= bLo &&
                       std::max(minorPixel(b0), minorPixel(b1)) <= bHi;
    if (minorInside) {
        // nothing to cut
    } else if (inc > 0) {
        kLo = std::max(kLo, ceilDiv(low, inc));
        kHi = std::min(kHi, floorDiv(high, inc));
    } else if (inc < 0) {
        kLo = std::max(kLo, ceilDiv(-high, -inc));
        kHi = std::min(kHi, floorDiv(-low, -inc));
    } else if (low > 0 || high < 0) {
        return false;
    }
    if (kLo > kHi) {
        return false;
    }
    i64 n = n0 + kLo * inc;
    i64 minor = floorDiv(n, den);
    i64 remainder = n - minor * den;
    walk->majorFirst = first + kLo * direction;
    walk->majorDirection = direction;
    walk->minorFirst = minor;
    walk->minorDirection = inc >= 0 ? 1 : -1;
    walk->count = kHi - kLo + 1;
    // Walking down, count the error from the other end so that a carry is still >= den.
    walk->remainder = inc >= 0 ? remainder : den - 1 - remainder;
    walk->increment = inc >= 0 ? inc : -inc;
    walk->denominator = den;
    walk->skipped = kLo;
    walk->start = u0;
    walk->length = length;
    return true;
}

template <DepthCompare C> bool passes(std::uint32_t incoming, std::uint32_t stored) {
    switch (C) {
    case DepthCompare::never:
        return false;
    case DepthCompare::less:
        return incoming < stored;
    case DepthCompare::equal:
        return incoming == stored;
    case DepthCompare::lessEqual:
        return incoming <= stored;
    case DepthCompare::greater:
        return incoming > stored;
    case DepthCompare::notEqual:
        return incoming != stored;
    case DepthCompare::greaterEqual:
        return incoming >= stored;
    default:
        return true;
    }
}

// Where a walk writes: one element index serves both buffers, whose rows are as many
// elements apart.
struct Stepping {
    std::uint32_t* pixels;
    std::uint16_t* depths;
    std::ptrdiff_t index; // of the first step
    std::ptrdiff_t major; // added every step
    std::ptrdiff_t minor; // added on a carry
};

template <DepthCompare C, bool UseDepth, bool WriteDepth>
void walkLine(const Stepping& s, const Walk& w, i64 z, i64 dz, std::uint32_t colour) {
    std::uint32_t* const pixels = s.pixels;
    std::uint16_t* const depths = s.depths;
    const std::ptrdiff_t straight = s.major, diagonal = s.major + s.minor;
    const i64 inc = w.increment, incLessDen = w.increment - w.denominator;
    std::ptrdiff_t index = s.index;
    i64 r = w.remainder;
    for (i64 k = w.count; k > 0; --k) {
        if (UseDepth) {
            std::uint32_t value = static_cast<std::uint32_t>(z >> 16);
            if (passes<C>(value, depths[index])) {
                if (WriteDepth) {
                    depths[index] = static_cast<std::uint16_t>(value);
                }
                pixels[index] = colour;
            }
            z += dz;
        } else {
            pixels[index] = colour;
        }
        // Both next error terms come from r at once and a select picks one, so the loop
        // waits two operations per pixel on r, and never on a branch that slopes make
        // unpredictable.
        const i64 stay = r + inc, carried = r + incLessDen;
        const bool carry = carried >= 0;
        r = carry ? carried : stay;
        index += carry ? diagonal : straight;
    }
}

template <DepthCompare C>
void walkWithDepth(const Stepping& s, const Walk& w, i64 z, i64 dz, bool write,
                   std::uint32_t colour) {
    if (write) {
        walkLine<C, true, true>(s, w, z, dz, colour);
    } else {
        walkLine<C, true, false>(s, w, z, dz, colour);
    }
}

void walkWithDepth(DepthCompare compare, const Stepping& s, const Walk& w, i64 z, i64 dz,
                   bool write, std::uint32_t colour) {
    switch (compare) {
    case DepthCompare::never:
        return;
    case DepthCompare::less:
        return walkWithDepth<DepthCompare::less>(s, w, z, dz, write, colour);
    case DepthCompare::equal:
        return walkWithDepth<DepthCompare::equal>(s, w, z, dz, write, colour);
    case DepthCompare::lessEqual:
        return walkWithDepth<DepthCompare::lessEqual>(s, w, z, dz, write, colour);
    case DepthCompare::greater:
        return walkWithDepth<DepthCompare::greater>(s, w, z, dz, write, colour);
    case DepthCompare::notEqual:
        return walkWithDepth<DepthCompare::notEqual>(s, w, z, dz, write, colour);
    case DepthCompare::greaterEqual:
        return walkWithDepth<DepthCompare::greaterEqual>(s, w, z, dz, write, colour);
    default:
        return walkWithDepth<DepthCompare::always>(s, w, z, dz, write, colour);
    }
}

bool usesDepth(const LineTarget& target) {
    return target.depthMode.test && target.depth.values != nullptr;
}

bool rowsMatch(const LineTarget& target) {
    return target.colour.pitchBytes % 4 == 0 &&
           (!usesDepth(target) || target.depth.pitchBytes * 2 == target.colour.pitchBytes);
}

PixelBounds drawableBounds(const LineTarget& target) {
    PixelBounds bounds =
        intersect(target.scissor, boundsOf(target.colour.width, target.colour.height));
    if (usesDepth(target)) {
        bounds = intersect(bounds, boundsOf(target.depth.width, target.depth.height));
    }
    return bounds;
}

} // namespace

std::uint16_t depthValue(double z) {
    if (std::isnan(z)) {
        return 0xFFFF;
    }
    return static_cast<std::uint16_t>(depthFixed(z) >> 16);
}

void fillPixels(const PixelRect& target, PixelBounds area, std::uint32_t colour) {
    area = intersect(area, boundsOf(target.width, target.height));
    if (target.pixels == nullptr || isEmpty(area)) {
        return;
    }
    auto* base = reinterpret_cast<unsigned char*>(target.pixels);
    std::size_t width = static_cast<std::size_t>(area.right - area.left);
    if (area.left == 0 && area.right == target.width && target.pitchBytes == target.width * 4) {
        std::fill_n(target.pixels + static_cast<std::ptrdiff_t>(area.top) * target.width,
                    width * static_cast<std::size_t>(area.bottom - area.top), colour);
        return;
    }
    for (int y = area.top; y < area.bottom; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(base + static_cast<std::ptrdiff_t>(y) *
                                                                target.pitchBytes);
        std::fill_n(row + area.left, width, colour);
    }
}

void fillDepth(const DepthRect& target, PixelBounds area, std::uint16_t value) {
    area = intersect(area, boundsOf(target.width, target.height));
    if (target.values == nullptr || isEmpty(area)) {
        return;
    }
    auto* base = reinterpret_cast<unsigned char*>(target.values);
    std::size_t width = static_cast<std::size_t>(area.right - area.left);
    bool bytesAlike = (value & 0xFF) == (value >> 8); // 0.0 and 1.0 are
    for (int y = area.top; y < area.bottom; ++y) {
        auto* row = reinterpret_cast<std::uint16_t*>(base + static_cast<std::ptrdiff_t>(y) *
                                                                target.pitchBytes);
        if (bytesAlike) {
            std::memset(row + area.left, value & 0xFF, width * 2);
        } else {
            std::fill_n(row + area.left, width, value);
        }
    }
}

bool prepareLine(ScreenPoint from, ScreenPoint to, std::uint32_t colour, PreparedLine* line) {
    i64 x0, y0, x1, y1;
    if (!snap(from.x, &x0) || !snap(from.y, &y0) || !snap(to.x, &x1) || !snap(to.y, &y1) ||
        std::isnan(from.z) || std::isnan(to.z) || (x0 == x1 && y0 == y1)) {
        return false;
    }
    *line = {x0,
             y0,
             x1,
             y1,
             depthFixed(from.z),
             depthFixed(to.z),
             0xFF000000u | (colour & 0x00FFFFFFu),
             static_cast<int>(floorDiv(std::min(y0, y1), ONE)),
             static_cast<int>(floorDiv(std::max(y0, y1), ONE) + 2)};
    return true;
}

void drawPreparedLine(const LineTarget& target, const PreparedLine& line) {
    if (target.colour.pixels == nullptr || !rowsMatch(target)) {
        return;
    }
    PixelBounds bounds = drawableBounds(target);
    if (isEmpty(bounds)) {
        return;
    }
    const i64 x0 = line.x0, y0 = line.y0, x1 = line.x1, y1 = line.y1;
    bool xMajor = std::llabs(x1 - x0) >= std::llabs(y1 - y0);
    Walk walk;
    bool any = xMajor ? planWalk(x0, x1, y0, y1, bounds.left, bounds.right - 1, bounds.top,
                                 bounds.bottom - 1, &walk)
                      : planWalk(y0, y1, x0, x1, bounds.top, bounds.bottom - 1, bounds.left,
                                 bounds.right - 1, &walk);
    if (!any) {
        return;
    }
    std::ptrdiff_t row = target.colour.pitchBytes / 4;
    i64 x = xMajor ? walk.majorFirst : walk.minorFirst;
    i64 y = xMajor ? walk.minorFirst : walk.majorFirst;
    Stepping s;
    s.pixels = target.colour.pixels;
    s.depths = target.depth.values;
    s.index = static_cast<std::ptrdiff_t>(y * row + x);
    s.major = (xMajor ? 1 : row) * walk.majorDirection;
    s.minor = (xMajor ? row : 1) * walk.minorDirection;
    if (!usesDepth(target)) {
        walkLine<DepthCompare::always, false, false>(s, walk, 0, 0, line.colour);
        return;
    }
    // Truncating toward the first endpoint keeps every step between the two depths.
    i64 dz = (line.z1 - line.z0) * ONE / walk.length;
    i64 zFirst = line.z0 + walk.start * (line.z1 - line.z0) / walk.length + walk.skipped * dz;
    walkWithDepth(target.depthMode.compare, s, walk, zFirst, dz, target.depthMode.write,
                  line.colour);
}

void drawLine(const LineTarget& target, ScreenPoint from, ScreenPoint to, std::uint32_t colour) {
    PreparedLine line;
    if (prepareLine(from, to, colour, &line)) {
        drawPreparedLine(target, line);
    }
}
