// Stretch of X8R8G8B8 pixels: how Present fits the back buffer to a window's client area.
// Exposed so that tools can make the same picture headless.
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

// Fills every pixel of `to` from `from`; does nothing when either is empty. Enlarging is
// nearest neighbour; shrinking gives each pixel the per-channel maximum of the source pixels
// whose centres fall inside it, so thin bright lines never drop out, and nothing blurs.
void stretchToFit(const ConstPixelRect& from, const PixelRect& to);
