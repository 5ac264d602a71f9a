// stretchToFit: nearest neighbour along an axis that grows; along one that shrinks, the
// average of the source pixels a target pixel overlaps, weighted by how much they cover.
#include "d3d9/stretch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t GUARD = 0xABCDEF01u;
constexpr std::uint32_t BLACK = 0xFF000000u, WHITE = 0xFFFFFFFFu;

// A picture in a buffer whose rows are `padding` pixels longer, with a guard after the end.
struct Picture {
    int width, height, pitch;
    std::vector<std::uint32_t> pixels;
    Picture(int w, int h, int padding = 0) : width(w), height(h), pitch(w + padding) {
        pixels.assign(static_cast<std::size_t>(pitch) * h + 1, GUARD);
    }
    std::uint32_t& at(int x, int y) { return pixels[static_cast<std::size_t>(y) * pitch + x]; }
    ConstPixelRect source() const { return {pixels.data(), width, height, pitch * 4}; }
    PixelRect target() { return {pixels.data(), width, height, pitch * 4}; }
    void fill(std::uint32_t colour) {
        for (int y = 0; y < height; ++y) {
            std::fill_n(&at(0, y), width, colour);
        }
    }
};

// Channels that differ from pixel to pixel, so that arithmetic on whole words shows.
Picture scrambled(int w, int h, int padding) {
    Picture p(w, h, padding);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            std::uint32_t v = static_cast<std::uint32_t>(x * 2654435761u ^ y * 40503u);
            p.at(x, y) = v * 2246822519u ^ (v >> 13);
        }
    }
    return p;
}

// How much of target pixel i each source pixel j covers along an axis, scaled by `from` * `to`.
// Target pixel i spans [i * from / to, (i + 1) * from / to) of the source.
// Growing, the one source pixel under its centre takes all of it.
std::vector<long long> coverOf(int i, int from, int to) {
    std::vector<long long> cover(static_cast<std::size_t>(from), 0);
    if (to >= from) {
        cover[static_cast<std::size_t>((2LL * i + 1) * from / (2LL * to))] = 1LL * from * to;
        return cover;
    }
    for (int j = 0; j < from; ++j) {
        long long begin = std::max(1LL * i * from, 1LL * j * to);
        long long end = std::min(1LL * (i + 1) * from, 1LL * (j + 1) * to);
        cover[static_cast<std::size_t>(j)] = std::max(0LL, end - begin) * to;
    }
    return cover;
}

std::uint32_t channel(std::uint32_t pixel, int c) {
    return (pixel >> (8 * c)) & 0xFF;
}

// The sum, channel by channel, of each source pixel times its row's and column's cover,
// divided by the whole cover and rounded to nearest, halves up.
std::uint32_t averageOf(Picture& from, int x, int y, int toWidth, int toHeight) {
    const std::vector<long long> rows = coverOf(y, from.height, toHeight);
    const std::vector<long long> columns = coverOf(x, from.width, toWidth);
    const long long whole = 1LL * from.width * toWidth * from.height * toHeight;
    long long sums[4] = {0, 0, 0, 0};
    for (int sy = 0; sy < from.height; ++sy) {
        for (int sx = 0; sx < from.width && rows[sy] != 0; ++sx) {
            if (columns[sx] != 0) {
                for (int c = 0; c < 4; ++c) {
                    sums[c] += rows[sy] * columns[sx] * channel(from.at(sx, sy), c);
                }
            }
        }
    }
    std::uint32_t pixel = 0;
    for (int c = 0; c < 4; ++c) {
        pixel |= static_cast<std::uint32_t>((2 * sums[c] + whole) / (2 * whole)) << (8 * c);
    }
    return pixel;
}

std::string sizesOf(const int* s) {
    return std::to_string(s[0]) + "x" + std::to_string(s[1]) + " to " + std::to_string(s[2]) + "x" +
           std::to_string(s[3]);
}

