#include "d3d9/rasterizer.h"

#include "d3d9/line_shading.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

// Which pixels a line lights (Direct3D 9 follows GDI: the diamond-exit rule):
// - Endpoints are snapped to the nearest 1/256 pixel (halves away from zero); everything
//   after that is exact integer arithmetic. Pixel centres are at integer coordinates.
// - Pixel (i, j) owns the diamond |x - i| + |y - j| < 1/2; a line lights it when it leaves
//   that diamond. So the first pixel is in, the last is out, and a line strip lights each
//   shared vertex once.
// - The line is x-major when |dx| >= |dy| (so 45 degrees is x-major), else y-major, and the
//   y-major rule is the x-major one with x and y exchanged.
// - Ties: for an x-major line the diamond's lower edges and bottom corner belong to it, the
//   rest of its boundary not. It is as if the line were moved up by a hair. A line exactly
//   halfway between two rows lights the upper one; one halfway between two columns
//   (y-major) the left one.
// - So an x-major line lights one pixel in each column i whose diamond it leaves, in the
//   row j = ceil(y(i) - 1/2). Those are the columns it crosses from its start to its end.
//   The start's own column counts when the start lies in its diamond (see litColumns).
//   The end's last column does not when the end lies in its diamond.
// Depth is interpolated linearly in screen space at each column, as 16.16 fixed point,
// toward the first endpoint. Shaded colours are perspective-correct at each column.
// A first pixel whose column lies before the start is extrapolated there (depth kept in
// range).
// Scissors change which pixels are drawn, never their depth or colour.
//
// The file reads in that order: exact arithmetic, the tie, the lit columns, the planning of
// a walk inside the bounds, and the walk itself, one pixel a step.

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

// floor(a / b) for b > 0 from a guess q a few units off, by exact integer products.
// The remainder a - floor(a / b) * b goes to `remainder`.
i64 quotientFloorNear(i64 a, i64 b, i64 q, i64* remainder) {
    i64 r = a - q * b;
    while (r < 0) {
        --q;
        r += b;
    }
    while (r >= b) {
        ++q;
        r -= b;
    }
    *remainder = r;
    return q;
}

// floor(a / b) for b > 0 and |a| < 2^62 without a 64-bit division, which costs tens of
// cycles. A double quotient is off by at most a few units.
i64 quotientFloor(i64 a, i64 b) {
    i64 r;
    return quotientFloorNear(a, b,
                             static_cast<i64>(static_cast<double>(a) / static_cast<double>(b)), &r);
}

i64 quotientCeil(i64 a, i64 b) {
    return -quotientFloor(-a, b);
}

// a / b rounded toward zero, as C++ divides; b > 0.
i64 quotientTruncated(i64 a, i64 b) {
    return a >= 0 ? quotientFloor(a, b) : -quotientFloor(-a, b);
}

// std::llround (halves away from zero) for |v| < 2^52, without its call: the conversion
// truncates, and the fraction it leaves is exact.
i64 roundHalfAway(double v) {
    const i64 truncated = static_cast<i64>(v);
    const double fraction = v - static_cast<double>(truncated);
    return truncated + i64(fraction >= 0.5) - i64(fraction <= -0.5);
}

bool snap(double v, i64* fixed) {
    if (!(std::fabs(v) <= COORDINATE_LIMIT)) { // NaN fails too
        return false;
    }
    *fixed = roundHalfAway(v * ONE);
    return true;
}

// z in [0, 1] as depth units in 16.16 fixed point, with the rounding half already added.
i64 depthFixed(double z) {
    double clamped = std::min(1.0, std::max(0.0, z));
    return roundHalfAway(clamped * 65535.0 * 65536.0) + 32768;
}

constexpr i64 DEPTH_FIXED_MIN = 32768, DEPTH_FIXED_MAX = 65535LL * 65536 + 32768; // z 0 and 1

PixelBounds bufferBounds(int width, int height) {
    return {0, 0, std::min(width, BOUNDS_LIMIT), std::min(height, BOUNDS_LIMIT)};
}

