#include "d3d9/tile_grid.h"

#include <algorithm>
#include <cmath>

namespace {

// The rasterizer lights no pixel farther than a pixel from the line; two keep every pixel
// it lights inside the tiles listed, whatever the rounding on the way.
constexpr double REACH = 2.0;

struct Point {
    double x, y;
};

// Which sides of the box a point lies beyond, one bit each.
unsigned outside(Point p, double left, double top, double right, double bottom) {
    return unsigned(p.x < left) | unsigned(p.x > right) << 1 | unsigned(p.y < top) << 2 |
           unsigned(p.y > bottom) << 3;
}

// Cuts the segment to the box; false when nothing of it is inside.
bool clipToBox(Point* a, Point* b, double left, double top, double right, double bottom) {
    const unsigned outA = outside(*a, left, top, right, bottom);
    const unsigned outB = outside(*b, left, top, right, bottom);
    if ((outA | outB) == 0) {
        return true;
    }
    if ((outA & outB) != 0) {
        return false;
    }
    double enter = 0.0, leave = 1.0;
    const double dx = b->x - a->x, dy = b->y - a->y;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a->x - left, right - a->x, a->y - top, bottom - a->y};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0.0) {
            if (q[i] < 0.0) {
                return false;
            }
        } else if (p[i] < 0.0) {
            enter = std::max(enter, q[i] / p[i]);
        } else {
            leave = std::min(leave, q[i] / p[i]);
        }
    }
    if (enter > leave) {
        return false;
    }
    const Point from = *a;
    *a = {from.x + enter * dx, from.y + enter * dy};
    *b = {from.x + leave * dx, from.y + leave * dy};
    return true;
}

// For pixels inside the box a line is cut to: past it by REACH at most, and the box inside
// the buffer. Shifted to be positive, a conversion rounds down without a call to floor.
int tileOf(double pixel, int tiles) {
    constexpr double SHIFT = 4.0 * TILE_SIDE;
    const int shifted = static_cast<int>(pixel + SHIFT) >> TILE_SHIFT;
    return std::clamp(shifted - 4, 0, tiles - 1);
}

// Along the major axis, tile by tile: the minor tiles the line reaches over that stretch.
// `Emit` takes (major tile, minor tile).
template <typename Emit>
void walkTiles(Point a, Point b, int majorTiles, int minorTiles, Emit emit) {
    if (a.x > b.x) {
        std::swap(a, b);
    }
    const double slope = b.x > a.x ? (b.y - a.y) / (b.x - a.x) : 0.0;
    const int first = tileOf(a.x - REACH, majorTiles), last = tileOf(b.x + REACH, majorTiles);
    for (int major = first; major <= last; ++major) {
        const double from = std::max(a.x, double(major * TILE_SIDE) - REACH);
        const double to = std::min(b.x, double((major + 1) * TILE_SIDE) + REACH);
        const double y0 = a.y + (from - a.x) * slope, y1 = a.y + (to - a.x) * slope;
        const int top = tileOf(std::min(y0, y1) - REACH, minorTiles);
        const int bottom = tileOf(std::max(y0, y1) + REACH, minorTiles);
        for (int minor = top; minor <= bottom; ++minor) {
            emit(major, minor);
        }
    }
}

} // namespace

// The segment meets the box unless both ends lie beyond one of its sides, or all four corners
// lie on one side of the segment's line.
bool lineMayReach(const PreparedLine& line, PixelBounds area) {
    const Point a = {line.x0 / 256.0, line.y0 / 256.0}, b = {line.x1 / 256.0, line.y1 / 256.0};
    const double left = area.left - REACH, top = area.top - REACH;
    const double right = area.right + REACH, bottom = area.bottom + REACH;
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

PixelBounds TileGrid::tilesOf(PixelBounds area) const {
    return {area.left >> TILE_SHIFT, area.top >> TILE_SHIFT,
            (area.right + TILE_SIDE - 1) >> TILE_SHIFT,
            (area.bottom + TILE_SIDE - 1) >> TILE_SHIFT};
}

void appendTilesOfLine(const TileGrid& grid, const PreparedLine& line, PixelBounds scissor,
                       std::vector<std::uint32_t>* tiles) {
    const PixelBounds within = intersect(scissor, {0, 0, grid.width, grid.height});
    if (isEmpty(within)) {
        return;
    }
    // Most lines light pixels of one tile only, which their lit box tells.
    const PixelBounds lit = intersect(line.lit, within);
    if (isEmpty(lit)) {
        return;
    }
    const PixelBounds litTiles = grid.tilesOf(lit);
    if (litTiles.right - litTiles.left == 1 && litTiles.bottom - litTiles.top == 1) {
        tiles->push_back(static_cast<std::uint32_t>(litTiles.top * grid.columns + litTiles.left));
        return;
    }
    Point a = {line.x0 / 256.0, line.y0 / 256.0}, b = {line.x1 / 256.0, line.y1 / 256.0};
    if (!clipToBox(&a, &b, within.left - REACH, within.top - REACH, within.right + REACH,
                   within.bottom + REACH)) {
        return;
    }
    const PixelBounds reach = grid.tilesOf(within);
    auto add = [&](int column, int row) {
        if (column >= reach.left && column < reach.right && row >= reach.top &&
            row < reach.bottom) {
            tiles->push_back(static_cast<std::uint32_t>(row * grid.columns + column));
        }
    };
    if (std::fabs(b.x - a.x) >= std::fabs(b.y - a.y)) {
        walkTiles(a, b, grid.columns, grid.rows, add);
    } else {
        walkTiles({a.y, a.x}, {b.y, b.x}, grid.rows, grid.columns,
                  [&](int row, int column) { add(column, row); });
    }
}
