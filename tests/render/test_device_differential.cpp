// The device that records its work and redoes only what changed must leave the back
// buffer, the depth buffer and the window exactly as the device that does all of every call's
// work at once, after every frame of any sequence of calls. Seeded random sessions drive both
// with the same calls: a scene drawn again and again under a still or moving camera, clears of
// every kind, locks that read and write, viewports, resets, losses and windows that change.
#include "tests/support/device_helpers.h"

#include "d3d9/device.h"
#include "d3d9/device_loss.h"
#include "d3d9/change_map.h"
#include "win32/presentation.h"
#include "win32/win32_state.h"

#include <d3d9.h>
#include <d3dx9.h>
#include <windows.h>

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using Random = std::mt19937;

int between(Random& random, int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
}

bool chance(Random& random, double p) {
    return std::bernoulli_distribution(p)(random);
}

float anyFloat(Random& random, float low, float high) {
    return std::uniform_real_distribution<float>(low, high)(random);
}

// A figure of the scene: the same vertices frame after frame, drawn as a list or a strip.
struct Figure {
    std::vector<LineTestVertex> vertices;
    D3DPRIMITIVETYPE type;
    bool moves; // turns a little every frame
};

// Still figures spread over the view, and small moving ones, as the program's arms are.
std::vector<Figure> makeScene(Random& random) {
    std::vector<Figure> scene;
    const D3DCOLOR colours[] = {0xFF00FF00, 0xFFFFFF00, 0xFFFF0000, 0xFF3080FF};
    for (int f = 0; f < 7; ++f) {
        Figure figure;
        figure.type = chance(random, 0.5) ? D3DPT_LINELIST : D3DPT_LINESTRIP;
        figure.moves = f >= 5;
        const float reach = figure.moves ? 1.5f : 7.0f;
        const float x = figure.moves ? anyFloat(random, -4, 4) : 0.0f;
        const int count = 2 * between(random, 2, 12);
        for (int i = 0; i < count; ++i) {
            figure.vertices.push_back(
                {x + anyFloat(random, -reach, reach), anyFloat(random, -reach, reach),
                 anyFloat(random, -reach, reach), colours[between(random, 0, 3)]});
        }
        scene.push_back(figure);
    }
    return scene;
}

class DeviceDifferential : public ::testing::Test {
  protected:
    void SetUp() override {
        // Another driver on request (the e2e tests run this under weston).
        const char* driver = std::getenv("FSCENE_TEST_VIDEODRIVER");
        setenv("SDL_VIDEODRIVER", driver != nullptr ? driver : "dummy", 1);
        for (HWND& window : windows) {
            window = createShownWindow(L"differential", 230, 170);
            ASSERT_NE(window, nullptr);
        }
        direct3d = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(direct3d, nullptr);
    }

    void TearDown() override {
        for (IDirect3DDevice9* device : devices) {
            releaseIfHeld(device);
        }
        releaseIfHeld(direct3d);
        for (HWND window : windows) {
            DestroyWindow(window);
        }
    }

    D3DPRESENT_PARAMETERS parameters(int which) const {
        D3DPRESENT_PARAMETERS pp = windowedParameters(UINT(width), UINT(height));
        pp.hDeviceWindow = windows[which];
        pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
        pp.BackBufferFormat = format;
        pp.AutoDepthStencilFormat = depthFormat;
        return pp;
    }

    void createDevices() {
        D3DPRESENT_PARAMETERS pp = parameters(0);
        ASSERT_EQ(direct3d->CreateDevice(0, D3DDEVTYPE_HAL, windows[0],
                                         D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &devices[0]),
                  D3D_OK);
        pp = parameters(1);
        ASSERT_EQ(createDeviceDoingAllWork(windows[1], &pp, &devices[1]), D3D_OK);
        both([](IDirect3DDevice9* d) {
            d->SetRenderState(D3DRS_LIGHTING, FALSE);
            d->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
        });
    }

    void both(const std::function<void(IDirect3DDevice9*)>& call) {
        for (IDirect3DDevice9* device : devices) {
            call(device);
        }
    }

