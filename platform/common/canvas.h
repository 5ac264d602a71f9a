// The one shape of every pixel buffer of the stand-in: elements in rows pitchBytes apart.
// Colour buffers hold X8R8G8B8 pixels, depth buffers 16-bit values.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>

template <typename Element> struct Canvas {
    Element* pixels;
    int width;
    int height;
    int pitchBytes;

    Element* row(int y) const {
        using Byte =
            std::conditional_t<std::is_const_v<Element>, const unsigned char, unsigned char>;
        return reinterpret_cast<Element*>(reinterpret_cast<Byte*>(pixels) +
                                          static_cast<std::ptrdiff_t>(y) * pitchBytes);
    }
};

using PixelRect = Canvas<std::uint32_t>;
using ConstPixelRect = Canvas<const std::uint32_t>;
using DepthRect = Canvas<std::uint16_t>;

// Pixels [left, right) x [top, bottom).
struct PixelBounds {
    int left;
    int top;
    int right;
    int bottom;
};

inline PixelBounds intersect(PixelBounds a, PixelBounds b) {
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
}

inline bool isEmpty(PixelBounds b) {
    return b.left >= b.right || b.top >= b.bottom;
}

inline bool sameBounds(PixelBounds a, PixelBounds b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

inline bool covers(PixelBounds outer, PixelBounds inner) {
    return outer.left <= inner.left && outer.top <= inner.top && outer.right >= inner.right &&
           outer.bottom >= inner.bottom;
}

// The least box holding both; an empty one adds nothing.
inline PixelBounds unite(PixelBounds a, PixelBounds b) {
    if (isEmpty(a) || isEmpty(b)) {
        return isEmpty(a) ? b : a;
    }
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}
