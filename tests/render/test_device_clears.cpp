// Clears that reset only what was drawn since the last one must leave exactly the picture a
// full fill leaves: each frame of a long-lived device is compared with the same frame drawn
// by a fresh one, whatever happened to the buffers in between.
#include "tests/support/device_helpers.h"

#include <d3d9.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// Rows of a width that is no multiple of 16, so that blocks of the marks straddle rows, and a
// last block that is short.
constexpr int WIDTH = 100, HEIGHT = 63;

using Vertex = LineTestVertex;

// Owns one Direct3D object and one device for as long as it lives, and does all drawing and
// reading through them. A constructor cannot report failure, so if either creation fails `device`
// stays null, and callers must check it before using the object.
class Headless {
  public:
    Headless() {
        direct3d = Direct3DCreate9(D3D_SDK_VERSION);
        D3DPRESENT_PARAMETERS pp = windowedParameters(WIDTH, HEIGHT);
        if (direct3d != nullptr &&
            direct3d->CreateDevice(0, D3DDEVTYPE_HAL, NULL, D3DCREATE_SOFTWARE_VERTEXPROCESSING,
                                   &pp, &device) == D3D_OK) {
            // The vertices carry a colour and no normal, so with lighting on their colours would
            // not reach the pixels as given.
            device->SetRenderState(D3DRS_LIGHTING, FALSE);
            D3DMATRIX projection = pixelProjection(WIDTH, HEIGHT);
            device->SetTransform(D3DTS_PROJECTION, &projection);
            // Must agree with the member order of Vertex: position first, then colour.
            device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
        }
    }
    ~Headless() {
        if (device != nullptr) {
            device->Release();
        }
        if (direct3d != nullptr) {
            direct3d->Release();
        }
    }

    // Takes vertices in pairs, one line per pair, so the 126 of crowd() make 63 lines. It clears
    // nothing itself: what is already in the colour and depth buffers stays under the new lines.
    void lines(const std::vector<Vertex>& vertices) {
        IDirect3DVertexBuffer9* buffer = createFilledBuffer(device, vertices);
        ASSERT_NE(buffer, nullptr);
        device->SetStreamSource(0, buffer, 0, sizeof(Vertex));
        EXPECT_EQ(device->DrawPrimitive(D3DPT_LINELIST, 0, UINT(vertices.size() / 2)), D3D_OK);
        // Unbinding drops the device's own hold on the buffer, so the release below is the last
        // one here.
        device->SetStreamSource(0, NULL, 0, 0);
        buffer->Release();
    }

    // Runs `use` on the back buffer's pixels under a lock with `flags`.
    void withPixels(DWORD flags, const std::function<void(std::uint32_t*, int)>& use) {
        IDirect3DSurface9* surface = nullptr;
        ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &surface), D3D_OK);
        D3DLOCKED_RECT locked;
        ASSERT_EQ(surface->LockRect(&locked, NULL, flags), D3D_OK);
        // Pitch counts bytes. Divided by 4 it counts 32-bit pixels, so callers reach column x of
        // row y as p[y * pitch + x].
        use(static_cast<std::uint32_t*>(locked.pBits), locked.Pitch / 4);
        surface->UnlockRect();
        surface->Release();
    }

    // Copies WIDTH pixels of each row and leaves out the padding up to the pitch, so pictures from
    // two devices compare index by index even if their pitches differ.
    std::vector<std::uint32_t> picture() {
        std::vector<std::uint32_t> pixels;
        withPixels(D3DLOCK_READONLY, [&](std::uint32_t* p, int pitch) {
            for (int y = 0; y < HEIGHT; ++y) {
                pixels.insert(pixels.end(), p + y * pitch, p + y * pitch + WIDTH);
            }
        });
        return pixels;
    }

    IDirect3D9* direct3d = nullptr;
    IDirect3DDevice9* device = nullptr;
};

// Lines of every slope, all at depth z, some crossing each other.
std::vector<Vertex> figure(float z, D3DCOLOR colour) {
    // Each entry is x0, y0, x1, y1 in pixels. Some ends lie past the right edge at 100, such as
    // 125 and 127, so clipped lines are covered too.
    const float ends[][4] = {{2, 10, 125, 10}, {0, 0, 127, 63},  {40, 0, 50, 63},
                             {120, 2, 3, 60},  {64, 60, 66, 1},  {10, 50, 100, 45},
                             {5, 5, 5.5f, 40}, {90, 63, 127, 30}};
    std::vector<Vertex> v;
    for (const auto& e : ends) {
        v.push_back({e[0], e[1], z, colour});
        v.push_back({e[2], e[3], z, colour});
    }
    return v;
}

// More pixels than are worth resetting one by one.
std::vector<Vertex> crowd() {
    std::vector<Vertex> v;
    for (int y = 0; y < HEIGHT; ++y) {
        v.push_back({0, float(y), 0.5f, 0xFFFF00FF});
        v.push_back({float(WIDTH), float(y) + 0.25f, 0.5f, 0xFFFF00FF});
    }
    return v;
}