    void draw(const Figure& figure, std::size_t first, std::size_t count) {
        both([&](IDirect3DDevice9* device) {
            // Made anew each time, as the program does.
            IDirect3DVertexBuffer9* buffer = createFilledBuffer(device, figure.vertices);
            ASSERT_NE(buffer, nullptr);
            device->SetStreamSource(0, buffer, 0, sizeof(LineTestVertex));
            const bool list = figure.type == D3DPT_LINELIST;
            EXPECT_EQ(
                device->DrawPrimitive(figure.type, UINT(first), UINT(list ? count / 2 : count - 1)),
                D3D_OK);
            device->SetStreamSource(0, NULL, 0, 0);
            buffer->Release();
        });
    }

    void setCamera(float angle, float height) {
        D3DXVECTOR3 eye(20 * std::sin(angle), height, -20 * std::cos(angle)), at(0, 0, 0),
            up(0, 1, 0);
        D3DXMATRIX view, projection;
        D3DXMatrixLookAtLH(&view, &eye, &at, &up);
        D3DXMatrixPerspectiveFovLH(&projection, 0.9f, float(width) / float(height), 1.0f, 60.0f);
        both([&](IDirect3DDevice9* d) {
            d->SetTransform(D3DTS_VIEW, &view);
            d->SetTransform(D3DTS_PROJECTION, &projection);
        });
    }

    // How the frames of a stretch clear and test depth: mostly as the program does, but also
    // clearing only one buffer or none, whose results depend on the frames before.
    struct Style {
        DWORD clears;
        DWORD depthCompare;
        bool depthInRect; // the depth clear covers `rect` only
        D3DRECT rect;
    };

    Style chooseStyle(Random& random) {
        const DWORD clears[] = {D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, D3DCLEAR_TARGET,
                                D3DCLEAR_ZBUFFER, 0};
        const DWORD compares[] = {D3DCMP_LESSEQUAL, D3DCMP_LESS, D3DCMP_GREATER, D3DCMP_ALWAYS};
        const LONG x = between(random, 0, width), y = between(random, 0, height);
        const D3DRECT rect = {x, y, x + between(random, 1, 100), y + between(random, 1, 100)};
        if (chance(random, 0.5)) {
            return {clears[0], compares[0], false, rect};
        }
        return {clears[between(random, 0, 3)], compares[between(random, 0, 3)], chance(random, 0.3),
                rect};
    }

    void clears(Random& random, const Style& style) {
        if (chance(random, 0.9)) {
            both([&](IDirect3DDevice9* d) {
                d->SetRenderState(D3DRS_ZFUNC, style.depthCompare);
                if (style.clears & D3DCLEAR_TARGET) {
                    d->Clear(0, NULL, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
                }
                if (style.clears & D3DCLEAR_ZBUFFER) {
                    const bool inRect = style.depthInRect;
                    d->Clear(inRect ? 1 : 0, inRect ? &style.rect : NULL, D3DCLEAR_ZBUFFER, 0, 1.0f,
                             0);
                }
            });
            return;
        }
        D3DRECT rects[3];
        const DWORD count = DWORD(between(random, 0, 3));
        for (DWORD i = 0; i < count; ++i) {
            const LONG x = between(random, -5, width), y = between(random, -5, height);
            rects[i] = {x, y, x + between(random, 0, 90), y + between(random, 0, 90)};
        }
        const DWORD flags = DWORD(between(random, 1, 7)); // target, depth and stencil
        const D3DCOLOR colour = chance(random, 0.5) ? 0xFF000000 : 0xFF000000u | random();
        const float z = chance(random, 0.5) ? 1.0f : anyFloat(random, 0, 1);
        both([&](IDirect3DDevice9* d) {
            d->Clear(count, count > 0 ? rects : NULL, flags, colour, z, 0);
        });
    }

    void setViewport(Random& random) {
        D3DVIEWPORT9 v = {0, 0, DWORD(width), DWORD(height), 0.0f, 1.0f};
        if (chance(random, 0.5)) {
            v.X = DWORD(between(random, 0, width - 1));
            v.Y = DWORD(between(random, 0, height - 1));
            // Now and then past the buffer's right and bottom, as Windows allows.
            const bool past = chance(random, 0.25);
            v.Width = DWORD(between(random, 1, past ? 2 * width : width - int(v.X)));
            v.Height = DWORD(between(random, 1, past ? 2 * height : height - int(v.Y)));
            v.MinZ = anyFloat(random, 0, 0.5f);
            v.MaxZ = anyFloat(random, 0.5f, 1);
        }
        both([&](IDirect3DDevice9* d) { d->SetViewport(&v); });
    }

    void setDepthStates(Random& random) {
        const DWORD compare = DWORD(chance(random, 0.5) ? D3DCMP_LESSEQUAL : between(random, 1, 8));
        const DWORD write = chance(random, 0.8), enable = chance(random, 0.9);
        const DWORD lighting = chance(random, 0.1), flat = chance(random, 0.3);
        both([&](IDirect3DDevice9* d) {
            d->SetRenderState(D3DRS_LIGHTING, lighting);
            d->SetRenderState(D3DRS_SHADEMODE, flat ? 1 : 2); // D3DSHADE_FLAT, _GOURAUD
            d->SetRenderState(D3DRS_ZFUNC, compare);
            d->SetRenderState(D3DRS_ZWRITEENABLE, write);
            d->SetRenderState(D3DRS_ZENABLE, enable);
        });
    }

    // A lock of a random part of the back buffer; one that may write does, the same pixels
    // into both.
    void lock(Random& random, bool writes) {
        RECT r;
        r.left = between(random, 0, width - 1);
        r.top = between(random, 0, height - 1);
        r.right = between(random, int(r.left) + 1, width);
        r.bottom = between(random, int(r.top) + 1, height);
        const std::uint32_t pixel = 0xFF000000u | random();
        both([&](IDirect3DDevice9* d) {
            IDirect3DSurface9* surface = nullptr;
            ASSERT_EQ(d->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &surface), D3D_OK);
            D3DLOCKED_RECT locked;
            ASSERT_EQ(surface->LockRect(&locked, &r, writes ? 0 : D3DLOCK_READONLY), D3D_OK);
            if (writes) {
                put(locked, 0, 0, pixel);
                put(locked, (r.right - r.left) / 2, 0, ~pixel | 0xFF000000u);
            }
            surface->UnlockRect();
            surface->Release();
        });
    }

