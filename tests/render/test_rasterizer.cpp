// The aliased line rule, pixel for pixel, against an independent per-pixel reference.
// Endpoints on pixel centres and diamond corners, nudged by 1/16 pixel around them.
// Exact ties between rows and columns, 45 degrees, sub-pixel lines, seeded random lines.
// Buffers carry guard pixels that must never be written.
#include "d3d9/rasterizer.h"
#include "tests/support/image_compare.h"
#include "tests/support/line_reference.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::uint32_t BACKGROUND = 0xFF000000, INK = 0xFF00FF00, GUARD = 0xDEADBEEF;
const int SIZE = 24, BORDER = 4;

// A SIZE x SIZE target inside a frame of guard pixels, with a depth buffer likewise.
class GuardedTarget {
  public:
    GuardedTarget()
        : stride(SIZE + 2 * BORDER), pixels(stride * stride, GUARD),
          depths(stride * stride, 0x1234) {
        for (int y = 0; y < SIZE; ++y) {
            for (int x = 0; x < SIZE; ++x) {
                pixel(x, y) = BACKGROUND;
                depth(x, y) = 0xFFFF;
            }
        }
    }
    std::uint32_t& pixel(int x, int y) { return pixels[(y + BORDER) * stride + x + BORDER]; }
    std::uint16_t& depth(int x, int y) { return depths[(y + BORDER) * stride + x + BORDER]; }

    LineTarget target(DepthMode mode = {false, false, DepthCompare::always}) {
        return {{&pixel(0, 0), SIZE, SIZE, stride * 4},
                {&depth(0, 0), SIZE, SIZE, stride * 2},
                {0, 0, SIZE, SIZE},
                mode};
    }

    bool guardsIntact() const {
        for (int y = 0; y < stride; ++y) {
            for (int x = 0; x < stride; ++x) {
                bool frame = x < BORDER || y < BORDER || x >= BORDER + SIZE || y >= BORDER + SIZE;
                if (frame &&
                    (pixels[y * stride + x] != GUARD || depths[y * stride + x] != 0x1234)) {
                    return false;
                }
            }
        }
        return true;
    }

    Image image() {
        Image result;
        result.width = result.height = SIZE;
        for (int y = 0; y < SIZE; ++y) {
            for (int x = 0; x < SIZE; ++x) {
                result.pixels.push_back(pixel(x, y) & 0xFFFFFF);
            }
        }
        return result;
    }

  private:
    int stride;
    std::vector<std::uint32_t> pixels;
    std::vector<std::uint16_t> depths;
};

std::string describe(double x0, double y0, double x1, double y1) {
    std::ostringstream out;
    out << "(" << x0 << ", " << y0 << ") -> (" << x1 << ", " << y1 << ")";
    return out.str();
}

// Draws one line under a scissor and compares every pixel with the reference; returns the
// mismatches.
int drawAndCompare(double x0, double y0, double x1, double y1, const std::string& failureName,
                   PixelBounds scissor = {0, 0, SIZE, SIZE}) {
    GuardedTarget t;
    LineTarget target = t.target();
    target.scissor = scissor;
    drawLine(target, {x0, y0, 0.5}, {x1, y1, 0.5}, 0x1200FF00);
    std::vector<bool> expectedLit(SIZE * SIZE);
    for (Pixel p : referenceLinePixels(x0, y0, x1, y1, scissor)) {
        expectedLit[p.y * SIZE + p.x] = true;
    }
    Image actual = t.image(), diff = actual;
    int mismatches = 0;
    for (int j = 0; j < SIZE; ++j) {
        for (int i = 0; i < SIZE; ++i) {
            bool lit = t.pixel(i, j) == INK;
            bool expected = expectedLit[j * SIZE + i];
            diff.pixels[j * SIZE + i] = lit == expected ? 0 : 0xFFFFFF;
            if (lit != expected || (!lit && t.pixel(i, j) != BACKGROUND)) {
                ++mismatches;
            }
        }
    }
    EXPECT_TRUE(t.guardsIntact()) << describe(x0, y0, x1, y1);
    if (mismatches != 0) {
        saveFailureImages(failureName, actual, diff);
        ADD_FAILURE() << describe(x0, y0, x1, y1) << ": " << mismatches << " pixels differ";
    }
    return mismatches;
}

