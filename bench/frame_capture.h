// The frame's draw calls as the software device receives them, captured once so that its
// stages can be timed apart.
#pragma once

#include <d3d9.h>

#include <vector>

struct CapturedDraw {
    D3DPRIMITIVETYPE type;
    UINT primitives;
    D3DMATRIX world, view, projection;
    std::vector<unsigned char> vertices; // from the first vertex drawn, 16 bytes apart
};

// Runs drawFrame once on `target` (a device set up as the program does) and returns its
// draws in order. The scene's globals are left as drawFrame leaves them.
std::vector<CapturedDraw> captureFrame(IDirect3DDevice9* target);
