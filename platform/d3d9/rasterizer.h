// Clears and aliased lines into plain pixel and depth buffers; knows nothing of windows
// or of Direct3D objects.
#pragma once

#include "d3d9/stretch.h"

#include <cstddef>
#include <cstdint>

// A depth canvas with pixels == nullptr means no depth buffer. For lines its rows must hold
// as many values as the colour rows hold pixels (pitchBytes half the colour pitch); a
// depth-tested line into any other draws nothing.

// Same numbering as D3DCMPFUNC.
enum class DepthCompare {
    never = 1,
    less,
    equal,
    lessEqual,
    greater,
    notEqual,
    greaterEqual,
    always
};

struct DepthMode {
    bool test;  // compare against the depth buffer (and write it when `write`)
    bool write; // store the depth of each drawn pixel
    DepthCompare compare;
};

struct LineTarget {
    PixelRect colour;
    DepthRect depth;
    PixelBounds scissor; // nothing outside it, nor outside either buffer, is written
    DepthMode depthMode;
};

// A vertex in screen space: pixel centres at integer x, y; z in [0, 1] (clamped); rhw is
// 1 / w, which weighs colours for perspective-correct shading.
struct ScreenPoint {
    double x;
    double y;
    double z;
    double rhw = 1.0;
};

// Red, green and blue from 0 to 255; fractions where a clip cut a shaded line.
struct Rgb {
    double r, g, b;
};
Rgb rgbOf(std::uint32_t colour);

// A shaded line's colours at its two ends, and the weights of its ends for
// perspective-correct interpolation: each end's 1 / w over the larger of the two.
struct LineShade {
    float from[3], to[3]; // red, green, blue
    float weightFrom, weightTo;
};

// Depth buffer value of z: round(z * 65535) of z clamped to [0, 1]; NaN gives 0xFFFF.
std::uint16_t depthValue(double z);

// Clears (fills.cpp).
void fillPixels(const PixelRect& target, PixelBounds area, std::uint32_t colour);
void fillDepth(const DepthRect& target, PixelBounds area, std::uint16_t value);

// Draws the aliased line from `from` to `to` in one colour, its last pixel left out.
// Endpoints are snapped to 1/256 pixel first. Which pixels: see rasterizer.cpp.
// Endpoints that are not finite or lie beyond a million pixels draw nothing.
void drawLine(const LineTarget& target, ScreenPoint from, ScreenPoint to, std::uint32_t colour);

// A line snapped and ready to draw, once or piece by piece under different scissors: each
// pixel gets the same colour and depth whatever scissor it is drawn under.
struct PreparedLine {
    std::int64_t x0, y0, x1, y1; // 1/256 pixel
    std::int64_t z0, z1;         // depth units in 16.16 fixed point, rounding half included
    std::uint32_t colour;        // opaque; the whole line's unless shaded
    int top, bottom;             // it touches no row outside [top, bottom)
    std::int32_t first, past;    // major pixels lit: first, then toward past, exclusive
    std::int64_t zFirst, dz;     // depth at the first major pixel, and each step more
    bool shaded;                 // colours vary along it: each pixel's from `shade`
    LineShade shade;
    PixelBounds lit; // every pixel it lights lies inside
};

// How far from a line, in pixels, the pixels it lights may lie. A lit centre lies within half
// a pixel of it, a first column before the start a pixel at most; two cover rounding too.
constexpr int LINE_REACH_PIXELS = 2;

// Whether the line steps a column at a time, |dx| >= |dy| (so 45 degrees does), else a row.
bool isXMajor(const PreparedLine& line);

// False when the line draws nothing anywhere (see drawLine).
bool prepareLine(const ScreenPoint& from, const ScreenPoint& to, std::uint32_t colour,
                 PreparedLine* line);

// The same with a colour at each end (Gouraud shading), in line_shading.cpp.
// Each pixel takes the colour at its major-axis column, perspective-correct, rounded to
// nearest (halves down). A first column before the start is extrapolated.
// Lines whose ends have one colour draw as fast as solid.
bool prepareShadedLine(const ScreenPoint& from, const ScreenPoint& to, Rgb colourFrom, Rgb colourTo,
                       PreparedLine* line);
// False when the line draws nothing under this target's scissor.
bool drawPreparedLine(const LineTarget& target, const PreparedLine& line);
