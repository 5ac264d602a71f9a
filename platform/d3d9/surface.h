// The back buffer's pixels and the IDirect3DSurface9 that lends them out.
#pragma once

#include <d3d9.h>

#include <cstdint>
#include <memory>
#include <vector>

// X8R8G8B8 pixels, rows width * 4 bytes apart. Shared by the device and its surfaces, so a
// surface stays readable after the device is gone or has been reset.
struct BackBuffer {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
    // Locks that let the caller write: ever taken, and held now. The device trusts what it
    // last wrote only while neither has moved.
    unsigned writableLocks = 0;
    int writableLocksHeld = 0;

    int pitchBytes() const { return width * 4; }
};

// A new surface (one reference) over the back buffer.
IDirect3DSurface9* createBackBufferSurface(std::shared_ptr<BackBuffer> buffer);
