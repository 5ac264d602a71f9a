// The IDirect3DSurface9 that lends out a device's back buffer, and the back buffer formats.
#pragma once

#include "d3d9/frame_buffers.h"

#include <d3d9.h>

#include <cstdint>
#include <memory>

// A back buffer's pixels are 32-bit, X8R8G8B8 layout, whatever its format. An R5G6B5 one
// holds only colours that 16 bits can hold once settlePixels has run. It is lent out in its
// own 16-bit layout.
bool isBackBufferFormat(D3DFORMAT format);

// What a clear to `colour` stores in a pixel of a buffer of `format`.
std::uint32_t storedColour(D3DFORMAT format, D3DCOLOR colour);

// Rounds what drawing left in an R5G6B5 buffer to what its 16 bits hold; nothing for the
// 32-bit formats.
void settlePixels(D3DFORMAT format, const PixelRect& pixels);

// The surface of the colour buffer of `buffers`, of `format`; it locks only when `lockable`
// (made with D3DPRESENTFLAG_LOCKABLE_BACKBUFFER). It starts with no references; while the
// application holds any, it holds one on `owner`, as Direct3D's surfaces hold their device.
// The owner destroys it, when no reference is held. Throws std::bad_alloc.
IDirect3DSurface9* createBackBufferSurface(std::shared_ptr<FrameBuffers> buffers, D3DFORMAT format,
                                           bool lockable, IUnknown* owner);
bool isSurfaceHeld(IDirect3DSurface9* surface);
void destroyBackBufferSurface(IDirect3DSurface9* surface);
