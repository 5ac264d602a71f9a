// Present redoes only what changed in the window's pixels; whatever happened to the back
// buffer in between, the window must end exactly as a whole stretch of it would leave it.
#include "tests/support/device_helpers.h"

#include "d3d9/device.h"
#include "d3d9/stretch.h"
#include "win32/presentation.h"
#include "win32/win32_state.h"

#include <d3d9.h>
#include <windows.h>

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int WIDTH = 100, HEIGHT = 63; // rows that straddle the 16-pixel blocks

class DevicePresent : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        // The window's client area is not the back buffer's size: Present stretches.
        window = createShownWindow(L"present", 157, 48);
        ASSERT_NE(window, nullptr);
        direct3d = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(direct3d, nullptr);
        D3DPRESENT_PARAMETERS pp = windowedParameters(WIDTH, HEIGHT);
        pp.hDeviceWindow = window;
        pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
        ASSERT_EQ(direct3d->CreateDevice(0, D3DDEVTYPE_HAL, window,
                                         D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &device),
                  D3D_OK);
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
        D3DMATRIX projection = pixelProjection(WIDTH, HEIGHT);
        device->SetTransform(D3DTS_PROJECTION, &projection);
        device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    }

    void TearDown() override {
        releaseIfHeld(device);
        releaseIfHeld(direct3d);
        DestroyWindow(window);
    }

    void lines(const std::vector<LineTestVertex>& vertices) {
        IDirect3DVertexBuffer9* buffer = createFilledBuffer(device, vertices);
        ASSERT_NE(buffer, nullptr);
        device->SetStreamSource(0, buffer, 0, sizeof(LineTestVertex));
        device->DrawPrimitive(D3DPT_LINELIST, 0, UINT(vertices.size() / 2));
        device->SetStreamSource(0, NULL, 0, 0);
        buffer->Release();
    }

    void withBackBuffer(DWORD flags, const std::function<void(std::uint32_t*, int)>& use) {
        IDirect3DSurface9* surface = nullptr;
        ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &surface), D3D_OK);
        D3DLOCKED_RECT locked;
        ASSERT_EQ(surface->LockRect(&locked, NULL, flags), D3D_OK);
        use(static_cast<std::uint32_t*>(locked.pBits), locked.Pitch);
        surface->UnlockRect();
        surface->Release();
    }

    // Window pixels that differ from a whole stretch of the back buffer.
    int wrongWindowPixels() {
        ConstPixelRect shown;
        if (!presentationShown(window, &shown)) {
            ADD_FAILURE() << "no window pixels";
            return -1;
        }
        std::vector<std::uint32_t> expected(std::size_t(shown.width) * shown.height, 0);
        withBackBuffer(D3DLOCK_READONLY, [&](std::uint32_t* pixels, int pitch) {
            stretchToFit({pixels, WIDTH, HEIGHT, pitch},
                         {expected.data(), shown.width, shown.height, shown.width * 4});
        });
        int wrong = 0;
        for (int y = 0; y < shown.height; ++y) {
            for (int x = 0; x < shown.width; ++x) {
                wrong += shown.row(y)[x] != expected[std::size_t(y) * shown.width + x];
            }
        }
        return wrong;
    }

    // As the window system tells of it: an SDL window event, taken by the message pump.
    void windowSystemSays(Uint8 event) {
        SDL_Event e;
        std::memset(&e, 0, sizeof(e));
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = SDL_GetWindowID(findWindow(window)->sdl);
        e.window.event = event;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
        MSG msg;
        while (PeekMessageW(&msg, NULL, 0, 0, PM_REMOVE)) {
            DispatchMessageW(&msg);
        }
    }

    HWND window = nullptr;
    IDirect3D9* direct3d = nullptr;
    IDirect3DDevice9* device = nullptr;
};

// Lines of many slopes, moved by `shift` so that each frame draws somewhere else.
std::vector<LineTestVertex> figure(float shift, D3DCOLOR colour) {
    const float ends[][4] = {{2, 10, 95, 12}, {0, 0, 99, 62},  {40, 0, 50, 62},
                             {90, 2, 3, 60},  {64, 60, 66, 1}, {10, 50, 98, 45}};
    std::vector<LineTestVertex> v;
    for (const auto& e : ends) {
        v.push_back({e[0] + shift, e[1], 0.5f, colour});
        v.push_back({e[2] - shift, e[3], 0.5f, colour});
    }
    return v;
}

TEST_F(DevicePresent, TheWindowEndsAsAWholeStretchWouldLeaveIt) {
    const D3DCOLOR BLACK = 0xFF000000;
    auto frame = [&](float shift, D3DCOLOR clear) {
        device->Clear(0, NULL, D3DCLEAR_TARGET, clear, 1.0f, 0);
        device->Clear(0, NULL, D3DCLEAR_ZBUFFER, clear, 1.0f, 0);
        lines(figure(shift, 0xFF00FF00));
    };
    struct Step {
        const char* name;
        std::function<void()> draw;
    };
    const std::vector<Step> steps = {
        {"first frame", [&] { frame(0, BLACK); }},
        {"the lines moved", [&] { frame(3, BLACK); }},
        {"moved back", [&] { frame(0, BLACK); }},
        {"the same again", [&] { frame(0, BLACK); }},
        {"lines over the last frame, no clear", [&] { lines(figure(7, 0xFFFF0000)); }},
        {"another clear colour", [&] { frame(1, 0xFF0000FF); }},
        {"black again", [&] { frame(2, BLACK); }},
        {"a clear of a rect",
         [&] {
             D3DRECT r = {20, 20, 30, 30};
             device->Clear(1, &r, D3DCLEAR_TARGET, 0xFFFFFFFF, 1.0f, 0);
         }},
        {"after the rect", [&] { frame(4, BLACK); }},
        {"a lock that wrote",
         [&] {
             withBackBuffer(
                 0, [](std::uint32_t* p, int pitch) { p[5 * (pitch / 4) + 70] = 0xFFFF00FF; });
         }},
        {"after the lock", [&] { frame(5, BLACK); }},
        {"nothing drawn", [] {}},
    };
    for (const Step& step : steps) {
        step.draw();
        ASSERT_EQ(device->Present(NULL, NULL, NULL, NULL), D3D_OK);
        EXPECT_EQ(wrongWindowPixels(), 0) << step.name;
    }
}

