// The software device where Windows answers otherwise than Direct3D 9's documentation, as
// Wine's d3d9 tests record Windows (each test names the Wine test that does): it answers and
// draws as Windows does.
#include "d3d9/buffer_census.h"
#include "tests/support/device_helpers.h"
#include "tests/support/small_device_test.h"

#include <d3d9.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace {

constexpr std::uint32_t BLACK = 0xFF000000u, WHITE = 0xFFFFFFFFu, RED = 0xFFFF0000u;

class WindowsAnswers : public SmallDeviceTest {
  protected:
    // One white line from (x0, y) to (x1, y) in clip space at depth z, lighting off, the
    // depth test off unless `depthTest`.
    void drawLineAcross(float x0, float x1, float y, float z = 0.5f, bool depthTest = false) {
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
        device->SetRenderState(D3DRS_ZENABLE, depthTest ? D3DZB_TRUE : D3DZB_FALSE);
        device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
        IDirect3DVertexBuffer9* vb =
            createFilledBuffer(device, {{x0, y, z, 0xFFFFFF}, {x1, y, z, 0xFFFFFF}});
        device->SetStreamSource(0, vb, 0, sizeof(LineTestVertex));
        EXPECT_EQ(device->DrawPrimitive(D3DPT_LINELIST, 0, 1), D3D_OK);
        device->SetStreamSource(0, NULL, 0, 0);
        vb->Release();
    }
    // Pixels of `inside` where the rectangle [left, right) x [top, bottom) is, `outside`
    // elsewhere.
    static std::vector<std::uint32_t> picture(int left, int top, int right, int bottom,
                                              std::uint32_t inside, std::uint32_t outside) {
        std::vector<std::uint32_t> result(16 * 8, outside);
        for (int y = top; y < bottom; ++y) {
            for (int x = left; x < right; ++x) {
                result[static_cast<std::size_t>(y * 16 + x)] = inside;
            }
        }
        return result;
    }
};

// test_refcount: the back buffer released past zero answers 0 and lets its device go once;
// nothing is left held, so Reset still works.
TEST_F(WindowsAnswers, ABackBufferReleasedPastZeroAnswersZeroAndChangesNothing) {
    IDirect3DSurface9* surface = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &surface), D3D_OK);
    EXPECT_EQ(references(device), 2u);
    EXPECT_EQ(surface->Release(), 0u);
    EXPECT_EQ(surface->Release(), 0u);
    EXPECT_EQ(surface->Release(), 0u);
    EXPECT_EQ(references(device), 1u);
    EXPECT_EQ(surface->AddRef(), 1u) << "taken again, it holds the device again";
    EXPECT_EQ(references(device), 2u);
    EXPECT_EQ(surface->Release(), 0u);
    EXPECT_EQ(references(device), 1u);
    D3DPRESENT_PARAMETERS pp = windowedParameters(16, 8);
    EXPECT_EQ(device->Reset(&pp), D3D_OK);
    EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);
}

// A stream keeps a buffer with no references alive; released past zero it stays as it was,
// taken again it holds its device again, and unbinding it then frees it.
TEST_F(WindowsAnswers, ABoundVertexBufferReleasedPastZeroChangesNothing) {
    IDirect3DVertexBuffer9* vb = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(64, 0, 0, D3DPOOL_DEFAULT, &vb, NULL), D3D_OK);
    ASSERT_EQ(device->SetStreamSource(0, vb, 0, 16), D3D_OK);
    const int live = liveVertexBufferCount();
    EXPECT_EQ(vb->Release(), 0u);
    EXPECT_EQ(vb->Release(), 0u);
    EXPECT_EQ(references(device), 1u) << "the buffer let its device go once";
    EXPECT_EQ(liveVertexBufferCount(), live) << "the stream keeps it";
    EXPECT_EQ(vb->AddRef(), 1u);
    EXPECT_EQ(references(device), 2u);
    D3DPRESENT_PARAMETERS pp = windowedParameters(16, 8);
    EXPECT_EQ(device->Reset(&pp), D3DERR_INVALIDCALL) << "a D3DPOOL_DEFAULT buffer is held";
    EXPECT_EQ(vb->Release(), 0u);
    EXPECT_EQ(device->Reset(&pp), D3D_OK) << "Reset unbinds the stream";
    EXPECT_EQ(liveVertexBufferCount(), live - 1);
    EXPECT_EQ(references(device), 1u);
}