// The pixels a line draws into a target of its own, sorted like the reference's.
std::vector<Pixel> drawnPixels(double x0, double y0, double x1, double y1) {
    const int w = 320, h = 64;
    std::vector<std::uint32_t> pixels(w * h, BACKGROUND);
    LineTarget target = {{pixels.data(), w, h, w * 4},
                         {nullptr, 0, 0, 0},
                         {0, 0, w, h},
                         {false, false, DepthCompare::always}};
    drawLine(target, {x0, y0, 0.5}, {x1, y1, 0.5}, INK);
    std::vector<Pixel> lit;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (pixels[y * w + x] == INK) {
                lit.push_back({x, y});
            }
        }
    }
    return lit;
}

bool lights(const std::vector<Pixel>& pixels, int x, int y) {
    return std::find(pixels.begin(), pixels.end(), Pixel{x, y}) != pixels.end();
}

std::vector<Pixel> column(int x, int fromY, int toY) {
    std::vector<Pixel> pixels;
    for (int y = fromY; y < toY; ++y) {
        pixels.push_back({x, y});
    }
    return pixels;
}

TEST(LineRule, ExactTiesGoToTheUpperOrLeftPixel) {
    // Reaches y = 31.5 at x = 276.
    std::vector<Pixel> slanted = drawnPixels(280, 30, 256, 39);
    EXPECT_TRUE(lights(slanted, 276, 31));
    EXPECT_FALSE(lights(slanted, 276, 32));
    EXPECT_EQ(drawnPixels(120.5, 10, 120.5, 20), column(120, 10, 20));
    EXPECT_EQ(drawnPixels(120.5, 20, 120.5, 10), column(120, 11, 21));
    std::vector<Pixel> row = drawnPixels(10, 20.5, 14, 20.5);
    EXPECT_EQ(row, (std::vector<Pixel>{{10, 20}, {11, 20}, {12, 20}, {13, 20}}));
    // Halfway between columns at y = 0 and y = 2.
    std::vector<Pixel> steep = drawnPixels(10.5, 0, 12.5, 4);
    EXPECT_TRUE(lights(steep, 10, 0) && lights(steep, 11, 2));
    EXPECT_FALSE(lights(steep, 11, 0) || lights(steep, 12, 2));
    // 45 degrees counts as x-major: along the diamonds' edges it keeps the upper pixels.
    EXPECT_EQ(drawnPixels(0, 0.5, 4, 4.5), (std::vector<Pixel>{{0, 0}, {1, 1}, {2, 2}, {3, 3}}));
}

TEST(LineRule, SubPixelEndpointsAreDecidedByTheDiamond) {
    // Starts inside the diamond of (120, 30), before the centre column: in.
    EXPECT_TRUE(lights(drawnPixels(120.09, 30.17, 128.73, 53.77), 120, 30));
    // Ends inside the diamond of (64, 39), past the centre column: out.
    std::vector<Pixel> shallow = drawnPixels(40.31, 29.62, 64.10, 38.93);
    EXPECT_FALSE(lights(shallow, 64, 39));
    EXPECT_TRUE(lights(shallow, 63, 38));
    // Within one diamond nothing; leaving it, that one pixel.
    EXPECT_TRUE(drawnPixels(5.1, 5.1, 5.3, 5.2).empty());
    EXPECT_EQ(drawnPixels(5.1, 5.1, 5.45, 5.4), (std::vector<Pixel>{{5, 5}}));
}

TEST(LineRule, EndpointsHalfwayBetweenSubpixelsSnapAwayFromZero) {
    // x = 383.5 / 256 snaps to 1.5, the edge of the diamond of column 1, which is not its own.
    EXPECT_EQ(drawnPixels(767.0 / 512, 2, 4, 2), (std::vector<Pixel>{{2, 2}, {3, 2}}));
    // One subpixel less is inside it.
    EXPECT_TRUE(lights(drawnPixels(765.0 / 512, 2, 4, 2), 1, 2));
}

