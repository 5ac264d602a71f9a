#include "graphics/graphics_handles.h"

IDirect3D9* direct3d = NULL;
IDirect3DDevice9* device = NULL;
ID3DXMatrixStack* matrixStack = NULL;
IDirect3DVertexBuffer9* cubeBuffer = NULL;
IDirect3DVertexBuffer9* grassBuffer = NULL;
