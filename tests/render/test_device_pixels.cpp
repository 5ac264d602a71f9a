// Pixels drawn through the software device: clears, the vertex pipeline (transforms,
// clipping at the near and far planes, the guard band, the viewport's pixels), the depth test, and
// wild floats.
#include "tests/support/device_helpers.h"
#include "tests/support/image_compare.h"
#include "tests/support/line_reference.h"

#include <d3d9.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

namespace {

const std::uint32_t BLACK = 0x000000, GREEN = 0x00FF00, YELLOW = 0xFFFF00;

using Vertex = LineTestVertex;

D3DMATRIX identity() {
    D3DMATRIX m = {};
    m._11 = m._22 = m._33 = m._44 = 1;
    return m;
}

// Left-handed perspective with the usual z range [near, far] -> [0, 1].
D3DMATRIX perspective(double fovY, double aspect, double zn, double zf) {
    D3DMATRIX m = {};
    double yScale = 1 / std::tan(fovY / 2);
    m._11 = static_cast<float>(yScale / aspect);
    m._22 = static_cast<float>(yScale);
    m._33 = static_cast<float>(zf / (zf - zn));
    m._34 = 1;
    m._43 = static_cast<float>(-zn * zf / (zf - zn));
    return m;
}

class DevicePixels : public ::testing::Test {
  protected:
    IDirect3D9* direct3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    int width = 64, height = 32;

    void SetUp() override { open(64, 32); }
    void TearDown() override { close(); }

    void open(int w, int h) {
        close();
        width = w;
        height = h;
        direct3d = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(direct3d, nullptr);
        D3DPRESENT_PARAMETERS pp = windowedParameters(UINT(w), UINT(h));
        ASSERT_EQ(direct3d->CreateDevice(0, D3DDEVTYPE_HAL, NULL,
                                         D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &device),
                  D3D_OK);
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
        device->SetTransform(D3DTS_PROJECTION, &pixelFit());
        clear();
    }
    void close() {
        if (device) {
            device->Release();
        }
        if (direct3d) {
            direct3d->Release();
        }
        device = nullptr;
        direct3d = nullptr;
    }
    const D3DMATRIX& pixelFit() {
        static D3DMATRIX m;
        m = pixelProjection(width, height);
        return m;
    }
    void clear(float z = 1.0f) {
        ASSERT_EQ(device->Clear(0, NULL, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, z, 0),
                  D3D_OK);
    }
    HRESULT draw(D3DPRIMITIVETYPE type, const std::vector<Vertex>& vertices, UINT count) {
        IDirect3DVertexBuffer9* buffer = createFilledBuffer(device, vertices);
        if (buffer == nullptr) {
            return E_FAIL;
        }
        device->SetStreamSource(0, buffer, 0, sizeof(Vertex));
        device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
        HRESULT result = device->DrawPrimitive(type, 0, count);
        device->SetStreamSource(0, NULL, 0, 0);
        buffer->Release();
        return result;
    }
    void lines(const std::vector<Vertex>& vertices) {
        ASSERT_EQ(draw(D3DPT_LINELIST, vertices, static_cast<UINT>(vertices.size() / 2)), D3D_OK);
    }
};

std::vector<std::pair<int, int>> litPixels(const Image& image) {
    std::vector<std::pair<int, int>> lit;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            if (image.at(x, y) != BLACK) {
                lit.push_back({x, y});
            }
        }
    }
    return lit;
}

// Compares the lit pixels with the expected ones, leaving images behind on failure.
void expectLit(const Image& image, std::vector<std::pair<int, int>> expected,
               const std::string& name) {
    std::sort(expected.begin(), expected.end(), [](auto a, auto b) {
        return std::tie(a.second, a.first) < std::tie(b.second, b.first);
    });
    std::vector<std::pair<int, int>> lit = litPixels(image);
    EXPECT_EQ(lit, expected) << name;
    if (lit != expected) {
        Image diff = image;
        std::fill(diff.pixels.begin(), diff.pixels.end(), 0);
        for (auto p : expected) {
            diff.pixels[p.second * image.width + p.first] ^= 0xFFFFFF;
        }
        for (auto p : lit) {
            diff.pixels[p.second * image.width + p.first] ^= 0xFFFFFF;
        }
        saveFailureImages(name, image, diff);
    }
}