TEST(StretchToFit, EveryPixelIsTheCoverageWeightedAverageOfTheSourcesItOverlaps) {
    const int sizes[][4] = {
        {2, 2, 4, 4},
        {4, 4, 2, 2},
        {3, 3, 1, 1},
        {3, 3, 2, 2},
        {7, 5, 4, 3},
        {7, 5, 13, 3},
        {5, 9, 1, 1},
        {1, 1, 5, 4},
        {37, 3, 36, 7},
        {9, 6, 12, 4},
        {60, 45, 40, 44},
        // rows' weights adding up to 128 at most, and their product with the columns' just
        // below and above 26214, and far above: where the arithmetic changes width
        {204, 128, 203, 127},
        {205, 128, 204, 127},
        {1000, 100, 999, 99}};
    for (const auto& s : sizes) {
        Picture from = scrambled(s[0], s[1], 3), to(s[2], s[3], 2);
        stretchToFit(from.source(), to.target());
        int wrong = 0;
        for (int y = 0; y < s[3]; ++y) {
            for (int x = 0; x < s[2]; ++x) {
                wrong += to.at(x, y) != averageOf(from, x, y, s[2], s[3]);
            }
            for (int x = s[2]; x < to.pitch; ++x) {
                wrong += to.at(x, y) != GUARD; // row padding untouched
            }
        }
        EXPECT_EQ(wrong, 0) << sizesOf(s);
        EXPECT_EQ(to.pixels.back(), GUARD);
    }
}

// Sizes whose weights' product, the divisor, is just below and just above 2^23, where the
// arithmetic changes width; white shows sums at their largest. Sampled: the pictures are big.
TEST(StretchToFit, AveragesStayExactWithTheLargestDivisors) {
    const int sizes[][4] = {{4093, 2049, 4092, 2048}, {4099, 2047, 4098, 2046}};
    std::mt19937 random(7);
    for (const auto& s : sizes) {
        Picture from = scrambled(s[0], s[1], 0), to(s[2], s[3]);
        for (int white = 0; white < 2; ++white) {
            if (white == 1) {
                from.fill(WHITE);
            }
            stretchToFit(from.source(), to.target());
            int wrong = 0;
            for (int n = 0; n < 40; ++n) {
                const int x = int(random() % unsigned(s[2])), y = int(random() % unsigned(s[3]));
                wrong += to.at(x, y) != averageOf(from, x, y, s[2], s[3]);
            }
            EXPECT_EQ(wrong, 0) << s[0] << "x" << s[1] << (white ? " white" : "");
        }
    }
}

// A picture shrunk to one pixel, whose channel c adds up to totals[c] over the picture.
std::uint32_t shrunkToOnePixel(int width, int height, const long long* totals) {
    Picture from(width, height), to(1, 1);
    const long long pixels = 1LL * width * height;
    for (long long i = 0; i < pixels; ++i) {
        std::uint32_t pixel = 0;
        for (int c = 0; c < 4; ++c) {
            const long long value = totals[c] / pixels + (i < totals[c] % pixels ? 1 : 0);
            pixel |= static_cast<std::uint32_t>(value) << (8 * c);
        }
        from.pixels[static_cast<std::size_t>(i)] = pixel;
    }
    stretchToFit(from.source(), to.target());
    return to.at(0, 0);
}

// Averages at a half or a hair above it round up, a hair below it round down.
// There a divisor's reciprocal rounded the wrong way shows.
// The sizes reach every width of the arithmetic, up to divisors above 2^23.
TEST(StretchToFit, AveragesAtAHalfRoundUpAndJustBelowItRoundDown) {
    // 41, 55 and 47: divisors whose nearest single-precision reciprocal is too small
    const int sizes[][2] = {{2, 1},   {3, 1},   {41, 1},   {11, 5},   {5, 5},      {1, 47},
                            {1, 100}, {1, 129}, {1, 1000}, {300, 99}, {4099, 2047}};
    const long long quotients[] = {1, 2, 128, 255};
    for (const auto& s : sizes) {
        const long long d = 1LL * s[0] * s[1];
        for (long long below = 0; below < 2; ++below) {
            long long totals[4];
            for (int c = 0; c < 4; ++c) {
                totals[c] = quotients[c] * d - d / 2 - below; // about q - 1/2, or a hair below
            }
            const std::uint32_t pixel = shrunkToOnePixel(s[0], s[1], totals);
            for (int c = 0; c < 4; ++c) {
                EXPECT_EQ(channel(pixel, c), quotients[c] - below)
                    << s[0] << "x" << s[1] << " channel " << c << (below ? ", below" : "");
            }
        }
    }
}