// test_reset sets a viewport at (10, 20) of the target's full size with depths 2 to 3;
// Windows takes it, and any other with pixels, as given.
TEST_F(WindowsAnswers, AViewportReachingPastTheTargetIsTakenAsGiven) {
    const D3DVIEWPORT9 taken[] = {{10, 20, 16, 8, 2.0f, 3.0f},
                                  {8, 4, 16, 8, 0.0f, 1.0f},
                                  {0, 0, 1u << 22, 1u << 22, 0.0f, 1.0f},
                                  {0xFFFFFFF0u, 0xFFFFFFF0u, 0xFFFFFFFFu, 0xFFFFFFFFu, 0, 1}};
    for (const D3DVIEWPORT9& v : taken) {
        ASSERT_EQ(device->SetViewport(&v), D3D_OK) << v.X << " " << v.Width;
        D3DVIEWPORT9 back = {};
        ASSERT_EQ(device->GetViewport(&back), D3D_OK);
        EXPECT_EQ(std::memcmp(&back, &v, sizeof v), 0) << v.X << " " << v.Width;
        EXPECT_EQ(device->Clear(0, NULL, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1, 0), D3D_OK);
        drawLineAcross(-1, 1, 0);
    }
    // No Windows record of an empty one: refused, as the documentation says.
    const D3DVIEWPORT9 empty[] = {{0, 0, 0, 8, 0, 1}, {0, 0, 16, 0, 0, 1}};
    for (const D3DVIEWPORT9& v : empty) {
        EXPECT_EQ(device->SetViewport(&v), D3DERR_INVALIDCALL) << v.Width << " " << v.Height;
    }
}

// What such a viewport clears and draws: only its pixels inside the target, mapped by the
// viewport as given, so a line across its middle lies at its middle even off the target.
TEST_F(WindowsAnswers, AViewportPastTheTargetClearsAndDrawsOnlyInsideIt) {
    device->Clear(0, NULL, D3DCLEAR_TARGET, BLACK, 1, 0);
    const D3DVIEWPORT9 lowerRight = {8, 4, 16, 8, 0, 1};
    ASSERT_EQ(device->SetViewport(&lowerRight), D3D_OK);
    ASSERT_EQ(device->Clear(0, NULL, D3DCLEAR_TARGET, RED, 1, 0), D3D_OK);
    EXPECT_EQ(pixels(), picture(8, 4, 16, 8, RED, BLACK));

    device->Clear(0, NULL, D3DCLEAR_TARGET, BLACK, 1, 0);
    drawLineAcross(-1, 1, 0.5f);  // y = 4 + (1 - 0.5) * 4 = 6, x from 8 to 24
    drawLineAcross(-1, 1, -0.5f); // y = 10: below the target
    EXPECT_EQ(pixels(), picture(8, 6, 16, 7, WHITE, BLACK));

    // Four million pixels wide: the first twelve are the target's left edge.
    const D3DVIEWPORT9 wide = {0, 0, 1u << 22, 8, 0, 1};
    ASSERT_EQ(device->SetViewport(&wide), D3D_OK);
    device->Clear(0, NULL, D3DCLEAR_TARGET, BLACK, 1, 0);
    drawLineAcross(-1, -1 + 24.0f / (1 << 22), 0.5f); // x from 0 to 12, y = 2
    EXPECT_EQ(pixels(), picture(0, 2, 12, 3, WHITE, BLACK));
}

