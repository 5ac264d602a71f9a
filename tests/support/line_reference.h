// A slow, independent statement of the aliased line rule and of the depth test, for
// judging the rasterizer (and any other device) pixel by pixel. It shares no code with it.
// It decides each candidate pixel on its own from the diamond's geometry, in exact integers.
//
// The rule, in screen space (pixel centres at integer x, y; y grows downward):
// - Endpoints are snapped to the nearest 1/256 pixel, halves away from zero.
// - Pixel (i, j) owns the diamond |x - i| + |y - j| < 1/2.
// - For x-major lines (|dx| >= |dy|, so 45 degrees counts) its two lower edges and bottom
//   corner belong to it, the rest of its boundary not.
// - For y-major lines its two right edges and right corner belong to it.
// - That is the open diamond met by the line moved up (or left) by a hair. So an exact tie
//   goes to the top pixel (or the left one).
// - The line lights (i, j) when it meets that diamond and its last endpoint is not inside
//   it: the first pixel is in, the last is out, and a zero-length line lights nothing.
#pragma once

#include "d3d9/rasterizer.h"

#include <vector>

struct Pixel {
    int x;
    int y;
    bool operator==(const Pixel& other) const { return x == other.x && y == other.y; }
    bool operator<(const Pixel& other) const { return y != other.y ? y < other.y : x < other.x; }
};

// Every pixel the line from (x0, y0) to (x1, y1) lights inside `clip`, sorted by row, then
// column. Endpoints that are not finite or lie beyond 2^44 pixels (where a double no longer
// holds 1/256 pixel) give nothing.
std::vector<Pixel> referenceLinePixels(double x0, double y0, double x1, double y1,
                                       PixelBounds clip);

// Whether a depth passes the test against the one stored, for a D3DCMPFUNC value (1 never,
// 2 less, ... 8 always); anything else passes, as always does.
bool referenceDepthPasses(int compare, int incoming, int stored);