TEST(LineRule, IntegerEndpointsLightTheFirstPixelAndNotTheLast) {
    GuardedTarget t;
    drawLine(t.target(), {2, 3, 0}, {6, 3, 0}, 0x0000FF00);     // to the right
    drawLine(t.target(), {9, 7, 0}, {9, 4, 0}, 0x0000FF00);     // upwards
    drawLine(t.target(), {15, 15, 0}, {12, 12, 0}, 0x0000FF00); // diagonal, up-left
    std::vector<std::pair<int, int>> lit;
    for (int y = 0; y < SIZE; ++y) {
        for (int x = 0; x < SIZE; ++x) {
            if (t.pixel(x, y) == INK) {
                lit.push_back({x, y});
            }
        }
    }
    std::vector<std::pair<int, int>> expected = {{2, 3}, {3, 3}, {4, 3},   {5, 3},   {9, 5},
                                                 {9, 6}, {9, 7}, {13, 13}, {14, 14}, {15, 15}};
    std::sort(lit.begin(), lit.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(lit, expected);
}

TEST(LineRule, TieCasesAroundPixelCentresMatchTheReference) {
    const double nudges[] = {-1.0 / 16, 0.0, 1.0 / 16};
    // Endpoints on centres and on diamond corners (halfway between rows or columns), in
    // all eight directions, on the major-axis tie |dx| == |dy| (also along the diamonds'
    // edges), and lines shorter than a pixel.
    const double lines[][4] = {
        {3, 5, 15, 5},      {15, 5, 3, 5},      {5, 3, 5, 15},      {5, 15, 5, 3},
        {3, 3, 12, 12},     {12, 12, 3, 3},     {3, 12, 12, 3},     {12, 3, 3, 12},
        {2, 4, 18, 8},      {18, 8, 2, 4},      {4, 2, 8, 18},      {8, 18, 4, 2},
        {2, 4.5, 18, 4.5},  {18, 4.5, 2, 4.5},  {4.5, 2, 4.5, 18},  {4.5, 18, 4.5, 2},
        {2, 3.5, 18, 7.5},  {3.5, 2, 7.5, 18},  {2, 2.5, 10, 6.5},  {3.5, 5, 15.5, 9},
        {15.5, 9, 3.5, 5},  {5, 3.5, 9, 15.5},  {9, 15.5, 5, 3.5},  {2, 2.5, 12, 12.5},
        {12.5, 12, 2.5, 2}, {12, 2.5, 2, 12.5}, {2.5, 12, 12.5, 2}, {5, 5, 5.5, 5.25},
        {5.5, 5, 5, 5.5},   {6, 6.5, 6.5, 6},   {-0.5, 3, 4, 3},    {23.5, 20, 20, 23.5}};
    int failures = 0;
    for (const auto& l : lines) {
        for (double nx0 : nudges)
            for (double ny0 : nudges)
                for (double nx1 : nudges)
                    for (double ny1 : nudges) {
                        failures += drawAndCompare(l[0] + nx0, l[1] + ny0, l[2] + nx1, l[3] + ny1,
                                                   "line_tie") != 0;
                        if (failures > 5) {
                            return;
                        }
                    }
    }
}

// The tie is taken both where a walk starts and where a scissor cuts it, from one function.
// A scissor edge on either side of the tied row or column keeps the reference's pixels.
TEST(LineRule, ExactTiesUnderScissorsMatchTheReference) {
    // Along a tie, and ending on ties, in both directions on both axes.
    const double lines[][4] = {{2, 4.5, 18, 4.5}, {18, 4.5, 2, 4.5}, {4.5, 2, 4.5, 18},
                               {4.5, 18, 4.5, 2}, {2, 3.5, 18, 7.5}, {18, 7.5, 2, 3.5},
                               {3.5, 2, 7.5, 18}, {7.5, 18, 3.5, 2}};
    int failures = 0;
    for (const auto& l : lines) {
        for (int edge = 2; edge <= 9 && failures <= 5; ++edge) {
            for (PixelBounds scissor :
                 {PixelBounds{0, edge, SIZE, SIZE}, PixelBounds{0, 0, SIZE, edge},
                  PixelBounds{edge, 0, SIZE, SIZE}, PixelBounds{0, 0, edge, SIZE}}) {
                failures +=
                    drawAndCompare(l[0], l[1], l[2], l[3], "line_tie_scissor", scissor) != 0;
            }
        }
    }
}

TEST(LineRule, SeededRandomLinesMatchTheReferenceAndStayInside) {
    unsigned seed = std::random_device()();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::printf("line rule random seed: %u\n", seed);
    std::mt19937 random(seed);
    // Multiples of 1/256 from well outside the target to well outside it.
    std::uniform_int_distribution<int> coordinate(-8 * 256, (SIZE + 8) * 256);
    int failures = 0;
    for (int n = 0; n < 3000 && failures < 5; ++n) {
        double c[4];
        for (double& v : c) {
            v = coordinate(random) / 256.0;
        }
        failures += drawAndCompare(c[0], c[1], c[2], c[3], "line_random") != 0;
    }
}

TEST(LineRule, DepthIsTestedAndWrittenAsSixteenBitsOfTheInterpolatedZ) {
    GuardedTarget t;
    DepthMode lessEqual = {true, true, DepthCompare::lessEqual};
    // z from 0 at x = 0 to 1 at x = 16: pixel x holds round(x / 16 * 65535).
    drawLine(t.target(lessEqual), {0, 2, 0.0}, {16, 2, 1.0}, 0x00FF00);
    for (int x = 0; x < 16; ++x) {
        EXPECT_NEAR(t.depth(x, 2), std::lround(x / 16.0 * 65535), 1) << x;
    }
    // From x = 0.25: each pixel's depth is the line's at its own column.
    drawLine(t.target({true, true, DepthCompare::always}), {0.25, 8, 0.0}, {16.25, 8, 1.0},
             0x00FF00);
    for (int x = 1; x < 16; ++x) {
        EXPECT_NEAR(t.depth(x, 8), std::lround((x - 0.25) / 16.0 * 65535), 1) << x;
    }
    // A first pixel before the start takes the depth there, kept inside [0, 1].
    drawLine(t.target({true, true, DepthCompare::always}), {0.3, 11, 0.0}, {16.3, 11, 1.0},
             0x00FF00);
    drawLine(t.target({true, true, DepthCompare::always}), {15.7, 14, 1.0}, {-0.3, 14, 0.0},
             0x00FF00);
    EXPECT_EQ(t.pixel(0, 11), INK);
    EXPECT_EQ(t.depth(0, 11), 0);
    EXPECT_EQ(t.pixel(16, 14), INK);
    EXPECT_EQ(t.depth(16, 14), 0xFFFF);
    // A line at z = 0.5 crossing it passes where it is nearer (x > 8) and not elsewhere.
    drawLine(t.target(lessEqual), {0, 2, 0.5}, {16, 2, 0.5}, 0xFF0000);
    for (int x = 0; x < 16; ++x) {
        EXPECT_EQ(t.pixel(x, 2), x >= 8 ? 0xFFFF0000u : INK) << x;
    }
    // Without the test nothing is read or written.
    drawLine(t.target({false, true, DepthCompare::never}), {0, 5, 1.0}, {16, 5, 1.0}, 0x0000FF);
    EXPECT_EQ(t.pixel(3, 5), 0xFF0000FFu);
    EXPECT_EQ(t.depth(3, 5), 0xFFFF);
    EXPECT_TRUE(t.guardsIntact());
}

// A shaded line cut into pieces by scissors draws the pixels, colours and depths it draws
// whole, and its ends keep their own colours.
TEST(LineRule, ShadedLinesGiveEachPixelOneColourWhateverTheScissor) {
    unsigned seed = std::random_device()();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::printf("shaded line random seed: %u\n", seed);
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> coordinate(-4, SIZE + 4), z(0, 1), rhw(0.25, 2);
    std::uniform_int_distribution<int> channel(0, 255), cut(1, SIZE - 1);
    const DepthMode depth = {true, true, DepthCompare::lessEqual};
    for (int n = 0; n < 500; ++n) {
        ScreenPoint from = {coordinate(random), coordinate(random), z(random), rhw(random)};
        ScreenPoint to = {coordinate(random), coordinate(random), z(random), rhw(random)};
        Rgb a = {double(channel(random)), double(channel(random)), double(channel(random))};
        Rgb b = {double(channel(random)), double(channel(random)), double(channel(random))};
        PreparedLine line;
        if (!prepareShadedLine(from, to, a, b, &line)) {
            continue;
        }
        GuardedTarget whole, pieces;
        drawPreparedLine(whole.target(depth), line);
        int c = cut(random);
        for (PixelBounds scissor : {PixelBounds{0, 0, c, SIZE}, PixelBounds{c, 0, SIZE, SIZE}}) {
            LineTarget target = pieces.target(depth);
            target.scissor = scissor;
            drawPreparedLine(target, line);
        }
        ASSERT_EQ(whole.image().pixels, pieces.image().pixels)
            << describe(from.x, from.y, to.x, to.y);
        ASSERT_TRUE(whole.guardsIntact() && pieces.guardsIntact());
    }
}

TEST(LineRule, ShadedLinesEndInTheirEndsColours) {
    GuardedTarget t;
    PreparedLine line;
    // From pure red at x = 2 to pure blue at x = 18: the last pixel drawn (17) is nearly blue.
    ASSERT_TRUE(prepareShadedLine({2, 5, 0.5}, {18, 5, 0.5}, {255, 0, 0}, {0, 0, 255}, &line));
    drawPreparedLine(t.target(), line);
    EXPECT_EQ(t.pixel(2, 5), 0xFFFF0000u);
    EXPECT_EQ(t.pixel(10, 5), 0xFF7F007Fu); // 127.5 each: halves go down
    EXPECT_EQ(t.pixel(17, 5), 0xFF1000EFu);
}

TEST(LineRule, WildCoordinatesNeverWriteOutsideTheTarget) {
    const double inf = INFINITY, huge = 3.4e38;
    const double values[] = {NAN,   inf,       -inf,       huge, -huge, 1e30,
                             -1e30, 1048576.5, -1048576.5, -0.5, 23.5,  12};
    GuardedTarget t;
    DepthMode depth = {true, true, DepthCompare::always};
    int lines = 0;
    for (double a : values) {
        for (double b : values) {
            drawLine(t.target(depth), {a, 12, 0.5}, {b, -b, 0.5}, 0x00FF00);
            drawLine(t.target(depth), {12, a, b}, {b, 3, a}, 0x00FF00);
            lines += 2;
        }
    }
    int lit = 0;
    for (int y = 0; y < SIZE; ++y) {
        for (int x = 0; x < SIZE; ++x) {
            lit += t.pixel(x, y) == INK;
        }
    }
    EXPECT_TRUE(t.guardsIntact());
    EXPECT_GT(lit, 0); // the finite ones do draw
    EXPECT_LE(lit, lines * SIZE);
}

} // namespace

