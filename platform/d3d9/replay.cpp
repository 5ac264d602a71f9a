#include "d3d9/replay.h"

namespace {

struct Point {
    double x, y;
};

// Which sides of the box a point lies beyond, one bit each.
unsigned outside(Point p, double left, double top, double right, double bottom) {
    return unsigned(p.x < left) | unsigned(p.x > right) << 1 | unsigned(p.y < top) << 2 |
           unsigned(p.y > bottom) << 3;
}

// Whether `line` can light a pixel inside `area` (false only when it cannot). The segment
// meets the box unless both ends lie beyond one of its sides, or all corners lie on one side.
bool lineMayReach(const PreparedLine& line, PixelBounds area) {
    const Point a = {line.x0 / 256.0, line.y0 / 256.0}, b = {line.x1 / 256.0, line.y1 / 256.0};
    const double left = area.left - LINE_REACH_PIXELS, top = area.top - LINE_REACH_PIXELS;
    const double right = area.right + LINE_REACH_PIXELS, bottom = area.bottom + LINE_REACH_PIXELS;
    if ((outside(a, left, top, right, bottom) & outside(b, left, top, right, bottom)) != 0) {
        return false;
    }
    const double dx = b.x - a.x, dy = b.y - a.y;
    auto side = [&](double x, double y) { return dx * (y - a.y) - dy * (x - a.x); };
    const double c[4] = {side(left, top), side(right, top), side(left, bottom),
                         side(right, bottom)};
    const bool allAbove = c[0] > 0 && c[1] > 0 && c[2] > 0 && c[3] > 0;
    const bool allBelow = c[0] < 0 && c[1] < 0 && c[2] < 0 && c[3] < 0;
    return !allAbove && !allBelow;
}

void clearIn(const Op& op, const ReplayTarget& target, PixelBounds clip) {
    const PixelBounds area = intersect(op.area, clip);
    if (isEmpty(area)) {
        return;
    }
    if (op.flags & D3DCLEAR_TARGET) {
        target.blocks->clearColour(target.colour, area, op.pixel);
    }
    if (op.flags & D3DCLEAR_ZBUFFER) {
        target.blocks->clearDepth(target.depth, area, op.depth);
    }
}

// A line's lit box tells, without a look at the line, whether it is wholly in or wholly out.
void drawIn(const Draw& draw, const ReplayTarget& target, PixelBounds clip) {
    const PixelBounds scissor = intersect(draw.scissor, clip);
    if (isEmpty(intersect(draw.lit, scissor))) {
        return;
    }
    const LineTarget lines = {target.colour, target.depth, scissor, draw.depthMode};
    for (const PreparedLine& line : draw.lines) {
        const PixelBounds lit = intersect(line.lit, scissor);
        if (isEmpty(lit) || (!sameBounds(lit, line.lit) && !lineMayReach(line, scissor))) {
            continue;
        }
        if (drawPreparedLine(lines, line)) {
            target.blocks->markLine(line, scissor);
        }
    }
}

} // namespace

void replay(const Recording& recording, const ReplayTarget& target, PixelBounds clip) {
    for (const Op& op : recording.ops) {
        if (op.kind == OpKind::clear) {
            clearIn(op, target, clip);
        } else {
            drawIn(recording.draws[op.draw], target, clip);
        }
    }
}
