#include "tests/support/line_reference.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

__extension__ typedef __int128 Wide;
using i64 = std::int64_t;

constexpr i64 STEPS = 256; // 1/256 pixel
constexpr i64 HALF_PIXEL = STEPS / 2;
constexpr double LIMIT = 17592186044416.0; // 2^44 pixels

bool snapped(double v, i64* out) {
    if (!(std::fabs(v) <= LIMIT)) {
        return false;
    }
    *out = std::llround(v * STEPS);
    return true;
}

// A bound on the line's parameter t: t < num / den (or <=), den > 0.
struct Bound {
    Wide num;
    Wide den;
    bool closed;
};

// Sign of a/b - c/d for positive b and d.
int compare(Wide a, Wide b, Wide c, Wide d) {
    Wide left = a * d, right = c * b;
    return left < right ? -1 : left > right ? 1 : 0;
}

struct Segment {
    i64 x0, y0, x1, y1; // 1/256 pixel
    bool xMajor;
};

// One of the diamond's four sides: sx * u + sy * v < 1/2 (u, v from the centre), or <= for
// a side that belongs to it.
struct Side {
    int sx, sy;
};

const Side SIDES[4] = {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}};

bool belongs(const Segment& s, Side side) {
    return s.xMajor ? side.sy > 0 : side.sx > 0;
}

bool within(Wide value, bool closed) {
    return closed ? value <= HALF_PIXEL : value < HALF_PIXEL;
}

bool pointInDiamond(const Segment& s, i64 px, i64 py, i64 cx, i64 cy) {
    for (Side side : SIDES) {
        Wide value = Wide(side.sx) * (px - cx) + Wide(side.sy) * (py - cy);
        if (!within(value, belongs(s, side))) {
            return false;
        }
    }
    return true;
}

// Whether some point p(t) = p0 + t (p1 - p0), 0 <= t <= 1, lies in the diamond centred at
// (cx, cy). Each side limits t from one side, and the limits must leave room.
bool segmentMeetsDiamond(const Segment& s, i64 cx, i64 cy) {
    Bound low = {0, 1, true}, high = {1, 1, true};
    for (Side side : SIDES) {
        bool closed = belongs(s, side);
        Wide a = Wide(side.sx) * (s.x0 - cx) + Wide(side.sy) * (s.y0 - cy);
        Wide b = Wide(side.sx) * (s.x1 - s.x0) + Wide(side.sy) * (s.y1 - s.y0);
        Wide room = HALF_PIXEL - a; // need t * b < room
        if (b == 0) {
            if (!within(a, closed)) {
                return false;
            }
        } else if (b > 0) {
            int order = compare(room, b, high.num, high.den);
            if (order < 0 || (order == 0 && !closed)) {
                high = {room, b, closed};
            }
        } else {
            int order = compare(-room, -b, low.num, low.den);
            if (order > 0 || (order == 0 && !closed)) {
                low = {-room, -b, closed};
            }
        }
    }
    int order = compare(low.num, low.den, high.num, high.den);
    return order < 0 || (order == 0 && low.closed && high.closed);
}

bool lights(const Segment& s, int i, int j) {
    i64 cx = i64(i) * STEPS, cy = i64(j) * STEPS;
    return segmentMeetsDiamond(s, cx, cy) && !pointInDiamond(s, s.x1, s.y1, cx, cy);
}

// Pixels near enough the line to be worth the exact test: centres within 1.5 pixels.
bool nearLine(const Segment& s, int i, int j) {
    double dx = double(s.x1 - s.x0), dy = double(s.y1 - s.y0);
    double cx = double(i) * STEPS - double(s.x0), cy = double(j) * STEPS - double(s.y0);
    double length = std::sqrt(dx * dx + dy * dy);
    return length == 0 || std::fabs(dx * cy - dy * cx) <= 1.5 * STEPS * length;
}

int clampToInt(double v) {
    return static_cast<int>(std::max(-2147483647.0, std::min(2147483647.0, v)));
}

} // namespace

std::vector<Pixel> referenceLinePixels(double x0, double y0, double x1, double y1,
                                       PixelBounds clip) {
    Segment s;
    std::vector<Pixel> pixels;
    if (!snapped(x0, &s.x0) || !snapped(y0, &s.y0) || !snapped(x1, &s.x1) || !snapped(y1, &s.y1)) {
        return pixels;
    }
    s.xMajor = std::llabs(s.x1 - s.x0) >= std::llabs(s.y1 - s.y0);
    // Every lit diamond holds a point of the segment, so its centre is within a pixel of
    // the segment's bounding box.
    auto pixelOf = [](i64 v) { return std::floor(double(v) / STEPS); };
    int left = std::max(clip.left, clampToInt(pixelOf(std::min(s.x0, s.x1)) - 1));
    int right = std::min(clip.right, clampToInt(pixelOf(std::max(s.x0, s.x1)) + 2));
    int top = std::max(clip.top, clampToInt(pixelOf(std::min(s.y0, s.y1)) - 1));
    int bottom = std::min(clip.bottom, clampToInt(pixelOf(std::max(s.y0, s.y1)) + 2));
    for (int j = top; j < bottom; ++j) {
        for (int i = left; i < right; ++i) {
            if (nearLine(s, i, j) && lights(s, i, j)) {
                pixels.push_back({i, j});
            }
        }
    }
    return pixels;
}

bool referenceDepthPasses(int compare, int incoming, int stored) {
    switch (compare) {
    case 1: // D3DCMP_NEVER
        return false;
    case 2: // D3DCMP_LESS
        return incoming < stored;
    case 3: // D3DCMP_EQUAL
        return incoming == stored;
    case 4: // D3DCMP_LESSEQUAL
        return incoming <= stored;
    case 5: // D3DCMP_GREATER
        return incoming > stored;
    case 6: // D3DCMP_NOTEQUAL
        return incoming != stored;
    case 7: // D3DCMP_GREATEREQUAL
        return incoming >= stored;
    default: // D3DCMP_ALWAYS
        return true;
    }
}
