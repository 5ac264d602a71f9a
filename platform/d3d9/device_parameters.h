// What a device accepts when created or reset, and what it fills in of its parameters.
#pragma once

#include "common/canvas.h"

#include <d3d9.h>

// The longest side of a back buffer a device takes, and of a client area it fills in.
constexpr UINT MAX_BACK_BUFFER_SIDE = 16384;

// Windowed, one colour buffer, optionally a depth buffer, no multisampling. As Windows answers
// (Wine's test_swapchain_parameters): D3DSWAPEFFECT_COPY takes one back buffer, the others three.
bool areSupported(const D3DPRESENT_PARAMETERS& p);

// Writes back what the device chose, as Direct3D does. A zero side takes the client area's (1
// with no window), D3DFMT_UNKNOWN the desktop's format, a zero count one back buffer.
void settleParameters(D3DPRESENT_PARAMETERS* p, HWND window);

// Any region with pixels, even one reaching past the back buffer, as Windows takes it (Wine's
// test_reset): only what lies inside the buffer is drawn. Its depth range is not checked, as
// Direct3D does not check it.
bool isValidViewport(const D3DVIEWPORT9& v);

// The viewport lines are mapped by: as Windows draws (visual.c's test_viewport), a depth range
// narrower than 0.001, or inverted, reaches from MinZ to MinZ + 0.001.
D3DVIEWPORT9 drawnViewport(D3DVIEWPORT9 v);

// A clear's rectangle, held within `within`.
PixelBounds clampedRect(const D3DRECT& r, PixelBounds within);