// Depth-tested lines, shallow and steep, either way, under scissors of any width, over
// depths already there. A pixel on the line is drawn exactly when its own depth passes
// against what is stored, and its depth is the line's interpolated z.
class DepthRunTest : public ::testing::Test {
  protected:
    static constexpr int W = 72, H = 12;
    std::vector<std::uint32_t> pixels = std::vector<std::uint32_t>(W * H);
    std::vector<std::uint16_t> depths = std::vector<std::uint16_t>(W * H);

    LineTarget target(PixelBounds scissor, DepthMode mode) {
        return {{pixels.data(), W, H, W * 4}, {depths.data(), W, H, W * 2}, scissor, mode};
    }
};

TEST_F(DepthRunTest, EachPixelPassesOnItsOwnDepthAgainstWhatIsStored) {
    unsigned seed = std::random_device()();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> x(-10, W + 10), y(-1, H + 1), z(0, 1);
    std::uniform_int_distribution<int> left(0, W - 1), anyDepth(0, 0xFFFF);
    const PixelBounds whole = {0, 0, W, H};
    int checked = 0;
    for (int n = 0; n < 4000; ++n) {
        // Mostly shallow lines: runs of many pixels in a row; every fourth a steep one,
        // whose runs go down or up a column.
        ScreenPoint from = {x(random), y(random), z(random)};
        ScreenPoint to = {x(random), from.y + (y(random) - H / 2.0) / 8, z(random)};
        if (n % 4 == 3) {
            to = {from.x + (x(random) - W / 2.0) / 24, y(random), z(random)};
        }
        int l = left(random);
        PixelBounds scissor = n % 2 ? whole : PixelBounds{l, 0, l + 1 + left(random) % (W - l), H};
        DepthCompare compare = static_cast<DepthCompare>(1 + n % 8);
        bool write = n % 3 != 0;

        // Where the line lies and its depth there: drawn alone, always passing.
        std::fill(pixels.begin(), pixels.end(), BACKGROUND);
        std::fill(depths.begin(), depths.end(), 0xFFFF);
        drawLine(target(whole, {true, true, DepthCompare::always}), from, to, INK);
        std::vector<bool> onLine(W * H);
        std::vector<std::uint16_t> own = depths;
        for (int i = 0; i < W * H; ++i) {
            onLine[i] = pixels[i] == INK;
        }
        // The same line over stored depths, some equal to its own.
        std::vector<std::uint16_t> stored(W * H);
        for (int i = 0; i < W * H; ++i) {
            stored[i] = random() % 4 == 0 ? own[i] : std::uint16_t(anyDepth(random));
        }
        std::fill(pixels.begin(), pixels.end(), BACKGROUND);
        depths = stored;
        drawLine(target(scissor, {true, write, compare}), from, to, INK);
        int wrong = 0;
        for (int i = 0; i < W * H; ++i) {
            int px = i % W;
            bool inside = onLine[i] && px >= scissor.left && px < scissor.right;
            bool drawn =
                inside && referenceDepthPasses(static_cast<int>(compare), own[i], stored[i]);
            wrong += (pixels[i] == INK) != drawn;
            wrong += depths[i] != (drawn && write ? own[i] : stored[i]);
            checked += inside;
        }
        ASSERT_EQ(wrong, 0) << describe(from.x, from.y, to.x, to.y) << " compare "
                            << static_cast<int>(compare) << " write " << write;
    }
    EXPECT_GT(checked, 4000 * 8); // the lines did draw: about 40,000 with this mix
}