// visual.c's test_viewport: a depth range narrower than 0.001, or inverted, is drawn as
// MinZ to MinZ + 0.001, so depth still tells near from far.
TEST_F(WindowsAnswers, AnEmptyOrInvertedDepthRangeIsWidenedToAThousandth) {
    for (float maxZ : {0.5f, 0.2f}) {
        SCOPED_TRACE(testing::Message() << "MaxZ " << maxZ);
        const D3DVIEWPORT9 narrow = {0, 0, 16, 8, 0.5f, maxZ};
        ASSERT_EQ(device->SetViewport(&narrow), D3D_OK);
        device->Clear(0, NULL, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, BLACK, 0.5005f, 0);
        drawLineAcross(-1, 1, 0.5f, 1.0f, true);  // at 0.501: behind what was cleared
        drawLineAcross(-1, 1, -0.5f, 0.0f, true); // at 0.5: in front
        EXPECT_EQ(pixels(), picture(0, 6, 16, 7, WHITE, BLACK));
    }
}

// visual.c's clear_test: a count with no rectangles clears the viewport, rectangles with a
// count of 0 clear nothing, and inverted rectangles are passed over; all succeed.
TEST_F(WindowsAnswers, ClearTakesACountWithNoRectanglesAsTheViewport) {
    device->Clear(0, NULL, D3DCLEAR_TARGET, BLACK, 1, 0);
    const D3DVIEWPORT9 part = {4, 2, 8, 4, 0, 1};
    ASSERT_EQ(device->SetViewport(&part), D3D_OK);
    EXPECT_EQ(device->Clear(1, NULL, D3DCLEAR_TARGET, RED, 1, 0), D3D_OK);
    EXPECT_EQ(pixels(), picture(4, 2, 12, 6, RED, BLACK));
    const D3DRECT whole = {0, 0, 16, 8};
    EXPECT_EQ(device->Clear(0, &whole, D3DCLEAR_TARGET, WHITE, 1, 0), D3D_OK);
    EXPECT_EQ(pixels(), picture(4, 2, 12, 6, RED, BLACK));

    // An inverted rectangle among good ones is passed over; the good ones are cleared.
    const D3DVIEWPORT9 all = {0, 0, 16, 8, 0, 1};
    device->SetViewport(&all);
    device->Clear(0, NULL, D3DCLEAR_TARGET, BLACK, 1, 0);
    const D3DRECT rects[] = {{0, 8, 8, 4}, {0, 0, 8, 4}, {16, 4, 8, 0}};
    EXPECT_EQ(device->Clear(3, rects, D3DCLEAR_TARGET, RED, 1, 0), D3D_OK);
    EXPECT_EQ(pixels(), picture(0, 0, 8, 4, RED, BLACK));
}

// test_swapchain_parameters: D3DSWAPEFFECT_COPY takes one back buffer at most, in
// CreateDevice and in Reset; the other swap effects up to three.
TEST_F(WindowsAnswers, CopySwapsTakeOneBackBufferAtMost) {
    const struct {
        D3DSWAPEFFECT swap;
        UINT backBuffers;
        HRESULT result;
    } cases[] = {
        {D3DSWAPEFFECT_COPY, 0, D3D_OK},
        {D3DSWAPEFFECT_COPY, 1, D3D_OK},
        {D3DSWAPEFFECT_COPY, 2, D3DERR_INVALIDCALL},
        {D3DSWAPEFFECT_COPY, 3, D3DERR_INVALIDCALL},
        {D3DSWAPEFFECT_DISCARD, 2, D3D_OK},
        {D3DSWAPEFFECT_FLIP, 3, D3D_OK},
        {D3DSWAPEFFECT_DISCARD, 4, D3DERR_INVALIDCALL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "swap " << c.swap << ", " << c.backBuffers);
        D3DPRESENT_PARAMETERS pp = windowedParameters(16, 8);
        pp.SwapEffect = c.swap;
        pp.BackBufferCount = c.backBuffers;
        IDirect3DDevice9* other = nullptr;
        EXPECT_EQ(create(&pp, &other), c.result);
        releaseIfHeld(other);
        pp.BackBufferCount = c.backBuffers;
        EXPECT_EQ(device->Reset(&pp), c.result);
        EXPECT_EQ(device->TestCooperativeLevel(),
                  c.result == D3D_OK ? D3D_OK : D3DERR_DEVICENOTRESET);
    }
}