TEST_F(DevicePixels, ClearFillsTheTargetAndRectsClippedToIt) {
    ASSERT_EQ(device->Clear(0, NULL, D3DCLEAR_TARGET, 0x00123456, 1.0f, 0), D3D_OK);
    IDirect3DSurface9* surface = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &surface), D3D_OK);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(surface->LockRect(&locked, NULL, D3DLOCK_READONLY), D3D_OK);
    const auto* last = reinterpret_cast<const std::uint32_t*>(
        static_cast<const unsigned char*>(locked.pBits) + (height - 1) * locked.Pitch);
    EXPECT_EQ(last[width - 1], 0xFF123456u) << "X8 stored as opaque";
    surface->UnlockRect();
    surface->Release();
    for (std::uint32_t pixel : readBackBuffer(device).pixels) {
        ASSERT_EQ(pixel, 0x123456u);
    }

    const D3DRECT rects[] = {{-5, -5, 3, 2}, {60, 30, 100, 100}, {10, 10, 10, 20}};
    ASSERT_EQ(device->Clear(3, rects, D3DCLEAR_TARGET, 0xFFFFFFFF, 1.0f, 0), D3D_OK);
    Image image = readBackBuffer(device);
    int white = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            bool inside = (x < 3 && y < 2) || (x >= 60 && y >= 30);
            EXPECT_EQ(image.at(x, y), inside ? 0xFFFFFFu : 0x123456u) << x << "," << y;
            white += inside;
        }
    }
    EXPECT_EQ(white, 6 + 8);
}

TEST_F(DevicePixels, LineStripLightsEachSharedVertexOnceInTheVertexColour) {
    std::vector<Vertex> square = {{10, 10, 0.5f, 0x00FFFF00},
                                  {20, 10, 0.5f, 0x00FFFF00},
                                  {20, 20, 0.5f, 0x00FFFF00},
                                  {10, 20, 0.5f, 0x00FFFF00},
                                  {10, 10, 0.5f, 0x00FFFF00}};
    ASSERT_EQ(draw(D3DPT_LINESTRIP, square, 4), D3D_OK);
    std::vector<std::pair<int, int>> expected;
    for (int k = 0; k < 10; ++k) {
        expected.push_back({10 + k, 10});
        expected.push_back({20, 10 + k});
        expected.push_back({20 - k, 20});
        expected.push_back({10, 20 - k});
    }
    Image image = readBackBuffer(device);
    expectLit(image, expected, "line_strip");
    EXPECT_EQ(image.at(15, 10), YELLOW);
}

TEST_F(DevicePixels, DepthStatesDecideWhichOfTwoCrossingLinesShows) {
    // Green lies behind yellow; they cross at (30, 16).
    const std::vector<Vertex> green = {{4, 16, 0.6f, GREEN}, {60, 16, 0.6f, GREEN}};
    const std::vector<Vertex> yellow = {{30, 2, 0.3f, YELLOW}, {30, 30, 0.3f, YELLOW}};
    struct Case {
        DWORD zEnable, zWrite, zFunc;
        float clearZ;
        std::uint32_t greenFirst, yellowFirst; // colour at the crossing
    } cases[] = {
        {TRUE, TRUE, D3DCMP_LESSEQUAL, 1.0f, YELLOW, YELLOW}, // the nearer wins
        {FALSE, TRUE, D3DCMP_LESSEQUAL, 1.0f, YELLOW, GREEN}, // the later wins
        {TRUE, FALSE, D3DCMP_LESSEQUAL, 1.0f, YELLOW, GREEN}, // nothing remembered
        {TRUE, TRUE, D3DCMP_GREATER, 0.0f, GREEN, GREEN},     // the farther wins
        {TRUE, TRUE, D3DCMP_LESS, 0.6f, YELLOW, YELLOW},      // green fails everywhere
    };
    for (const Case& c : cases) {
        for (bool greenFirst : {true, false}) {
            device->SetRenderState(D3DRS_ZENABLE, c.zEnable);
            device->SetRenderState(D3DRS_ZWRITEENABLE, c.zWrite);
            device->SetRenderState(D3DRS_ZFUNC, c.zFunc);
            clear(c.clearZ);
            lines(greenFirst ? green : yellow);
            lines(greenFirst ? yellow : green);
            Image image = readBackBuffer(device);
            EXPECT_EQ(image.at(30, 16), greenFirst ? c.greenFirst : c.yellowFirst)
                << "case zfunc " << c.zFunc << " zenable " << c.zEnable << " zwrite " << c.zWrite
                << (greenFirst ? ", green first" : ", yellow first");
            EXPECT_EQ(image.at(31, 16), c.zFunc == D3DCMP_LESS && c.clearZ == 0.6f ? BLACK : GREEN);
        }
    }
}