    // A lock held while the device clears and draws: what it lends out shows their work at
    // once, in both.
    void lockAcross(Random& random, const Figure& figure) {
        const D3DCOLOR colour = 0xFF000000u | random();
        const int x = between(random, 0, width - 1), y = between(random, 0, height - 1);
        std::uint32_t seen[2][2] = {};
        for (int which = 0; which < 2; ++which) {
            IDirect3DDevice9* d = devices[which];
            IDirect3DSurface9* surface = nullptr;
            ASSERT_EQ(d->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &surface), D3D_OK);
            D3DLOCKED_RECT locked;
            ASSERT_EQ(surface->LockRect(&locked, NULL, 0), D3D_OK);
            d->Clear(0, NULL, D3DCLEAR_TARGET, colour, 1.0f, 0);
            seen[which][0] = get(locked, x, y);
            put(locked, width - 1 - x, height - 1 - y, ~colour);
            IDirect3DVertexBuffer9* buffer = createFilledBuffer(d, figure.vertices);
            ASSERT_NE(buffer, nullptr);
            d->SetStreamSource(0, buffer, 0, sizeof(LineTestVertex));
            d->DrawPrimitive(D3DPT_LINESTRIP, 0, UINT(figure.vertices.size() - 1));
            buffer->Release();
            seen[which][1] = get(locked, x, y);
            put(locked, x, y, colour ^ 0x00FF00FFu);
            surface->UnlockRect();
            surface->Release();
        }
        EXPECT_EQ(seen[0][0], seen[1][0]);
        EXPECT_EQ(seen[0][1], seen[1][1]);
    }

    void reset(Random& random) {
        if (chance(random, 0.3)) {
            const D3DFORMAT formats[] = {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_R5G6B5};
            const D3DFORMAT depths[] = {D3DFMT_D16, D3DFMT_D24S8, D3DFMT_D24X8};
            format = formats[between(random, 0, 2)];
            depthFormat = depths[between(random, 0, 2)];
        }
        if (chance(random, 0.5)) {
            const bool tiny = chance(random, 0.2);
            width = tiny ? between(random, 1, 20) : between(random, 60, 700);
            height = tiny ? between(random, 1, 20) : between(random, 60, 520);
        }
        if (chance(random, 0.3)) {
            both([](IDirect3DDevice9* d) { markDeviceLost(d, 1); });
            both([](IDirect3DDevice9* d) { d->TestCooperativeLevel(); });
        }
        for (int which = 0; which < 2; ++which) {
            D3DPRESENT_PARAMETERS pp = parameters(which);
            ASSERT_EQ(devices[which]->Reset(&pp), D3D_OK);
        }
        both([](IDirect3DDevice9* d) {
            d->SetRenderState(D3DRS_LIGHTING, FALSE);
            d->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
        });
    }

    // A window system may refuse a size (weston's kiosk shell does): what it shows is lost
    // only when the size changes.
    void changeWindows(Random& random) {
        bool lost = true;
        if (chance(random, 0.5)) {
            const int w = between(random, 1, 300), h = between(random, 1, 220);
            int before[2] = {}, after[2] = {};
            SDL_Window* first = SDL_GetWindowFromID(windowId(windows[0]));
            SDL_GetWindowSize(first, &before[0], &before[1]);
            for (HWND window : windows) {
                SDL_SetWindowSize(SDL_GetWindowFromID(windowId(window)), w, h);
            }
            SDL_GetWindowSize(first, &after[0], &after[1]);
            lost = before[0] != after[0] || before[1] != after[1];
        } else {
            for (HWND window : windows) {
                SDL_Event e = {};
                e.type = SDL_WINDOWEVENT;
                e.window.event = SDL_WINDOWEVENT_EXPOSED;
                e.window.windowID = windowId(window);
                SDL_PushEvent(&e);
            }
        }
        MSG msg;
        while (PeekMessageW(&msg, NULL, 0, 0, PM_REMOVE)) {
            DispatchMessageW(&msg);
        }
        if (lost) {
            loseScreen();
        }
    }

    // A pixel of a lock, in the back buffer's own layout: 16 bits for R5G6B5, else 32.
    int pixelBytes() const { return format == D3DFMT_R5G6B5 ? 2 : 4; }
    unsigned char* pixelAt(const D3DLOCKED_RECT& locked, int x, int y) const {
        return static_cast<unsigned char*>(locked.pBits) + y * locked.Pitch + x * pixelBytes();
    }
    std::uint32_t get(const D3DLOCKED_RECT& locked, int x, int y) const {
        std::uint32_t value = 0;
        std::memcpy(&value, pixelAt(locked, x, y), std::size_t(pixelBytes()));
        return value;
    }
    void put(const D3DLOCKED_RECT& locked, int x, int y, std::uint32_t value) const {
        std::memcpy(pixelAt(locked, x, y), &value, std::size_t(pixelBytes()));
    }

    static Uint32 windowId(HWND window) { return SDL_GetWindowID(findWindow(window)->sdl); }

    std::vector<std::uint32_t> backBuffer(IDirect3DDevice9* device) {
        std::vector<std::uint32_t> pixels;
        IDirect3DSurface9* surface = nullptr;
        if (device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &surface) != D3D_OK) {
            return pixels;
        }
        D3DLOCKED_RECT locked;
        if (surface->LockRect(&locked, NULL, D3DLOCK_READONLY) == D3D_OK) {
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) {
                    pixels.push_back(get(locked, x, y));
                }
            }
            surface->UnlockRect();
        }
        surface->Release();
        return pixels;
    }

    static std::vector<std::uint32_t> windowPixels(HWND window) {
        ConstPixelRect shown;
        std::vector<std::uint32_t> pixels;
        if (presentationShown(window, &shown)) {
            for (int y = 0; y < shown.height; ++y) {
                pixels.insert(pixels.end(), shown.row(y), shown.row(y) + shown.width);
            }
        }
        return pixels;
    }

    // What the window system shows of the first window: only what presents handed it, over
    // what it lost (a resize, an expose) filled with a colour no device draws.
    void loseScreen() { screen.clear(); }

    void noteUpdate() {
        ConstPixelRect shown;
        ASSERT_TRUE(presentationShown(windows[0], &shown));
        const std::size_t pixels = std::size_t(shown.width) * shown.height;
        if (screen.size() != pixels) {
            screen.assign(pixels, LOST);
        }
        std::vector<PixelBounds> rects;
        if (!presentationLastRects(windows[0], &rects)) {
            rects = {{0, 0, shown.width, shown.height}};
        }
        for (const PixelBounds& r : rects) {
            for (int y = r.top; y < r.bottom; ++y) {
                std::copy(shown.row(y) + r.left, shown.row(y) + r.right,
                          screen.begin() + std::ptrdiff_t(y) * shown.width + r.left);
            }
        }
    }

    // After every frame, all three alike.
    void expectAlike(const std::string& when) {
        std::vector<std::uint16_t> depths[2];
        for (int which = 0; which < 2; ++which) {
            readDepthBuffer(devices[which], &depths[which]);
        }
        ASSERT_EQ(backBuffer(devices[0]), backBuffer(devices[1])) << "back buffer " << when;
        ASSERT_EQ(depths[0], depths[1]) << "depth buffer " << when;
        const std::vector<std::uint32_t> plainWindow = windowPixels(windows[1]);
        ASSERT_EQ(windowPixels(windows[0]), plainWindow) << "window " << when;
        if (!screen.empty()) { // nothing to see between a loss and the next present
            ASSERT_EQ(screen, plainWindow) << "what reached the screen " << when;
        }
    }

    // Vertices in the back buffer's pixels: world and view the identity.
    void usePixelCoordinates() {
        D3DXMATRIX identity, projection = pixelProjection(width, height);
        D3DXMatrixIdentity(&identity);
        both([&](IDirect3DDevice9* d) {
            d->SetTransform(D3DTS_WORLD, &identity);
            d->SetTransform(D3DTS_VIEW, &identity);
            d->SetTransform(D3DTS_PROJECTION, &projection);
        });
    }

    // Lines in pixel coordinates that start, end and run within a pixel of the edges of the
    // blocks a clear fills or leaves.
    void bordersFigure(Random& random) {
        std::vector<LineTestVertex> lines;
        auto nearEdge = [&](int size, int block) {
            return float(block * between(random, 0, size / block + 1)) +
                   anyFloat(random, -1.2f, 1.2f);
        };
        const int blockWidth = 1 << BLOCK_COLUMN_SHIFT, blockHeight = 1 << BLOCK_ROW_SHIFT;
        auto anywhere = [&](int size) { return anyFloat(random, -3, float(size) + 3); };
        for (int i = 0; i < 12; ++i) {
            const bool across = chance(random, 0.5);
            const float z = anyFloat(random, 0, 1);
            lines.push_back({across ? nearEdge(width, blockWidth) : anywhere(width),
                             across ? anywhere(height) : nearEdge(height, blockHeight), z,
                             0xFFFF00FF});
            lines.push_back({chance(random, 0.5) ? nearEdge(width, blockWidth) : anywhere(width),
                             chance(random, 0.5) ? nearEdge(height, blockHeight) : anywhere(height),
                             z, 0xFF00FFFF});
        }
        usePixelCoordinates();
        draw({lines, D3DPT_LINELIST, false}, 0, lines.size());
    }

    // Rectangles cleared between draws, over what the draws before drew: mostly to the
    // colour and depth the frame cleared to, which a clear may take as already there.
    void clearBetweenDraws(Random& random) {
        D3DRECT rects[3];
        const DWORD count = DWORD(between(random, 1, 3));
        for (DWORD i = 0; i < count; ++i) {
            const LONG x = between(random, 0, width - 1), y = between(random, 0, height - 1);
            rects[i] = {x, y, x + between(random, 1, 200), y + between(random, 1, 200)};
        }
        const DWORD flags =
            chance(random, 0.5) ? D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER : DWORD(between(random, 1, 2));
        const D3DCOLOR colour = chance(random, 0.8) ? 0xFF000000 : 0xFF000000u | random();
        both([&](IDirect3DDevice9* d) { d->Clear(count, rects, flags, colour, 1.0f, 0); });
    }

    // Now and then, before one of the draws, something else happens.
    void somethingElse(Random& random, const Figure& figure) {
        switch (between(random, 0, 5)) {
        case 0:
            setDepthStates(random);
            break;
        case 1:
            setViewport(random);
            break;
        case 2:
            lockAcross(random, figure);
            break;
        case 3:
            clearBetweenDraws(random);
            break;
        default:
            lock(random, chance(random, 0.5));
            break;
        }
    }

    void frame(Random& random, const std::vector<Figure>& scene, const Style& style, int number) {
        clears(random, style);
        const int disrupted = chance(random, 0.2) ? between(random, 0, int(scene.size())) : -1;
        for (std::size_t f = 0; f < scene.size(); ++f) {
            const Figure& figure = scene[f];
            D3DXMATRIX world;
            D3DXMatrixRotationY(&world, figure.moves ? 0.3f * float(number) : 0.0f);
            both([&](IDirect3DDevice9* d) { d->SetTransform(D3DTS_WORLD, &world); });
            std::size_t first = 0, count = figure.vertices.size();
            if (chance(random, 0.01)) { // part of the figure only
                first = 2 * std::size_t(between(random, 0, int(count / 2) - 1));
                count -= first;
            }
            if (int(f) == disrupted) {
                somethingElse(random, figure);
            }
            draw(figure, first, count);
        }
        Random borders(bordersSeed);
        bordersFigure(borders);
        both([](IDirect3DDevice9* d) { d->Present(NULL, NULL, NULL, NULL); });
        noteUpdate();
        if (chance(random, 0.05)) {
            lock(random, true);
        }
    }

    HWND windows[2] = {};
    IDirect3D9* direct3d = nullptr;
    IDirect3DDevice9* devices[2] = {}; // records its work, and does all at once
    int width = 600, height = 420;
    D3DFORMAT format = D3DFMT_X8R8G8B8, depthFormat = D3DFMT_D16;
    unsigned bordersSeed = 0;
    static constexpr std::uint32_t LOST = 0x00ABCDEFu;
    std::vector<std::uint32_t> screen;
};