// The tie, decided here alone: the minor pixel of a minor coordinate b is ceil(b - 1/2), so
// an exact half goes to the upper (or left) pixel. This is the numerator n whose
// floor(n / (ONE * scale)) is that pixel, for b = scaled / scale subpixels. Both minorPixel
// and firstStepNumerator take the tie from it, and inDiamond's edges agree with it.
i64 tieNumerator(i64 scaled, i64 scale) {
    return scaled + HALF * scale - 1;
}

// The minor pixel of an endpoint, b in subpixels.
i64 minorPixel(i64 b) {
    return floorDiv(tieNumerator(b, 1), ONE);
}

// Whether a point u, v subpixels from a pixel centre (u along the major axis, v along the
// minor) lies in that pixel's diamond, whose minor-positive edges belong to it.
bool inDiamond(i64 u, i64 v) {
    const i64 distance = std::llabs(u) + std::llabs(v);
    return distance < HALF || (distance == HALF && v > 0);
}

// The major pixels the line lights: first, first + direction, ... up to past, exclusive.
// a: major coordinates, b: minor ones, in subpixels; a0 != a1.
void litColumns(i64 a0, i64 a1, i64 b0, i64 b1, i64* first, i64* past) {
    const int direction = a1 > a0 ? 1 : -1;
    const i64 start = a0 * direction, end = a1 * direction; // walking toward +
    // The line leaves each diamond at most half a pixel past its centre column.
    // So the columns from the start to the end are lit, and the start's own column when
    // the start is in its diamond. The end's last one is not when the end is in its.
    i64 from = floorDiv(start, ONE), last = ceilDiv(end, ONE) - 1;
    if (from * ONE < start && !inDiamond(start - from * ONE, b0 - minorPixel(b0) * ONE)) {
        ++from;
    }
    if (last >= from && inDiamond(end - last * ONE, b1 - minorPixel(b1) * ONE)) {
        --last;
    }
    *first = from * direction;
    *past = (std::max(last, from - 1) + 1) * direction;
}

// Step k's minor pixel is floor((n0 + k * inc) / den), den = ONE * length, inc = ONE * db.
// This is n0 for a first step u0 subpixels along the major axis from the start.
// It is the line's b there, times length, through the tie.
i64 firstStepNumerator(i64 b0, i64 b1, i64 length, i64 u0) {
    return tieNumerator(b0 * length + u0 * (b1 - b0), length);
}