TEST_F(DevicePixels, NearAndFarPlanesCutALineWhereItCrossesThem) {
    const double zn = 1, zf = 100, fov = M_PI / 4, aspect = double(width) / height;
    D3DMATRIX projection = perspective(fov, aspect, zn, zf);
    device->SetTransform(D3DTS_PROJECTION, &projection);
    const Vertex a = {-0.2f, 0, 0.5f, GREEN}, b = {30, 0, 150, GREEN};
    // Where the line meets each plane, projected independently in view space.
    auto screenXAtDepth = [&](double z) {
        double t = (z - a.z) / (double(b.z) - a.z);
        double x = a.x + t * (double(b.x) - a.x);
        return width / 2.0 * (1 + (1 / std::tan(fov / 2) / aspect) * x / z);
    };
    double nearX = screenXAtDepth(zn), farX = screenXAtDepth(zf);
    for (double x : {nearX, farX}) {
        ASSERT_GT(std::fabs(x - std::floor(x) - 0.5), 0.01) << "keep the cut away from a tie";
        ASSERT_GT(x, 1);
        ASSERT_LT(x, width - 1);
    }
    int row = height / 2;
    // Along a row of centres the line leaves each diamond half a pixel past its centre.
    std::vector<std::pair<int, int>> forward, backward;
    for (int x = int(std::floor(nearX + 0.5)); x + 0.5 <= farX; ++x) {
        forward.push_back({x, row});
    }
    for (int x = int(std::floor(farX + 0.5)); x - 0.5 >= nearX; --x) {
        backward.push_back({x, row});
    }
    lines({a, b});
    expectLit(readBackBuffer(device), forward, "near_far_forward");
    clear();
    lines({b, a});
    expectLit(readBackBuffer(device), backward, "near_far_backward");
}

TEST_F(DevicePixels, LinesOffTheScreenAreCutAtItsEdgesAndAtTheViewport) {
    lines({{-20, 5, 0.5f, GREEN},
           {100, 5, 0.5f, GREEN},
           {-10, -10, 0.5f, GREEN},
           {40, 40, 0.5f, GREEN},
           {70, 3, 0.5f, GREEN},
           {90, 20, 0.5f, GREEN}});
    std::vector<std::pair<int, int>> expected;
    for (int x = 0; x < width; ++x) {
        if (x != 5) {
            expected.push_back({x, 5});
        }
    }
    for (int k = 0; k < height; ++k) {
        expected.push_back({k, k});
    }
    expectLit(readBackBuffer(device), expected, "edges");

    // A viewport maps clip space onto its rectangle and nothing is drawn outside it.
    // (Clear covers only the viewport, so clear before setting it.)
    clear();
    D3DVIEWPORT9 viewport = {8, 4, 16, 8, 0, 1};
    ASSERT_EQ(device->SetViewport(&viewport), D3D_OK);
    lines({{-20, 16, 0.5f, GREEN},
           {100, 16, 0.5f, GREEN},
           {32, -20, 0.5f, GREEN},
           {32, 60, 0.5f, GREEN}});
    expected.clear();
    for (int k = 0; k < 16; ++k) {
        if (k != 8) {
            expected.push_back({8 + k, 8}); // clip y 0 lands on the viewport's middle row
        }
    }
    for (int k = 0; k < 8; ++k) {
        expected.push_back({16, 4 + k});
    }
    expectLit(readBackBuffer(device), expected, "viewport");
}

// Lines are cut to the viewport's pixels, not at the clip volume's edges, which on the left
// and top run through the first column's and row's centres.
TEST_F(DevicePixels, LinesAtTheLeftAndTopEdgesKeepTheirFirstColumnAndRow) {
    open(64, 64);
    lines({{-0.25f, 0, 0.5f, GREEN}, {-0.25f, 49, 0.5f, GREEN}});
    std::vector<std::pair<int, int>> expected;
    for (int y = 0; y < 49; ++y) {
        expected.push_back({0, y});
    }
    expectLit(readBackBuffer(device), expected, "left_edge");

    // Leaving through the left and the top edges: the last column and row on screen stay.
    clear();
    lines({{10, 5, 0.5f, GREEN},
           {-10, 5, 0.5f, GREEN},
           {30, 10, 0.5f, GREEN},
           {30, -10, 0.5f, GREEN}});
    expected.clear();
    for (int k = 0; k <= 10; ++k) {
        expected.push_back({k, 5});
        expected.push_back({30, k});
    }
    expectLit(readBackBuffer(device), expected, "leaving");
}