// A moving view: every draw changes each frame, more of them than boxes are kept apart.
TEST_F(DevicePresent, AMovingViewOfManyDrawsEndsAsAWholeStretchWouldLeaveIt) {
    std::vector<LineTestVertex> grid;
    for (int i = 0; i <= 10; ++i) {
        grid.push_back({-20, float(i * 8 - 10), 0.5f, 0xFF00FF00});
        grid.push_back({120, float(i * 8 - 10), 0.5f, 0xFF00FF00});
        grid.push_back({float(i * 12 - 10), -20, 0.5f, 0xFF00FF00});
        grid.push_back({float(i * 12 - 10), 80, 0.5f, 0xFF00FF00});
    }
    for (int frame = 0; frame < 8; ++frame) {
        device->Clear(0, NULL, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        D3DMATRIX view = {};
        for (int i = 0; i < 4; ++i) {
            view.m[i][i] = 1;
        }
        view.m[3][0] = float(frame * 5 % 13);
        view.m[3][1] = float(frame * 3 % 7);
        device->SetTransform(D3DTS_VIEW, &view);
        lines(grid);
        for (int i = 0; i < 12; ++i) {
            const float x = float(i % 4) * 25, y = float(i / 4) * 20;
            lines({{x, y, 0.4f, 0xFFFFFF00}, {x + 9, y + 7, 0.4f, 0xFFFFFF00}});
        }
        ASSERT_EQ(device->Present(NULL, NULL, NULL, NULL), D3D_OK);
        EXPECT_EQ(wrongWindowPixels(), 0) << "frame " << frame;
    }
}

// Lines far apart in one draw that moves: its lit box is all of the buffer, yet what a present
// hands the window system is their blocks' rows.
TEST_F(DevicePresent, AMovingDrawOfLinesFarApartSendsLittleMoreThanTheirRows) {
    for (int frame = 0; frame < 6; ++frame) {
        device->Clear(0, NULL, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        const float shift = float(frame % 2);
        lines({{0, 3 + shift, 0.5f, 0xFF00FF00},
               {99, 4 + shift, 0.5f, 0xFF00FF00},
               {0, 57 + shift, 0.5f, 0xFF00FF00},
               {99, 58 - shift, 0.5f, 0xFF00FF00}});
        ASSERT_EQ(device->Present(NULL, NULL, NULL, NULL), D3D_OK);
        EXPECT_EQ(wrongWindowPixels(), 0) << "frame " << frame;
        std::vector<PixelBounds> rects;
        if (frame < 2 || !presentationLastRects(window, &rects)) {
            continue; // the first pictures are whole
        }
        int sent = 0;
        for (const PixelBounds& r : rects) {
            sent += (r.right - r.left) * (r.bottom - r.top);
        }
        EXPECT_GT(sent, 0) << "frame " << frame;
        EXPECT_LT(sent, 157 * 48 / 2) << "frame " << frame;
    }
}

// A minimised window is neither drawn into nor worked for. The first present after the
// restore shows all that was drawn meanwhile, though the window still holds the picture before.
TEST_F(DevicePresent, ARestoredWindowShowsTheFrameDrawnWhileMinimised) {
    auto frame = [&](float shift) {
        device->Clear(0, NULL, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        lines(figure(shift, 0xFF00FF00));
    };
    auto shownPixels = [&] {
        ConstPixelRect shown;
        EXPECT_TRUE(presentationShown(window, &shown));
        std::vector<std::uint32_t> copy;
        for (int y = 0; y < shown.height; ++y) {
            copy.insert(copy.end(), shown.row(y), shown.row(y) + shown.width);
        }
        return copy;
    };
    frame(0);
    ASSERT_EQ(device->Present(NULL, NULL, NULL, NULL), D3D_OK);
    const std::vector<std::uint32_t> before = shownPixels();
    windowSystemSays(SDL_WINDOWEVENT_MINIMIZED);
    for (float shift : {3.0f, 5.0f, 7.0f}) {
        frame(shift);
        ASSERT_EQ(device->Present(NULL, NULL, NULL, NULL), D3D_OK);
        EXPECT_EQ(shownPixels(), before) << "shift " << shift;
        // Not worked either: one frame's clear and draw wait, the frames before dropped.
        EXPECT_EQ(recordedWork(device), 2u) << "shift " << shift;
    }
    windowSystemSays(SDL_WINDOWEVENT_RESTORED);
    ASSERT_EQ(device->Present(NULL, NULL, NULL, NULL), D3D_OK);
    EXPECT_EQ(recordedWork(device), 0u);
    EXPECT_NE(shownPixels(), before);
    EXPECT_EQ(wrongWindowPixels(), 0);
}

} // namespace
