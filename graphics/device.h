// The device's life: set-up with its fixed render states, the projection, recovery after a
// loss, teardown.
#pragma once

#include <windows.h>

// Creates direct3d, device and matrixStack for the window; tools that read the picture back
// ask for a lockable back buffer. On failure it prints one line naming the call that failed,
// leaves all three handles NULL and returns false.
bool setupDevice(HWND window, bool lockableBackBuffer = false);

// Perspective projection for a client area of width x height. Needs the device.
void applyProjection(int width, int height);

// One step of bringing back a device that Present reported lost. Once the device can be
// reset, it is reset with setupDevice's present parameters, and the render states and the
// last projection are set again. True when the device can draw again; otherwise it has waited a
// little, so that a caller polling it between messages does not spin.
bool recoverLostDevice();

// Gives up the device, then the Direct3D object.
void releaseDevice();