// A viewport at (1, 1) mapped from buffer coordinates: lines exactly on its first column
// and row, whatever the float rounding of the mapping, are drawn there.
TEST_F(DevicePixels, LinesOnAViewportsFirstColumnAndRowAreDrawn) {
    for (DWORD size : {7u, 10u, 30u, 45u, 60u}) {
        clear();
        D3DVIEWPORT9 viewport = {1, 1, size, 30, 0, 1};
        ASSERT_EQ(device->SetViewport(&viewport), D3D_OK);
        D3DMATRIX projection = pixelProjection(int(size), 30);
        projection._41 = -1 - projection._11; // buffer x 1 to clip x -1
        projection._42 = 1 - projection._22;
        device->SetTransform(D3DTS_PROJECTION, &projection);
        lines({{1, 4, 0.5f, GREEN}, {1, 9, 0.5f, GREEN}, {3, 1, 0.5f, GREEN}, {6, 1, 0.5f, GREEN}});
        std::vector<std::pair<int, int>> expected;
        for (int k = 0; k < 5; ++k) {
            expected.push_back({1, 4 + k});
        }
        for (int k = 0; k < 3; ++k) {
            expected.push_back({3 + k, 1});
        }
        expectLit(readBackBuffer(device), expected, "viewport_edge_" + std::to_string(size));
        D3DVIEWPORT9 whole = {0, 0, DWORD(width), DWORD(height), 0, 1};
        device->SetViewport(&whole);
    }
}

// Lines reaching hundreds of millions of pixels away are cut far off the screen, and what
// is on it is what the rule gives for the whole line, exact ties included.
TEST_F(DevicePixels, LinesThatGoFarOffTheScreenDrawTheirPartOnIt) {
    const float far = 268435456; // 2^28
    lines({{5, 7, 0.5f, GREEN},
           {far, 7, 0.5f, GREEN},
           {0, 16, 0.5f, GREEN},
           {far, 16 + far / 2, 0.5f, GREEN},
           {40, 20, 0.5f, GREEN},
           {40 - far, 20 - far / 4, 0.5f, GREEN}});
    std::vector<std::pair<int, int>> expected;
    const PixelBounds screen = {0, 0, width, height};
    for (auto l : {std::vector<double>{5, 7, far, 7},
                   {0, 16, far, 16 + far / 2},
                   {40, 20, 40 - far, 20 - far / 4}}) {
        for (Pixel p : referenceLinePixels(l[0], l[1], l[2], l[3], screen)) {
            expected.push_back({p.x, p.y});
        }
    }
    ASSERT_GT(expected.size(), 100u);
    expectLit(readBackBuffer(device), expected, "far_off_screen");
}

// Red, green or blue (`shift` 16, 8, 0) of the pixels of a row, from x0 on.
std::vector<int> channelAlong(const Image& image, int y, int x0, int count, int shift) {
    std::vector<int> values;
    for (int x = x0; x < x0 + count; ++x) {
        values.push_back(int(image.at(x, y) >> shift & 0xFF));
    }
    return values;
}

// The expected values are what Wine's Direct3D 9 draws for the same lines: colour at each
// pixel's column, rounded to nearest, extrapolated for a first pixel before the start.
TEST_F(DevicePixels, GouraudShadingInterpolatesTheColoursAlongTheLine) {
    lines({{0.3f, 30.2f, 0.5f, BLACK},
           {10.6f, 30.2f, 0.5f, GREEN},
           {20.4f, 20, 0.5f, 0x808080},
           {30.4f, 20, 0.5f, 0xFFFFFF},
           {0, 10, 0.5f, BLACK},
           {10, 10, 0.5f, 0xFFFFFF}});
    Image image = readBackBuffer(device);
    EXPECT_EQ(channelAlong(image, 30, 1, 10, 8),
              (std::vector<int>{17, 42, 67, 92, 116, 141, 166, 191, 215, 240}));
    EXPECT_EQ(channelAlong(image, 20, 20, 10, 0),
              (std::vector<int>{123, 136, 148, 161, 174, 186, 199, 212, 225, 237}));
    // Exact halves go down.
    EXPECT_EQ(channelAlong(image, 10, 0, 9, 16),
              (std::vector<int>{0, 25, 51, 76, 102, 127, 153, 178, 204}));
}

