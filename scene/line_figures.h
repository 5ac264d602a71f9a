// The scene's two line figures: a wireframe cube and the grass grid.
#pragma once

#include <d3d9.h>

// Replaces cubeBuffer with a cube of edge `size` centred on the origin.
void buildCubeBuffer(float size, D3DCOLOR color);

// Draws one yellow cube with the current world transform and vertex format.
void drawCube();

// Replaces grassBuffer with `count` lines each way over [0, size] on y = 0.
void buildGrassBuffer(float size, int count, D3DCOLOR color);