// The error term of a walk's first step, from its numerator n = minor * den + r.
// Walking down it counts from the other end, so that a carry is still >= den.
i64 walkRemainder(i64 r, i64 inc, i64 den) {
    return inc >= 0 ? r : den - 1 - r;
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

// A line's major and minor coordinates (subpixels) and the major pixels it lights.
struct Axes {
    i64 a0, a1, b0, b1;
    i64 first, past;
    int direction() const { return a1 > a0 ? 1 : -1; }
    i64 length() const { return (a1 - a0) * direction(); }
    // Subpixels along the major axis from the start to the first lit column; < 0 before it.
    i64 firstOffset() const { return (first * ONE - a0) * direction(); }
};

Axes axesOf(const PreparedLine& line, bool xMajor) {
    return xMajor ? Axes{line.x0, line.x1, line.y0, line.y1, line.first, line.past}
                  : Axes{line.y0, line.y1, line.x0, line.x1, line.first, line.past};
}

// The steps k in [0, count) whose minor pixel lies in [bLo, bHi]; false when none does.
bool minorWindow(const Axes& l, i64 bLo, i64 bHi, i64* kLo, i64* kHi) {
    // Minor pixels run from one endpoint's to the other's; a first column before the start
    // is in the start's own pixel. Only when one end's lies outside is there a cut to solve.
    const i64 p0 = minorPixel(l.b0), p1 = minorPixel(l.b1);
    if (std::min(p0, p1) >= bLo && std::max(p0, p1) <= bHi) {
        return *kLo <= *kHi;
    }
    const i64 den = ONE * l.length(), inc = ONE * (l.b1 - l.b0);
    const i64 n0 = firstStepNumerator(l.b0, l.b1, l.length(), l.firstOffset());
    const i64 low = bLo * den - n0;            // k * inc >= low
    const i64 high = (bHi + 1) * den - 1 - n0; // k * inc <= high
    if (inc > 0) {
        *kLo = std::max(*kLo, quotientCeil(low, inc));
        *kHi = std::min(*kHi, quotientFloor(high, inc));
    } else if (inc < 0) {
        *kLo = std::max(*kLo, quotientCeil(-high, -inc));
        *kHi = std::min(*kHi, quotientFloor(-low, -inc));
    } else if (low > 0 || high < 0) {
        return false;
    }
    return *kLo <= *kHi;
}

// The walk over steps [kLo, kHi] of the line's lit major pixels.
Walk walkOver(const Axes& l, i64 kLo, i64 kHi) {
    const i64 den = ONE * l.length(), inc = ONE * (l.b1 - l.b0);
    const i64 n = firstStepNumerator(l.b0, l.b1, l.length(), l.firstOffset()) + kLo * inc;
    i64 remainder;
    // Within a pixel of the start the minor pixel is within a step or two of the start's.
    const i64 guess = kLo == 0 ? minorPixel(l.b0) : quotientFloor(n, den);
    Walk walk;
    walk.minorFirst = quotientFloorNear(n, den, guess, &remainder);
    walk.majorFirst = l.first + kLo * l.direction();
    walk.majorDirection = l.direction();
    walk.minorDirection = inc >= 0 ? 1 : -1;
    walk.count = kHi - kLo + 1;
    walk.remainder = walkRemainder(remainder, inc, den);
    walk.increment = inc >= 0 ? inc : -inc;
    walk.denominator = den;
    walk.skipped = kLo;
    walk.start = l.firstOffset(); // < 0 for a first column before the start
    walk.length = l.length();
    return walk;
}

// Plans the walk over the line's steps inside the pixel bounds (inclusive, major first).
bool planWalk(const Axes& l, i64 aLo, i64 aHi, i64 bLo, i64 bHi, Walk* walk) {
    const int direction = l.direction();
    i64 kLo = 0, kHi = (l.past - l.first) * direction - 1;
    if (direction > 0) {
        kLo = std::max(kLo, aLo - l.first);
        kHi = std::min(kHi, aHi - l.first);
    } else {
        kLo = std::max(kLo, l.first - aHi);
        kHi = std::min(kHi, l.first - aLo);
    }
    if (!minorWindow(l, bLo, bHi, &kLo, &kHi)) {
        return false;
    }
    *walk = walkOver(l, kLo, kHi);
    return true;
}

// The pixels a line lights: its major pixels [first, past) and the minor pixels between
// its endpoints'.
PixelBounds litBounds(const Axes& l, bool xMajor) {
    const i64 last = l.past - l.direction();
    const int majorLo = static_cast<int>(std::min(l.first, last)),
              majorHi = static_cast<int>(std::max(l.first, last)) + 1;
    const int minorLo = static_cast<int>(std::min(minorPixel(l.b0), minorPixel(l.b1))),
              minorHi = static_cast<int>(std::max(minorPixel(l.b0), minorPixel(l.b1))) + 1;
    return xMajor ? PixelBounds{majorLo, minorLo, majorHi, minorHi}
                  : PixelBounds{minorLo, majorLo, minorHi, majorHi};
}

// The line's steps inside the bounds; false when there are none.
bool walkWithin(const PreparedLine& line, PixelBounds bounds, bool xMajor, Walk* walk) {
    const Axes l = axesOf(line, xMajor);
    return xMajor ? planWalk(l, bounds.left, bounds.right - 1, bounds.top, bounds.bottom - 1, walk)
                  : planWalk(l, bounds.top, bounds.bottom - 1, bounds.left, bounds.right - 1, walk);
}

// Truncating toward the first endpoint keeps every step between the two depths; a first
// column before the start is extrapolated to (and kept inside the depth range when drawn).
void planDepth(const Axes& l, PreparedLine* line) {
    line->dz = quotientTruncated((line->z1 - line->z0) * ONE, l.length());
    line->zFirst =
        line->z0 + quotientTruncated(l.firstOffset() * (line->z1 - line->z0), l.length());
}

// Whether a depth of `incoming` passes against the one stored: the D3DCMPFUNC table.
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
    std::uint16_t* depths; // read only under a compare other than always
    std::ptrdiff_t index;  // of the first step
    std::ptrdiff_t major;  // added every step
    std::ptrdiff_t minor;  // added on a carry
    bool writeDepth;
};