TEST_F(DeviceDifferential, EveryFrameOfRandomSessionsMatchesTheDeviceDoingAllWork) {
    std::vector<unsigned> seeds = {1, 2, 3, 4, 5, 6, 7, std::random_device()()};
    for (unsigned seed : seeds) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Random random(seed);
        width = 600;
        height = 420;
        format = D3DFMT_X8R8G8B8;
        depthFormat = D3DFMT_D16;
        createDevices();
        if (HasFatalFailure()) {
            return;
        }
        const std::vector<Figure> scene = makeScene(random);
        float angle = 0, lift = 6;
        Style style = {D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, D3DCMP_LESSEQUAL, false, {}};
        for (int number = 0; number < 120; ++number) {
            if (number % 10 == 0) {
                style = chooseStyle(random);
                bordersSeed = random(); // the same border lines for the stretch
            }
            // The camera still for stretches of frames, then moving every frame.
            if ((number / 10) % 3 == 1) {
                angle += 0.03f;
                lift += chance(random, 0.5) ? 0.05f : -0.05f;
            }
            setCamera(angle, lift);
            frame(random, scene, style, number);
            if (chance(random, 0.04)) {
                reset(random);
            }
            if (chance(random, 0.06)) {
                changeWindows(random);
            }
            expectAlike("after frame " + std::to_string(number));
            if (HasFatalFailure()) {
                return;
            }
        }
        both([](IDirect3DDevice9* d) { d->Release(); });
        devices[0] = devices[1] = nullptr;
    }
}

} // namespace