TEST(StretchToFit, IdentityCopiesAndEnlargingIsNearestNeighbour) {
    const int sizes[][4] = {
        {800, 600, 800, 600}, {2, 2, 4, 4}, {800, 600, 1024, 768}, {3, 5, 7, 11}};
    for (const auto& s : sizes) {
        Picture from = scrambled(s[0], s[1], 1), to(s[2], s[3]);
        stretchToFit(from.source(), to.target());
        int wrong = 0;
        for (int y = 0; y < s[3]; ++y) {
            for (int x = 0; x < s[2]; ++x) {
                int sx = static_cast<int>((2LL * x + 1) * s[0] / (2LL * s[2]));
                int sy = static_cast<int>((2LL * y + 1) * s[1] / (2LL * s[3]));
                wrong += to.at(x, y) != from.at(sx, sy);
            }
        }
        EXPECT_EQ(wrong, 0) << sizesOf(s);
    }
}

// Shrinking along `from` -> `to`, the other side kept at 8, a one-pixel white line on black
// keeps its share of the light at every position.
// Across the line, the target's pixels add up to 255 * to / from.
// That is give or take the rounding of the two pixels it can fall on.
void expectLinesKeepTheirShare(int from, int to, bool horizontal) {
    const int across = 8;
    const double share = 255.0 * to / from;
    for (int at = 0; at < from; ++at) {
        Picture source(horizontal ? across : from, horizontal ? from : across);
        source.fill(BLACK);
        for (int k = 0; k < across; ++k) {
            (horizontal ? source.at(k, at) : source.at(at, k)) = WHITE;
        }
        Picture shown(horizontal ? across : to, horizontal ? to : across);
        stretchToFit(source.source(), shown.target());
        for (int k = 0; k < across; ++k) {
            int sum = 0, brightest = 0;
            for (int line = 0; line < to; ++line) {
                int red = int(channel(horizontal ? shown.at(k, line) : shown.at(line, k), 2));
                sum += red;
                brightest = std::max(brightest, red);
            }
            ASSERT_NEAR(sum, share, 1.0)
                << (horizontal ? "row " : "column ") << at << ", " << from << " -> " << to;
            ASSERT_LE(brightest, share + 0.5) << (horizontal ? "row " : "column ") << at;
        }
    }
}

TEST(StretchToFit, ShrunkOnePixelLinesKeepTheirShareOfBrightness) {
    expectLinesKeepTheirShare(600, 400, true); // two thirds: 170 of 255
    expectLinesKeepTheirShare(600, 561, true);
    expectLinesKeepTheirShare(600, 250, true);
    expectLinesKeepTheirShare(800, 533, false);
    expectLinesKeepTheirShare(800, 798, false);
    expectLinesKeepTheirShare(800, 333, false);
}

