// The device's life: set-up with its fixed render states, the projection, teardown.
#pragma once

#include <windows.h>

// Creates direct3d, device and matrixStack for the window. On failure it prints one line
// naming the call that failed, leaves all three handles NULL and returns false.
bool setupDevice(HWND window);

// Perspective projection for a client area of width x height. Needs the device.
void applyProjection(int width, int height);

// Gives up the device, then the Direct3D object.
void releaseDevice();