struct Frame {
    D3DCOLOR clearColour;
    bool oneClearCall;
    std::vector<Vertex> vertices;
};

// Both devices get their frame through here, so they differ only in what came before. Depth is
// cleared to 1, the farthest value, so that lines at any depth used here can pass.
void drawFrame(Headless* h, const Frame& frame) {
    if (frame.oneClearCall) {
        h->device->Clear(0, NULL, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, frame.clearColour, 1, 0);
    } else {
        h->device->Clear(0, NULL, D3DCLEAR_TARGET, frame.clearColour, 1, 0);
        h->device->Clear(0, NULL, D3DCLEAR_ZBUFFER, frame.clearColour, 1, 0);
    }
    h->lines(frame.vertices);
}

struct Step {
    const char* name;
    std::function<void(Headless*)> before; // done to the long-lived device after its last frame
    Frame frame;
};

// The order of the steps matters: each one starts from what the last left in the kept device's
// buffers. Every frame begins with a clear of the whole target, so none of that may show.
TEST(DeviceClears, EveryFrameMatchesAFreshDevicesWhateverCameBefore) {
    const D3DCOLOR BLACK = 0xFF000000, BLUE = 0xFF0000FF;
    // Both figures cover the same pixels. If a clear missed the 0.2 left by near, far at 0.6 would
    // fail the default less-or-equal test there and its lines would be missing.
    const auto near = figure(0.2f, 0xFF00FF00), far = figure(0.6f, 0xFFFFFF00);
    auto nothing = [](Headless*) {};
    const std::vector<Step> steps = {
        {"first frame", nothing, {BLACK, false, near}},
        {"behind the last frame's lines", nothing, {BLACK, false, far}},
        {"in front again", nothing, {BLACK, true, near}},
        {"another clear colour", nothing, {BLUE, false, far}},
        {"back to black", nothing, {BLACK, false, near}},
        {"after a read-only lock",
         [](Headless* h) { h->withPixels(D3DLOCK_READONLY, [](std::uint32_t*, int) {}); },
         {BLACK, false, far}},
        {"after a lock that wrote",
         [](Headless* h) {
             h->withPixels(0, [](std::uint32_t* p, int pitch) {
                 // Changes a pixel with neither a draw nor a clear, so the next clear has to reset
                 // it without having seen a line there.
                 p[3 * pitch + 3] = 0xFFFF0000;
                 p[60 * pitch + 100] = 0xFFFF0000;
             });
         },
         {BLACK, false, near}},
        {"after a clear of a rect",
         [](Headless* h) {
             D3DRECT r = {20, 20, 30, 30};
             // Covers columns and rows 20 to 29, as right and bottom are exclusive. Depth 0 is the
             // nearest value: left behind, it would hide the next frame's lines at 0.6.
             h->device->Clear(1, &r, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF00FF00, 0.0f, 0);
         },
         {BLACK, false, far}},
        {"after a clear of a smaller viewport",
         [](Headless* h) {
             D3DVIEWPORT9 half = {0, 0, WIDTH / 2, HEIGHT / 2, 0, 1},
                          whole = {0, 0, WIDTH, HEIGHT, 0, 1};
             h->device->SetViewport(&half);
             h->device->Clear(0, NULL, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF808080, 0.0f, 0);
             // A clear is confined to the viewport, so the whole one must be back before the
             // frame's own clear, or only the 50 by 31 corner would be reset.
             h->device->SetViewport(&whole);
         },
         {BLACK, false, near}},
        {"after a depth clear to 0",
         [](Headless* h) { h->device->Clear(0, NULL, D3DCLEAR_ZBUFFER, 0, 0.0f, 0); },
         {BLACK, false, far}},
        {"after lines drawn with no clear",
         [&](Headless* h) { h->lines(figure(0.1f, 0xFF00FFFF)); },
         {BLACK, true, far}},
        {"many lines", nothing, {BLACK, false, crowd()}},
        {"after many lines", nothing, {BLACK, false, near}},
        {"many lines, then a different colour", nothing, {BLACK, false, crowd()}},
        {"blue after many lines", nothing, {BLUE, false, far}},
    };
    Headless kept;
    ASSERT_NE(kept.device, nullptr);
    for (const Step& step : steps) {
        step.before(&kept);
        drawFrame(&kept, step.frame);
        Headless fresh;
        ASSERT_NE(fresh.device, nullptr);
        drawFrame(&fresh, step.frame);
        // Reading the kept device locks its back buffer read-only, so such a lock falls between
        // every two of its frames, not just in the step named for it.
        std::vector<std::uint32_t> expected = fresh.picture(), actual = kept.picture();
        int wrong = 0;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            wrong += expected[i] != actual[i];
        }
        // A count keeps the failure message short, and EXPECT lets the later steps run after a
        // mismatch.
        EXPECT_EQ(wrong, 0) << step.name;
    }
}

} // namespace