// A far grid as the scene shows it near the horizon: rows of one-pixel lines two to four
// rows apart. Slanting lines cross them, fanning out from a point above.
// Shrunk from 800 x 600 into a 1000 x 400 client, the cells between its lines must stay dark.
// They must not merge into a solid band, and the band must keep its brightness.
TEST(StretchToFit, AFarGridShrunkIntoAWideLowClientKeepsItsCellsOpen) {
    constexpr std::uint32_t GREEN = 0xFF00FF00u;
    const int top = 260, bottom = 340;
    Picture grid(800, 600);
    grid.fill(BLACK);
    for (int y = top, gap = 2; y < bottom; y += gap, gap = gap == 4 ? 2 : gap + 1) {
        std::fill_n(&grid.at(0, y), 800, GREEN);
    }
    for (int x0 = -2000; x0 < 2800; x0 += 40) { // from (400, 0) through (x0, bottom)
        for (int y = top; y < bottom; ++y) {
            int x = 400 + static_cast<int>(std::lround(double(x0 - 400) * y / bottom));
            if (x >= 0 && x < 800) {
                grid.at(x, y) = GREEN;
            }
        }
    }
    Picture shown(1000, 400);
    stretchToFit(grid.source(), shown.target());
    auto measure = [](Picture& p, int first, int past, double* dark, double* mean) {
        long long darkPixels = 0, green = 0;
        for (int y = first; y < past; ++y) {
            for (int x = 0; x < p.width; ++x) {
                const std::uint32_t g = channel(p.at(x, y), 1);
                darkPixels += g <= 102; // at most 40 % green: between the lines
                green += g;
            }
        }
        const double pixels = double(past - first) * p.width;
        *dark = darkPixels / pixels;
        *mean = green / pixels;
    };
    double sourceDark, sourceMean, shownDark, shownMean;
    measure(grid, top, bottom, &sourceDark, &sourceMean);
    measure(shown, top * 2 / 3, bottom * 2 / 3, &shownDark, &shownMean);
    EXPECT_GT(shownDark, 0.8 * sourceDark) << "source " << sourceDark << ", shown " << shownDark;
    EXPECT_NEAR(shownMean, sourceMean, 0.05 * sourceMean);
}

// Each corner's colour reaches its own corner of the target and no other; at the
// corners shrinking averages it with the black beside it, so only its hue is certain.
TEST(StretchToFit, CornersMapToCorners) {
    const int sizes[][2] = {{784, 561}, {1024, 768}, {800, 600}, {401, 299}, {1000, 400}};
    const std::uint32_t colours[] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
    for (const auto& s : sizes) {
        Picture from(800, 600);
        from.fill(BLACK);
        from.at(0, 0) = colours[0];
        from.at(799, 0) = colours[1];
        from.at(0, 599) = colours[2];
        from.at(799, 599) = colours[3];
        Picture to(s[0], s[1]);
        stretchToFit(from.source(), to.target());
        const std::uint32_t corners[] = {to.at(0, 0), to.at(s[0] - 1, 0), to.at(0, s[1] - 1),
                                         to.at(s[0] - 1, s[1] - 1)};
        const bool shrinking = s[0] < 800 || s[1] < 600;
        for (int k = 0; k < 4; ++k) {
            if (shrinking) {
                EXPECT_EQ(corners[k] & ~colours[k], 0u) << s[0] << "x" << s[1] << " corner " << k;
                EXPECT_NE(corners[k] & colours[k] & 0xFFFFFFu, 0u) << s[0] << "x" << s[1];
            } else {
                EXPECT_EQ(corners[k], colours[k]) << s[0] << "x" << s[1] << " corner " << k;
            }
        }
    }
}

TEST(StretchToFit, EmptyRectsLeaveTheTargetAlone) {
    Picture from(4, 4), to(4, 4, 1);
    from.fill(WHITE);
    std::vector<std::uint32_t> before = to.pixels;
    stretchToFit({from.pixels.data(), 0, 4, 16}, to.target());
    stretchToFit({nullptr, 4, 4, 16}, to.target());
    stretchToFit(from.source(), {to.pixels.data(), 4, 0, 20});
    EXPECT_EQ(to.pixels, before);
}

// Growing, shrinking, mixed and equal, with the program's real client sizes among them.
const int REGION_SIZES[][4] = {{800, 600, 798, 575}, {800, 600, 784, 561},  {800, 600, 1920, 1061},
                               {800, 600, 800, 600}, {800, 600, 1000, 400}, {100, 37, 33, 91},
                               {45, 7, 45, 3},       {1, 1, 5, 3},          {37, 50, 36, 49},
                               {7, 5, 3, 2},         {16, 16, 61, 16},      {99, 98, 50, 49}};

// Some way into [-2, size + 2): rects may hang over either edge, or be empty.
PixelBounds anyRect(std::mt19937& random, int width, int height) {
    std::uniform_int_distribution<int> x(-2, width + 2), y(-2, height + 2);
    int left = x(random), right = x(random), top = y(random), bottom = y(random);
    return {std::min(left, right), std::min(top, bottom), std::max(left, right),
            std::max(top, bottom)};
}