TEST_F(DepthRunTest, DepthAlongRunsFollowsTheLineEitherWay) {
    const PixelBounds whole = {0, 0, W, H};
    // z 0.25 at the first end to 0.75 at the second: along rows one row down over 64
    // columns, and down a column one column over 11 rows.
    struct Case {
        ScreenPoint a, b;
        bool alongRows;
        int pixels;
    };
    const Case cases[] = {{{0, 3.2, 0.25}, {64, 4.1, 0.75}, true, 64},
                          {{3.2, 0, 0.25}, {4.1, 11, 0.75}, false, 11}};
    for (const Case& c : cases) {
        for (bool forward : {true, false}) {
            std::fill(pixels.begin(), pixels.end(), BACKGROUND);
            std::fill(depths.begin(), depths.end(), 0xFFFF);
            drawLine(target(whole, {true, true, DepthCompare::lessEqual}), forward ? c.a : c.b,
                     forward ? c.b : c.a, INK);
            const double length = c.alongRows ? c.b.x - c.a.x : c.b.y - c.a.y;
            int drawn = 0;
            for (int i = 0; i < W * H; ++i) {
                if (pixels[i] == INK) {
                    const double along = c.alongRows ? i % W : i / W;
                    const double expected = (0.25 + 0.5 * along / length) * 65535;
                    EXPECT_NEAR(depths[i], expected, 1.0)
                        << "pixel " << i % W << ", " << i / W << " forward " << forward;
                    ++drawn;
                }
            }
            EXPECT_EQ(drawn, c.pixels) << "along rows " << c.alongRows << " forward " << forward;
        }
    }
}
