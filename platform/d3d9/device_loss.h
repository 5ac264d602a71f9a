// Test hook: makes a device of ours behave as a lost one. Present then returns
// D3DERR_DEVICELOST, TestCooperativeLevel returns D3DERR_DEVICELOST `lostReplies` times and
// D3DERR_DEVICENOTRESET after that, drawing does nothing, and Reset, once allowed, brings
// the device back. Devices not made by our CreateDevice are left alone.
#pragma once

#include <d3d9.h>

void markDeviceLost(IDirect3DDevice9* device, int lostReplies = 1);
