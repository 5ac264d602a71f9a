// stretchNearest: each target pixel takes the source pixel under its centre.
#include "d3d9/stretch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// Pixels numbered by position, in a buffer whose rows are `padding` pixels longer.
struct Picture {
    int width, height, pitch;
    std::vector<std::uint32_t> pixels;
    Picture(int w, int h, int padding = 0) : width(w), height(h), pitch(w + padding) {
        pixels.assign(static_cast<std::size_t>(pitch) * h + 1, 0xABCDEF01u); // +1: guard
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                pixels[y * pitch + x] = static_cast<std::uint32_t>(y << 16 | x);
            }
        }
    }
    std::uint32_t at(int x, int y) const { return pixels[y * pitch + x]; }
    ConstPixelRect source() const { return {pixels.data(), width, height, pitch * 4}; }
    PixelRect target() { return {pixels.data(), width, height, pitch * 4}; }
};

std::uint32_t expectedSource(int x, int y, int fromW, int fromH, int toW, int toH) {
    int sx = static_cast<int>((2LL * x + 1) * fromW / (2LL * toW));
    int sy = static_cast<int>((2LL * y + 1) * fromH / (2LL * toH));
    return static_cast<std::uint32_t>(sy << 16 | sx);
}

TEST(StretchNearest, EveryPixelTakesTheSourcePixelUnderItsCentre) {
    const int sizes[][4] = {{2, 2, 4, 4},         {4, 4, 2, 2},          {3, 3, 1, 1},
                            {800, 600, 800, 600}, {800, 600, 1024, 768}, {800, 600, 784, 561},
                            {7, 5, 13, 3},        {1, 1, 5, 4},          {5, 9, 1, 1}};
    for (const auto& s : sizes) {
        Picture from(s[0], s[1], 3), to(s[2], s[3], 2);
        stretchNearest(from.source(), to.target());
        int wrong = 0;
        for (int y = 0; y < s[3]; ++y) {
            for (int x = 0; x < s[2]; ++x) {
                wrong += to.at(x, y) != expectedSource(x, y, s[0], s[1], s[2], s[3]);
            }
            for (int x = s[2]; x < to.pitch; ++x) {
                wrong += to.at(x, y) != 0xABCDEF01u; // row padding untouched
            }
        }
        EXPECT_EQ(wrong, 0) << s[0] << "x" << s[1] << " -> " << s[2] << "x" << s[3];
        EXPECT_EQ(to.pixels.back(), 0xABCDEF01u);
    }
}

TEST(StretchNearest, CornersAndCentresLandExactly) {
    Picture from(800, 600), to(1024, 768);
    stretchNearest(from.source(), to.target());
    EXPECT_EQ(to.at(0, 0), from.at(0, 0));
    EXPECT_EQ(to.at(1023, 767), from.at(799, 599));
    EXPECT_EQ(to.at(1023, 0), from.at(799, 0));
    EXPECT_EQ(to.at(512, 384), from.at(400, 300));
    Picture quarter(2, 2), big(4, 4);
    stretchNearest(quarter.source(), big.target());
    EXPECT_EQ(big.at(1, 1), quarter.at(0, 0));
    EXPECT_EQ(big.at(2, 1), quarter.at(1, 0));
    EXPECT_EQ(big.at(1, 2), quarter.at(0, 1));
    EXPECT_EQ(big.at(3, 3), quarter.at(1, 1));
}

TEST(StretchNearest, EmptyRectsLeaveTheTargetAlone) {
    Picture from(4, 4), to(4, 4, 1);
    std::vector<std::uint32_t> before = to.pixels;
    stretchNearest({from.pixels.data(), 0, 4, 16}, to.target());
    stretchNearest({nullptr, 4, 4, 16}, to.target());
    EXPECT_EQ(to.pixels, before);
}

} // namespace