namespace {

// A program that never presents nor locks still has its work done now and then, so that what
// waits stays bounded; the pixels are those of the device doing all work.
TEST_F(DeviceDifferential, WorkWaitsBoundedForAProgramThatNeverLooks) {
    createDevices();
    ASSERT_FALSE(HasFatalFailure());
    Random random(11);
    const std::vector<Figure> scene = makeScene(random);
    setCamera(0.3f, 6.0f);
    std::size_t most = 0;
    for (int i = 0; i < 10000; ++i) {
        const Figure& figure = scene[std::size_t(i) % scene.size()];
        draw(figure, 0, figure.vertices.size());
        most = std::max(most, recordedWork(devices[0]));
    }
    EXPECT_GT(most, 0u);
    EXPECT_LE(most, 4096u);
    expectAlike("after many draws");
}

} // namespace

namespace {

// One figure's lines, then a clear over another's, to the colour and depth the frame cleared
// to: the clear must still clear what the lines under it drew.
TEST_F(DeviceDifferential, AClearAfterLinesClearsWhatTheyDrew) {
    createDevices();
    ASSERT_FALSE(HasFatalFailure());
    usePixelCoordinates();
    const Figure firstFigure = {
        {{10, 10, 0.5f, 0xFFFFFFFF}, {200, 100, 0.5f, 0xFFFFFFFF}}, D3DPT_LINELIST, false};
    const Figure secondFigure = {
        {{300, 10, 0.5f, 0xFF00FF00}, {500, 200, 0.5f, 0xFF00FF00}}, D3DPT_LINELIST, false};
    const D3DRECT overSecond = {280, 0, 520, 220};
    for (int frame = 0; frame < 3; ++frame) {
        both([](IDirect3DDevice9* d) {
            d->Clear(0, NULL, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        });
        draw(firstFigure, 0, 2);
        draw(secondFigure, 0, 2);
        if (frame == 2) {
            both([&](IDirect3DDevice9* d) {
                d->Clear(1, &overSecond, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
            });
        }
        both([](IDirect3DDevice9* d) { d->Present(NULL, NULL, NULL, NULL); });
        noteUpdate();
        expectAlike("after frame " + std::to_string(frame));
    }
}

} // namespace

namespace {

// More figures moving apart than the boxes of what changed keep apart.
TEST_F(DeviceDifferential, MoreFiguresMovingApartThanBoxesKeptApart) {
    createDevices();
    ASSERT_FALSE(HasFatalFailure());
    usePixelCoordinates();
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    const Figure still = {{{5, 240, 0.5f, 0xFFFFFFFF},
                           {250, 5, 0.5f, 0xFFFFFFFF},
                           {300, 20, 0.5f, 0xFFFF0000},
                           {500, 200, 0.5f, 0xFFFF0000}},
                          D3DPT_LINELIST,
                          false};
    const Figure dash = {
        {{0, 0, 0.4f, 0xFF00FF00}, {12, 5, 0.4f, 0xFF00FF00}}, D3DPT_LINELIST, true};
    for (int frame = 0; frame < 6; ++frame) {
        both([&](IDirect3DDevice9* d) {
            d->Clear(0, NULL, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
            d->SetTransform(D3DTS_WORLD, &identity);
        });
        draw(still, 0, 4);
        for (int i = 0; i < BoxList::MOST + 4; ++i) { // apart, each a pixel further each frame
            D3DXMATRIX place;
            D3DXMatrixTranslation(&place, float(10 + 45 * i + frame), float(20 + 30 * i), 0);
            both([&](IDirect3DDevice9* d) { d->SetTransform(D3DTS_WORLD, &place); });
            draw(dash, 0, 2);
        }
        both([](IDirect3DDevice9* d) { d->Present(NULL, NULL, NULL, NULL); });
        noteUpdate();
        expectAlike("after frame " + std::to_string(frame));
    }
}

} // namespace

namespace {

// Frames nobody looks at are dropped by the next frame's clears of both buffers; the first
// look then redoes what moved since the last look, not since the dropped frames.
TEST_F(DeviceDifferential, FramesNobodyLooksAtAreDroppedByTheNextFramesClears) {
    createDevices();
    ASSERT_FALSE(HasFatalFailure());
    usePixelCoordinates();
    const Figure still = {
        {{5, 240, 0.5f, 0xFFFFFFFF}, {250, 5, 0.5f, 0xFFFFFFFF}}, D3DPT_LINELIST, false};
    for (int frame = 0; frame < 6; ++frame) {
        both([](IDirect3DDevice9* d) {
            d->Clear(0, NULL, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
            d->Clear(0, NULL, D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        });
        const float x = float(40 * frame);
        const Figure moving = {
            {{x, 100, 0.4f, 0xFF00FF00}, {x + 30, 140, 0.4f, 0xFF00FF00}}, D3DPT_LINELIST, false};
        draw(still, 0, 2);
        draw(moving, 0, 2);
        if (frame == 0 || frame == 5) {
            expectAlike("frame " + std::to_string(frame));
        }
    }
    EXPECT_EQ(recordedWork(devices[0]), 0u);
}

// A clear of one buffer alone keeps what came before it in the other.
TEST_F(DeviceDifferential, AClearOfOneBufferKeepsTheWorkBeforeIt) {
    createDevices();
    ASSERT_FALSE(HasFatalFailure());
    usePixelCoordinates();
    const Figure nearLine = {
        {{10, 10, 0.2f, 0xFFFFFFFF}, {200, 100, 0.2f, 0xFFFFFFFF}}, D3DPT_LINELIST, false};
    const Figure farLine = {
        {{10, 10, 0.8f, 0xFF00FF00}, {200, 100, 0.8f, 0xFF00FF00}}, D3DPT_LINELIST, false};
    for (DWORD alone : {DWORD(D3DCLEAR_TARGET), DWORD(D3DCLEAR_ZBUFFER)}) {
        both([](IDirect3DDevice9* d) {
            d->Clear(0, NULL, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        });
        draw(nearLine, 0, 2);
        both([&](IDirect3DDevice9* d) { d->Clear(0, NULL, alone, 0xFF000000, 1.0f, 0); });
        draw(farLine, 0, 2);
        expectAlike("after a clear of " + std::to_string(alone) + " alone");
    }
}

} // namespace
