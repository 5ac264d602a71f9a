// One frame of the scene: the grass grid and the turning F of nine cubes.
#pragma once

#include <windows.h>

// Clears, draws the grid and the figure, presents, and advances rotationAngle by a degree.
// Returns Present's result: D3DERR_DEVICELOST when the device needs recoverLostDevice.
HRESULT drawFrame();