TEST_F(DevicePixels, GouraudShadingIsPerspectiveCorrect) {
    open(256, 64);
    // Screen x = x / w and y = y / w, z / w = 0.5.
    D3DMATRIX projection = pixelProjection(256, 64);
    projection._31 = -1;
    projection._32 = 1;
    projection._33 = 0.5f;
    projection._34 = 1;
    projection._41 = projection._42 = projection._44 = 0;
    device->SetTransform(D3DTS_PROJECTION, &projection);
    lines({{0, 10, 1, BLACK}, {800, 40, 4, 0xFFFFFF}}); // (0, 10) at w 1 to (200, 10) at w 4
    Image image = readBackBuffer(device);
    const int xs[] = {2, 50, 100, 150, 199}, expected[] = {1, 20, 51, 109, 250};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(int(image.at(xs[i], 10) & 0xFF), expected[i]) << "x " << xs[i];
    }
}

// A cut takes the colour of the line where it cuts: halfway, as z crosses the near plane
// there, the line is the one starting at that point in the halfway colour.
TEST_F(DevicePixels, GouraudShadingOfACutLineStartsAtTheColourWhereItIsCut) {
    lines({{-10, 16.25f, -0.5f, 0xFE0000}, {50, 16.25f, 0.5f, 0x0000FE}});
    const Image cut = readBackBuffer(device);
    clear();
    lines({{20, 16.25f, 0, 0x7F007F}, {50, 16.25f, 0.5f, 0x0000FE}});
    const Image whole = readBackBuffer(device);
    EXPECT_FALSE(litPixels(whole).empty());
    EXPECT_EQ(cut.pixels, whole.pixels);
}

TEST_F(DevicePixels, FlatShadingTakesTheFirstVertexsColour) {
    const std::uint32_t RED = 0xFF0000, BLUE = 0x0000FF;
    device->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
    lines({{0, 3, 0.5f, RED}, {20, 3, 0.5f, BLUE}, {20, 6, 0.5f, BLUE}, {0, 6, 0.5f, RED}});
    Image image = readBackBuffer(device);
    EXPECT_EQ(channelAlong(image, 3, 0, 20, 0), std::vector<int>(20, 0));
    EXPECT_EQ(channelAlong(image, 3, 0, 20, 16), std::vector<int>(20, 255));
    EXPECT_EQ(channelAlong(image, 6, 1, 20, 16), std::vector<int>(20, 0));
    EXPECT_EQ(channelAlong(image, 6, 1, 20, 0), std::vector<int>(20, 255));
}

// With no lights, no ambient light and no emissive material, lit vertices are black.
TEST_F(DevicePixels, LinesDrawnWithLightingOnAreBlack) {
    device->SetRenderState(D3DRS_LIGHTING, TRUE);
    ASSERT_EQ(device->Clear(0, NULL, D3DCLEAR_TARGET, 0xFF404040, 1, 0), D3D_OK);
    lines({{2, 4, 0.5f, GREEN}, {12, 4, 0.5f, YELLOW}});
    Image image = readBackBuffer(device);
    for (int x = 2; x < 12; ++x) {
        EXPECT_EQ(image.at(x, 4), BLACK) << x;
    }
    EXPECT_EQ(image.at(12, 4), 0x404040u);
}

TEST_F(DevicePixels, WildFloatsNeverDrawOutsideTheBufferNorLeaveStrayColours) {
    const float inf = INFINITY, big = 3.4e38f;
    const float wild[] = {NAN, inf, -inf, big, -big, 1e30f, -1e30f, 0.0f};
    for (int size : {1, 64}) {
        open(size, size == 1 ? 1 : 32);
        D3DMATRIX good = pixelFit();
        D3DMATRIX degenerate = {};
        D3DMATRIX nanAspect = perspective(M_PI / 4, NAN, 1, 100);
        D3DMATRIX infAspect = perspective(M_PI / 4, INFINITY, 1, 100);
        for (const D3DMATRIX* projection : {&good, &degenerate, &nanAspect, &infAspect}) {
            device->SetTransform(D3DTS_PROJECTION, projection);
            for (float value : wild) {
                for (int element = 0; element < 16; ++element) {
                    D3DMATRIX world = identity();
                    world.m[element / 4][element % 4] = value;
                    device->SetTransform(D3DTS_WORLD, &world);
                    lines({{0, 0, 0.5f, GREEN},
                           {50, 20, 0.5f, GREEN},
                           {value, 3, 0.2f, GREEN},
                           {20, value, value, GREEN},
                           {-value, value, 0.5f, GREEN},
                           {value, -value, 0.9f, GREEN}});
                }
            }
        }
        Image image = readBackBuffer(device);
        std::size_t lit = 0;
        for (std::uint32_t pixel : image.pixels) {
            ASSERT_TRUE(pixel == BLACK || pixel == GREEN) << std::hex << pixel;
            lit += pixel == GREEN;
        }
        EXPECT_GT(lit, 0u) << "the finite lines are drawn";
    }
}

} // namespace
