// Vertex processing of the fixed-function subset: p x World x View x Projection, then
// clipping in homogeneous space against the near and far planes and a wide guard band.
// Then the perspective divide and the viewport mapping. Works in double precision so that no
// finite float input can overflow.
#pragma once

#include "d3d9/rasterizer.h"

#include <d3d9.h>

#include <cstddef>
#include <vector>

// What a vertex of D3DFVF_XYZ | D3DFVF_DIFFUSE, the one format lines are drawn from, holds.
constexpr std::size_t LINE_VERTEX_BYTES = 16;

struct Matrix4 {
    double m[4][4];
};

struct ClipPoint {
    double x, y, z, w;
};

Matrix4 toMatrix4(const D3DMATRIX& matrix);
Matrix4 multiply(const Matrix4& a, const Matrix4& b); // a acts first (row vectors)
ClipPoint transformPoint(const Matrix4& matrix, float x, float y, float z);

// How vertex colours colour a line: Gouraud (interpolated) or flat (the first vertex's),
// and fixed-function lighting, which with no lights, no ambient light and no emissive
// material gives black.
struct Shading {
    bool flat;
    bool lighting;
};

// Vertices on their way through projectLines, kept between calls to save allocations: in
// clip space, and mapped to the screen when no plane cuts them.
struct ProjectionScratch {
    struct Mapped {
        ScreenPoint screen; // rhw set
        bool inside;        // inside every plane, w > 0, and mapped to finite coordinates
    };
    std::vector<ClipPoint> points;
    std::vector<Mapped> mapped;
};

// Transforms `count` vertices of D3DFVF_XYZ | D3DFVF_DIFFUSE, `stride` bytes apart, by
// `matrix`. Appends the visible part of each line they make (pairs when `list`, else a
// strip), mapped by the viewport and ready to draw, in order. `scratch` saves allocations.
void projectLines(const Matrix4& matrix, const unsigned char* first, std::size_t stride,
                  std::size_t count, bool list, const D3DVIEWPORT9& viewport,
                  ProjectionScratch* scratch, std::vector<PreparedLine>* lines,
                  Shading shading = {false, false});
