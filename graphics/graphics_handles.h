// The graphics objects the whole program shares. Empty (NULL) until created.
#pragma once

#include <d3d9.h>
#include <d3dx9.h>

extern IDirect3D9* direct3d;
extern IDirect3DDevice9* device;
extern ID3DXMatrixStack* matrixStack;
extern IDirect3DVertexBuffer9* cubeBuffer;
extern IDirect3DVertexBuffer9* grassBuffer;
