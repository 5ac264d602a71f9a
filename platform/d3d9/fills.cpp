// Clears of the colour and depth buffers: plain stores, which the compiler widens.
#include "d3d9/rasterizer.h"

#include <algorithm>
#include <cstring>

namespace {

// Calls fill(first element, count) for each row's part of `area`, or once for all of them
// where the rows follow each other with no gap.
template <typename Element, typename Fill>
void fillRows(const Canvas<Element>& target, PixelBounds area, Fill fill) {
    constexpr int LIMIT = 1 << 20; // as the lines' bounds
    area = intersect(area, {0, 0, std::min(target.width, LIMIT), std::min(target.height, LIMIT)});
    if (target.pixels == nullptr || isEmpty(area)) {
        return;
    }
    const auto width = static_cast<std::size_t>(area.right - area.left);
    const auto rows = static_cast<std::size_t>(area.bottom - area.top);
    const bool noGaps = area.left == 0 && area.right == target.width &&
                        target.pitchBytes == target.width * static_cast<int>(sizeof(Element));
    if (noGaps) {
        fill(target.row(area.top), width * rows);
        return;
    }
    for (int y = area.top; y < area.bottom; ++y) {
        fill(target.row(y) + area.left, width);
    }
}

} // namespace

void fillPixels(const PixelRect& target, PixelBounds area, std::uint32_t colour) {
    fillRows(target, area,
             [colour](std::uint32_t* at, std::size_t count) { std::fill_n(at, count, colour); });
}

void fillDepth(const DepthRect& target, PixelBounds area, std::uint16_t value) {
    const bool bytesAlike = (value & 0xFF) == (value >> 8); // 0.0 and 1.0 are
    fillRows(target, area, [value, bytesAlike](std::uint16_t* at, std::size_t count) {
        if (bytesAlike) {
            std::memset(at, value & 0xFF, count * 2);
        } else {
            std::fill_n(at, count, value);
        }
    });
}
