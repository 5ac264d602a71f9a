// Nearest-neighbour stretch of X8R8G8B8 pixels: how Present fits the back buffer to a
// window's client area. Exposed so that tools can make the same picture headless.
#pragma once

#include <cstdint>

struct PixelRect {
    std::uint32_t* pixels;
    int width;
    int height;
    int pitchBytes;
};

struct ConstPixelRect {
    const std::uint32_t* pixels;
    int width;
    int height;
    int pitchBytes;
};

// Fills every pixel of `to` from `from`; does nothing when either is empty.
void stretchNearest(const ConstPixelRect& from, const PixelRect& to);