// test_shared_handle: Windows 7 and later refuse a shared handle for a vertex buffer with
// D3DERR_NOTAVAILABLE in system memory and D3DERR_INVALIDCALL in the default pool.
TEST_F(WindowsAnswers, AVertexBufferIsNotShared) {
    HANDLE handle = nullptr;
    IDirect3DVertexBuffer9* vb = nullptr;
    EXPECT_EQ(device->CreateVertexBuffer(16, 0, 0, D3DPOOL_SYSTEMMEM, &vb, &handle),
              D3DERR_NOTAVAILABLE);
    EXPECT_EQ(device->CreateVertexBuffer(16, 0, 0, D3DPOOL_DEFAULT, &vb, &handle),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(vb, nullptr);
    EXPECT_EQ(references(device), 1u);
}

// stateblock.c and test_depthstenciltest: the states a program never set read as Windows
// starts them, not 0, and come back so after Reset.
TEST_F(WindowsAnswers, RenderStatesStartAtWindowsDefaults) {
    const float one = 1.0f;
    DWORD oneBits;
    std::memcpy(&oneBits, &one, sizeof oneBits);
    const std::pair<DWORD, DWORD> defaults[] = {
        {58, 0xFFFFFFFF},  // STENCILMASK
        {59, 0xFFFFFFFF},  // STENCILWRITEMASK
        {56, 8},           // STENCILFUNC: D3DCMP_ALWAYS
        {37, oneBits},     // FOGEND
        {168, 0xF},        // COLORWRITEENABLE
        {162, 0xFFFFFFFF}, // MULTISAMPLEMASK
        {172, 3},          // POSITIONDEGREE: D3DDEGREE_CUBIC
        {209, 1},          // BLENDOPALPHA: D3DBLENDOP_ADD
        {52, 0},           // STENCILENABLE
    };
    for (bool reset : {false, true}) {
        if (reset) {
            for (const auto& d : defaults) {
                device->SetRenderState(static_cast<D3DRENDERSTATETYPE>(d.first), 0x1234);
            }
            D3DPRESENT_PARAMETERS pp = windowedParameters(16, 8);
            ASSERT_EQ(device->Reset(&pp), D3D_OK);
        }
        for (const auto& d : defaults) {
            DWORD value = 0xDEADBEEF;
            ASSERT_EQ(device->GetRenderState(static_cast<D3DRENDERSTATETYPE>(d.first), &value),
                      D3D_OK);
            EXPECT_EQ(value, d.second) << "state " << d.first << (reset ? " after Reset" : "");
        }
    }
}

// test_vertex_buffer_alignment: a lock hands out 16-byte aligned memory, whatever the size.
TEST_F(WindowsAnswers, VertexBufferLocksAreSixteenByteAligned) {
    for (UINT size : {1u, 17u, 65u, 1025u, 1048577u}) {
        IDirect3DVertexBuffer9* vb = nullptr;
        ASSERT_EQ(device->CreateVertexBuffer(size, 0, 0, D3DPOOL_SYSTEMMEM, &vb, NULL), D3D_OK);
        void* data = nullptr;
        ASSERT_EQ(vb->Lock(0, 0, &data, 0), D3D_OK);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(data) % 16, 0u) << size;
        vb->Unlock();
        vb->Release();
    }
}

// test_destroyed_window: a device whose window is gone still clears and presents.
TEST_F(WindowsAnswers, ADeviceOutlivesItsWindow) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    HWND window = createShownWindow(L"destroyed", 64, 48);
    ASSERT_NE(window, nullptr);
    D3DPRESENT_PARAMETERS pp = windowedParameters(64, 48);
    pp.hDeviceWindow = window;
    IDirect3DDevice9* windowed = nullptr;
    ASSERT_EQ(create(&pp, &windowed), D3D_OK);
    EXPECT_EQ(windowed->Present(NULL, NULL, NULL, NULL), D3D_OK);
    DestroyWindow(window);
    EXPECT_EQ(windowed->BeginScene(), D3D_OK);
    EXPECT_EQ(windowed->Clear(0, NULL, D3DCLEAR_TARGET, 0, 0.0f, 0), D3D_OK);
    EXPECT_EQ(windowed->EndScene(), D3D_OK);
    EXPECT_EQ(windowed->Present(NULL, NULL, NULL, NULL), D3D_OK);
    EXPECT_EQ(windowed->Release(), 0u);
}

} // namespace