// The colour of each step: one for the whole line, or its shade at the step's column.
std::uint32_t colourAt(std::uint32_t colour, i64) {
    return colour;
}

struct ShadedPaint {
    const LineShade* shade;
    i64 first;  // subpixels along the major axis from the start to the first step drawn
    i64 length; // subpixels along the major axis
};

std::uint32_t colourAt(const ShadedPaint& paint, i64 step) {
    return shadeAt(*paint.shade, static_cast<double>(paint.first + step * ONE),
                   static_cast<double>(paint.length));
}

// One step's pixel, drawn when its depth passes the compare against the stored one.
template <DepthCompare C, typename Paint>
void drawStep(const Stepping& s, std::ptrdiff_t at, i64 z, const Paint& paint, i64 k) {
    const auto depth = static_cast<std::uint16_t>(z >> 16);
    if (C == DepthCompare::always || passes<C>(depth, s.depths[at])) {
        if (s.writeDepth) {
            s.depths[at] = depth;
        }
        s.pixels[at] = colourAt(paint, k);
    }
}

// The walk: one pixel a step along the major axis, one minor pixel more on each carry.
// The compare is a template so that it is chosen once a line, not once a pixel.
template <DepthCompare C, typename Paint>
void walkSteps(const Stepping& shared, const Walk& w, i64 z, i64 dz, const Paint& sharedPaint) {
    // Copies: stores through the buffers may alias the originals.
    const Stepping s = shared;
    const Paint paint = sharedPaint;
    const std::ptrdiff_t straight = s.major, diagonal = s.major + s.minor;
    const i64 inc = w.increment, incLessDen = w.increment - w.denominator;
    std::ptrdiff_t at = s.index;
    i64 r = w.remainder;
    auto step = [&] {
        // Both next error terms come from r at once: the loop waits two operations on r.
        const i64 stay = r + inc, carried = r + incLessDen;
        const bool carry = carried >= 0;
        r = carry ? carried : stay;
        at += carry ? diagonal : straight;
        z += dz;
    };
    // Only the first step can lie before the start, extrapolated out of the depth range.
    drawStep<C>(s, at, std::min(std::max(z, DEPTH_FIXED_MIN), DEPTH_FIXED_MAX), paint, 0);
    step();
    for (i64 k = 1, count = w.count; k < count; ++k, step()) {
        drawStep<C>(s, at, z, paint, k);
    }
}

template <typename Paint>
void walkComparing(DepthCompare compare, const Stepping& s, const Walk& w, i64 z, i64 dz,
                   const Paint& paint) {
    switch (compare) {
    case DepthCompare::never:
        return;
    case DepthCompare::less:
        return walkSteps<DepthCompare::less>(s, w, z, dz, paint);
    case DepthCompare::equal:
        return walkSteps<DepthCompare::equal>(s, w, z, dz, paint);
    case DepthCompare::lessEqual:
        return walkSteps<DepthCompare::lessEqual>(s, w, z, dz, paint);
    case DepthCompare::greater:
        return walkSteps<DepthCompare::greater>(s, w, z, dz, paint);
    case DepthCompare::notEqual:
        return walkSteps<DepthCompare::notEqual>(s, w, z, dz, paint);
    case DepthCompare::greaterEqual:
        return walkSteps<DepthCompare::greaterEqual>(s, w, z, dz, paint);
    default:
        return walkSteps<DepthCompare::always>(s, w, z, dz, paint);
    }
}

bool usesDepth(const LineTarget& target) {
    return target.depthMode.test && target.depth.pixels != nullptr;
}

bool rowsMatch(const LineTarget& target) {
    return target.colour.pitchBytes % 4 == 0 &&
           (!usesDepth(target) || target.depth.pitchBytes * 2 == target.colour.pitchBytes);
}