bool isInside(PixelBounds b, int x, int y) {
    return x >= b.left && x < b.right && y >= b.top && y < b.bottom;
}

// Over any rect, a region's pixels are the whole stretch's; nothing outside it is written.
TEST(StretchRegion, FillsItsRectAsTheWholeStretchWouldAndNothingElse) {
    unsigned seed = std::random_device()();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    for (const auto& s : REGION_SIZES) {
        SCOPED_TRACE(sizesOf(s));
        const StretchPlan plan = planStretch(s[0], s[1], s[2], s[3]);
        Picture from = scrambled(s[0], s[1], 1), whole(s[2], s[3], 2);
        stretchWithPlan(plan, from.source(), whole.target());
        for (int n = 0; n < 12; ++n) {
            const PixelBounds rect = anyRect(random, s[2], s[3]);
            Picture region(s[2], s[3], 2);
            stretchRegion(plan, from.source(), region.target(), rect);
            int wrong = 0;
            for (int y = 0; y < s[3]; ++y) {
                for (int x = 0; x < region.pitch; ++x) {
                    const bool inside = x < s[2] && isInside(rect, x, y);
                    wrong += region.at(x, y) != (inside ? whole.at(x, y) : GUARD);
                }
            }
            EXPECT_EQ(wrong, 0) << "rect " << rect.left << "," << rect.top << " to " << rect.right
                                << "," << rect.bottom;
            EXPECT_EQ(region.pixels.back(), GUARD);
        }
    }
}

// Changing the source inside a rect changes the whole stretch only inside destinationOf it,
// which stays as narrow as one source pixel's reach allows.
TEST(DestinationOf, HoldsEveryPixelAChangedSourceRectReaches) {
    unsigned seed = std::random_device()();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    for (const auto& s : REGION_SIZES) {
        SCOPED_TRACE(sizesOf(s));
        const StretchPlan plan = planStretch(s[0], s[1], s[2], s[3]);
        Picture from = scrambled(s[0], s[1], 0), before(s[2], s[3]), after(s[2], s[3]);
        stretchWithPlan(plan, from.source(), before.target());
        for (int n = 0; n < 12; ++n) {
            const PixelBounds rect = anyRect(random, s[0], s[1]);
            for (int y = std::max(rect.top, 0); y < std::min(rect.bottom, s[1]); ++y) {
                for (int x = std::max(rect.left, 0); x < std::min(rect.right, s[0]); ++x) {
                    from.at(x, y) = static_cast<std::uint32_t>(random());
                }
            }
            stretchWithPlan(plan, from.source(), after.target());
            const PixelBounds reached = destinationOf(plan, rect);
            int outside = 0;
            for (int y = 0; y < s[3]; ++y) {
                for (int x = 0; x < s[2]; ++x) {
                    outside += after.at(x, y) != before.at(x, y) && !isInside(reached, x, y);
                }
            }
            EXPECT_EQ(outside, 0) << "rect " << rect.left << "," << rect.top << " to " << rect.right
                                  << "," << rect.bottom;
            before.pixels.swap(after.pixels);
        }
        // One source pixel reaches the destination pixels it is under, and, shrinking, the
        // one it straddles: no more than its share of them, plus one, along each axis.
        const int x = s[0] / 2, y = s[1] / 2;
        const PixelBounds one = destinationOf(plan, {x, y, x + 1, y + 1});
        EXPECT_GE(one.right - one.left, 1);
        EXPECT_LE(one.right - one.left, (s[2] + s[0] - 1) / s[0] + 1);
        EXPECT_GE(one.bottom - one.top, 1);
        EXPECT_LE(one.bottom - one.top, (s[3] + s[1] - 1) / s[1] + 1);
        const PixelBounds none = destinationOf(plan, {x, y, x, y + 5});
        EXPECT_TRUE(none.left >= none.right || none.top >= none.bottom);
    }
}

} // namespace
