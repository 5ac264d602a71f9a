// The scene's shared record, its vertex format and its global state.
#pragma once

#include <d3d9.h>

// One vertex of a line figure, laid out as D3DFVF_XYZ | D3DFVF_DIFFUSE expects.
struct LineVertex {
    FLOAT x, y, z;
    D3DCOLOR color;
};
static_assert(sizeof(LineVertex) == 16, "LineVertex must be 16 bytes with no gaps");

const DWORD LINE_VERTEX_FVF = D3DFVF_XYZ | D3DFVF_DIFFUSE;

extern float cubeSize;
extern float rotationAngle; // degrees
extern float cameraOffsetX;
extern float cameraOffsetY;
extern float cameraOffsetZ;