PixelBounds drawableBounds(const LineTarget& target) {
    PixelBounds bounds =
        intersect(target.scissor, bufferBounds(target.colour.width, target.colour.height));
    if (usesDepth(target)) {
        bounds = intersect(bounds, bufferBounds(target.depth.width, target.depth.height));
    }
    return bounds;
}

template <typename Paint>
void drawWalk(const LineTarget& target, const PreparedLine& line, const Walk& walk, bool xMajor,
              const Paint& paint) {
    const std::ptrdiff_t row = target.colour.pitchBytes / 4;
    const i64 x = xMajor ? walk.majorFirst : walk.minorFirst;
    const i64 y = xMajor ? walk.minorFirst : walk.majorFirst;
    const bool depth = usesDepth(target);
    const Stepping s = {target.colour.pixels,
                        target.depth.pixels,
                        static_cast<std::ptrdiff_t>(y * row + x),
                        (xMajor ? 1 : row) * walk.majorDirection,
                        (xMajor ? row : 1) * walk.minorDirection,
                        depth && target.depthMode.write};
    const i64 z = line.zFirst + walk.skipped * line.dz;
    walkComparing(depth ? target.depthMode.compare : DepthCompare::always, s, walk, z, line.dz,
                  paint);
}

} // namespace

std::uint16_t depthValue(double z) {
    if (std::isnan(z)) {
        return 0xFFFF;
    }
    return static_cast<std::uint16_t>(depthFixed(z) >> 16);
}

bool isXMajor(const PreparedLine& line) {
    return std::llabs(line.x1 - line.x0) >= std::llabs(line.y1 - line.y0);
}

bool prepareLine(const ScreenPoint& from, const ScreenPoint& to, std::uint32_t colour,
                 PreparedLine* line) {
    i64 x0, y0, x1, y1;
    if (!snap(from.x, &x0) || !snap(from.y, &y0) || !snap(to.x, &x1) || !snap(to.y, &y1) ||
        std::isnan(from.z) || std::isnan(to.z) || (x0 == x1 && y0 == y1)) {
        return false;
    }
    line->x0 = x0;
    line->y0 = y0;
    line->x1 = x1;
    line->y1 = y1;
    const bool xMajor = isXMajor(*line);
    Axes l = axesOf(*line, xMajor);
    litColumns(l.a0, l.a1, l.b0, l.b1, &l.first, &l.past);
    if (l.first == l.past) {
        return false;
    }
    line->z0 = depthFixed(from.z);
    line->z1 = depthFixed(to.z);
    line->colour = 0xFF000000u | (colour & 0x00FFFFFFu);
    line->top = static_cast<int>(floorDiv(std::min(y0, y1), ONE));
    line->bottom = static_cast<int>(floorDiv(std::max(y0, y1), ONE) + 2);
    line->first = static_cast<std::int32_t>(l.first); // within the coordinate limit
    line->past = static_cast<std::int32_t>(l.past);
    line->lit = litBounds(l, xMajor);
    planDepth(l, line);
    line->shaded = false;
    return true;
}

bool drawPreparedLine(const LineTarget& target, const PreparedLine& line) {
    if (target.colour.pixels == nullptr || !rowsMatch(target)) {
        return false;
    }
    if (usesDepth(target) && target.depthMode.compare == DepthCompare::never) {
        return false;
    }
    const PixelBounds bounds = drawableBounds(target);
    const bool xMajor = isXMajor(line);
    Walk walk;
    if (isEmpty(bounds) || !walkWithin(line, bounds, xMajor, &walk)) {
        return false;
    }
    if (line.shaded) {
        drawWalk(target, line, walk, xMajor,
                 ShadedPaint{&line.shade, walk.start + walk.skipped * ONE, walk.length});
    } else {
        drawWalk(target, line, walk, xMajor, line.colour);
    }
    return true;
}

void drawLine(const LineTarget& target, ScreenPoint from, ScreenPoint to, std::uint32_t colour) {
    PreparedLine line;
    if (prepareLine(from, to, colour, &line)) {
        drawPreparedLine(target, line);
    }
}
