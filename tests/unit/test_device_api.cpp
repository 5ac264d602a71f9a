// The software Direct3D 9 device through its API: creation, reference counts and release
// order, vertex buffer locks, invalid draws, back buffer read-back, states, Reset and loss.
#include "d3d9/buffer_census.h"
#include "d3d9/device_loss.h"
#include "tests/support/device_helpers.h"
#include "tests/support/small_device_test.h"

#include <d3d9.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

using Vertex = LineTestVertex;

class DeviceApi : public SmallDeviceTest {
  protected:
    IDirect3DVertexBuffer9* buffer(const std::vector<Vertex>& vertices) {
        return createFilledBuffer(device, vertices, D3DUSAGE_WRITEONLY);
    }
};

const GUID unknownId = {0, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const GUID direct3dId = {
    0x81BDCBCA, 0x64D4, 0x426D, {0xAE, 0x8D, 0xAD, 0x01, 0x47, 0xF4, 0x27, 0x5C}};
const GUID deviceId = {
    0xD0223B96, 0xBF7A, 0x43FD, {0x92, 0xBD, 0xA4, 0x3B, 0x0D, 0x82, 0xB9, 0xEB}};
const GUID resourceId = {
    0x05EEC05D, 0x8F7D, 0x4362, {0xB9, 0x99, 0xD1, 0xBA, 0xF3, 0x57, 0xC7, 0x04}};
const GUID surfaceId = {
    0x0CFBAF3A, 0x9FF6, 0x429A, {0x99, 0xB3, 0xA2, 0x79, 0x6A, 0xF8, 0xB8, 0x9B}};
const GUID vertexBufferId = {
    0xB64BB1B5, 0xFD70, 0x4DF6, {0xBF, 0x91, 0x19, 0xD0, 0xA1, 0x24, 0x55, 0xE3}};

// QueryInterface hands out the object itself for `answers`, one reference more, and
// E_NOINTERFACE with NULL for `refuses`.
void expectAnswers(IUnknown* object, std::vector<GUID> answers, GUID refuses) {
    ULONG before = references(object);
    answers.push_back(unknownId);
    for (const GUID& id : answers) {
        void* got = nullptr;
        EXPECT_EQ(object->QueryInterface(id, &got), S_OK) << std::hex << id.Data1;
        EXPECT_EQ(got, object);
        EXPECT_EQ(references(object), before + 1);
        object->Release();
    }
    void* got = object;
    EXPECT_EQ(object->QueryInterface(refuses, &got), E_NOINTERFACE);
    EXPECT_EQ(got, nullptr);
    EXPECT_EQ(references(object), before);
}

TEST(Direct3DCreate9, AnswersOnlyItsOwnSdkVersionAndInterface) {
    EXPECT_EQ(Direct3DCreate9(31), nullptr);
    EXPECT_EQ(Direct3DCreate9(33), nullptr);
    IDirect3D9* d3d = Direct3DCreate9(32);
    ASSERT_NE(d3d, nullptr);
    expectAnswers(d3d, {direct3dId}, deviceId);
    EXPECT_EQ(d3d->Release(), 0u);
}

TEST_F(DeviceApi, CreateDeviceRefusesWhatItCannotDo) {
    struct Case {
        const char* what;
        void (*change)(D3DPRESENT_PARAMETERS*);
    } cases[] = {
        {"fullscreen", [](D3DPRESENT_PARAMETERS* p) { p->Windowed = FALSE; }},
        {"too wide", [](D3DPRESENT_PARAMETERS* p) { p->BackBufferWidth = 16385; }},
        {"too high", [](D3DPRESENT_PARAMETERS* p) { p->BackBufferHeight = 0xFFFFFFFF; }},
        {"24-bit colour", [](D3DPRESENT_PARAMETERS* p) { p->BackBufferFormat = D3DFMT_R8G8B8; }},
        {"32-bit depth", [](D3DPRESENT_PARAMETERS* p) { p->AutoDepthStencilFormat = D3DFMT_D32; }},
        {"interval two",
         [](D3DPRESENT_PARAMETERS* p) { p->PresentationInterval = D3DPRESENT_INTERVAL_TWO; }},
    };
    for (const Case& c : cases) {
        D3DPRESENT_PARAMETERS pp = windowedParameters(16, 8);
        c.change(&pp);
        IDirect3DDevice9* other = reinterpret_cast<IDirect3DDevice9*>(1);
        EXPECT_EQ(create(&pp, &other), D3DERR_INVALIDCALL) << c.what;
        EXPECT_EQ(other, nullptr) << c.what;
    }
    D3DPRESENT_PARAMETERS pp = windowedParameters(16, 8);
    IDirect3DDevice9* other = nullptr;
    EXPECT_EQ(create(NULL, &other), D3DERR_INVALIDCALL);
    EXPECT_EQ(create(&pp, NULL), D3DERR_INVALIDCALL);
    EXPECT_EQ(direct3d->CreateDevice(0, D3DDEVTYPE_HAL, NULL, 0, &pp, &other), D3DERR_INVALIDCALL)
        << "no vertex processing named";
    EXPECT_EQ(direct3d->CreateDevice(1, D3DDEVTYPE_HAL, NULL, D3DCREATE_SOFTWARE_VERTEXPROCESSING,
                                     &pp, &other),
              D3DERR_INVALIDCALL);
}

TEST_F(DeviceApi, AHeadlessDeviceFillsInTheSizeAndFormatItChose) {
    D3DPRESENT_PARAMETERS pp = windowedParameters(0, 0);
    pp.BackBufferFormat = D3DFMT_UNKNOWN;
    pp.EnableAutoDepthStencil = FALSE;
    IDirect3DDevice9* headless = nullptr;
    ASSERT_EQ(create(&pp, &headless), D3D_OK);
    EXPECT_EQ(pp.BackBufferWidth, 1u);
    EXPECT_EQ(pp.BackBufferHeight, 1u);
    EXPECT_EQ(pp.BackBufferFormat, D3DFMT_X8R8G8B8);
    IDirect3DSurface9* surface = nullptr;
    ASSERT_EQ(headless->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &surface), D3D_OK);
    D3DSURFACE_DESC desc;
    ASSERT_EQ(surface->GetDesc(&desc), D3D_OK);
    EXPECT_EQ(desc.Width, 1u);
    EXPECT_EQ(desc.Height, 1u);
    EXPECT_EQ(desc.Format, D3DFMT_X8R8G8B8);
    surface->Release();
    DWORD zEnable = 7;
    headless->GetRenderState(D3DRS_ZENABLE, &zEnable);
    EXPECT_EQ(zEnable, DWORD(D3DZB_FALSE)) << "no depth buffer";
    EXPECT_EQ(headless->Clear(0, NULL, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(headless->Present(NULL, NULL, NULL, NULL), D3D_OK);
    EXPECT_EQ(headless->Release(), 0u);
}

TEST_F(DeviceApi, ObjectsAnswerForTheirOwnInterfaces) {
    expectAnswers(device, {deviceId}, direct3dId);
    IDirect3DSurface9* surface = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &surface), D3D_OK);
    expectAnswers(surface, {surfaceId, resourceId}, vertexBufferId);
    surface->Release();
    IDirect3DVertexBuffer9* vb = buffer({{0, 0, 0, 0}});
    expectAnswers(vb, {vertexBufferId, resourceId}, surfaceId);
    vb->Release();
}

// As Direct3D counts them: the device holds its IDirect3D9, each reference on the back
// buffer or a vertex buffer holds the device, and a stream binds without a reference.
TEST_F(DeviceApi, ChildrenHoldTheirDeviceAndTheDeviceItsCreator) {
    EXPECT_EQ(references(direct3d), 2u);
    IDirect3DSurface9* first = nullptr;
    IDirect3DSurface9* second = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &first), D3D_OK);
    EXPECT_EQ(references(device), 2u);
    ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &second), D3D_OK);
    EXPECT_EQ(second, first) << "one back buffer, one surface";
    EXPECT_EQ(references(first), 2u);
    EXPECT_EQ(references(device), 2u);
    EXPECT_EQ(second->Release(), 1u);

    IDirect3DVertexBuffer9* vb = buffer({{0, 0, 0, 0}, {1, 1, 0, 0}});
    EXPECT_EQ(references(device), 3u);
    EXPECT_EQ(device->SetStreamSource(0, vb, 0, sizeof(Vertex)), D3D_OK);
    EXPECT_EQ(references(vb), 1u);

    ASSERT_EQ(device->Clear(0, NULL, D3DCLEAR_TARGET, 0x00ABCDEF, 1.0f, 0), D3D_OK);
    EXPECT_EQ(device->Release(), 2u) << "the surface and the buffer keep it";
    device = nullptr;
    D3DLOCKED_RECT locked;
    ASSERT_EQ(first->LockRect(&locked, NULL, 0), D3D_OK);
    EXPECT_EQ(static_cast<std::uint32_t*>(locked.pBits)[16 * 8 - 1], 0xFFABCDEFu);
    first->UnlockRect();
    EXPECT_EQ(first->Release(), 0u);
    EXPECT_EQ(references(direct3d), 2u);
    int liveBefore = liveVertexBufferCount();
    EXPECT_EQ(vb->Release(), 0u) << "the last reference on the device went with it";
    EXPECT_EQ(liveVertexBufferCount(), liveBefore - 1) << "its stream let it go";
    EXPECT_EQ(references(direct3d), 1u);
}

TEST_F(DeviceApi, ResetLeavesASceneBegun) {
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    D3DPRESENT_PARAMETERS pp = windowedParameters(16, 8);
    ASSERT_EQ(device->Reset(&pp), D3D_OK);
    EXPECT_EQ(device->EndScene(), D3D_OK);
}

// Reset refuses while the back buffer's surface or a D3DPOOL_DEFAULT buffer is held, and
// the device then waits for a Reset that succeeds; managed buffers survive it.
TEST_F(DeviceApi, ResetRefusesWhileTheBackBufferOrADefaultPoolBufferIsHeld) {
    IDirect3DVertexBuffer9* managed = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(64, 0, 0, D3DPOOL_MANAGED, &managed, NULL), D3D_OK);
    IDirect3DSurface9* surface = nullptr;
    IDirect3DVertexBuffer9* inDefaultPool = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &surface), D3D_OK);
    ASSERT_EQ(device->CreateVertexBuffer(64, 0, 0, D3DPOOL_DEFAULT, &inDefaultPool, NULL), D3D_OK);
    D3DPRESENT_PARAMETERS pp = windowedParameters(16, 8);
    for (IUnknown* held :
         {static_cast<IUnknown*>(surface), static_cast<IUnknown*>(inDefaultPool)}) {
        EXPECT_EQ(device->Reset(&pp), D3DERR_INVALIDCALL);
        EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
        held->Release();
    }
    EXPECT_EQ(device->Reset(&pp), D3D_OK);
    EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);
    managed->Release();
}

TEST_F(DeviceApi, VertexBufferLocksStayInsideTheBuffer) {
    IDirect3DVertexBuffer9* vb = nullptr;
    EXPECT_EQ(device->CreateVertexBuffer(0, 0, 0, D3DPOOL_MANAGED, &vb, NULL), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->CreateVertexBuffer(64, 0, 0, D3DPOOL_SCRATCH, &vb, NULL), D3DERR_INVALIDCALL);
    ASSERT_EQ(device->CreateVertexBuffer(64, 0, 0x42, D3DPOOL_DEFAULT, &vb, NULL), D3D_OK);
    D3DVERTEXBUFFER_DESC desc;
    ASSERT_EQ(vb->GetDesc(&desc), D3D_OK);
    EXPECT_EQ(desc.Size, 64u);
    EXPECT_EQ(desc.FVF, 0x42u);
    EXPECT_EQ(desc.Type, D3DRTYPE_VERTEXBUFFER);
    struct Case {
        UINT offset, size;
        HRESULT result;
    } cases[] = {{0, 0, D3D_OK},
                 {0, 64, D3D_OK},
                 {16, 0, D3D_OK},
                 {63, 1, D3D_OK},
                 {60, 8, D3DERR_INVALIDCALL},
                 {64, 0, D3DERR_INVALIDCALL},
                 {1, 0xFFFFFFFF, D3DERR_INVALIDCALL},
                 {0xFFFFFFFF, 2, D3DERR_INVALIDCALL}};
    unsigned char* start = nullptr;
    vb->Lock(0, 0, reinterpret_cast<void**>(&start), 0);
    vb->Unlock();
    for (const Case& c : cases) {
        void* data = nullptr;
        EXPECT_EQ(vb->Lock(c.offset, c.size, &data, 0), c.result) << c.offset << "+" << c.size;
        if (c.result == D3D_OK) {
            EXPECT_EQ(data, start + c.offset);
            vb->Unlock();
        }
    }
    EXPECT_EQ(vb->Lock(0, 0, NULL, 0), D3DERR_INVALIDCALL);
    vb->Release();
}

// What the subset cannot draw is refused; a draw with nothing to read succeeds, as
// Direct3D's does, and draws nothing.
TEST_F(DeviceApi, InvalidDrawsDrawNothing) {
    D3DMATRIX world = {};
    world._11 = world._22 = world._33 = world._44 = 0.1f;
    device->SetTransform(D3DTS_WORLD, &world);
    device->SetRenderState(D3DRS_LIGHTING, FALSE); // lit, the white lines would be black
    device->Clear(0, NULL, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    std::vector<std::uint32_t> black = pixels();
    IDirect3DVertexBuffer9* vb = buffer({{-5, -5, 0.5f, 0xFFFFFF},
                                         {5, 5, 0.5f, 0xFFFFFF},
                                         {-5, 5, 0.5f, 0xFFFFFF},
                                         {5, -5, 0.5f, 0xFFFFFF}});
    const DWORD fvf = D3DFVF_XYZ | D3DFVF_DIFFUSE;
    struct Case {
        const char* what;
        D3DPRIMITIVETYPE type;
        UINT start, count, stride, offset;
        DWORD fvf;
        bool bound;
        HRESULT result;
    } cases[] = {
        {"triangles", D3DPT_TRIANGLELIST, 0, 1, 16, 0, fvf, true, D3DERR_INVALIDCALL},
        {"points", D3DPT_POINTLIST, 0, 2, 16, 0, fvf, true, D3DERR_INVALIDCALL},
        {"other format", D3DPT_LINELIST, 0, 1, 16, 0, D3DFVF_XYZRHW | D3DFVF_DIFFUSE, true,
         D3DERR_INVALIDCALL},
        {"no format", D3DPT_LINELIST, 0, 1, 16, 0, 0, true, D3DERR_INVALIDCALL},
        {"no primitives", D3DPT_LINELIST, 0, 0, 16, 0, fvf, true, D3D_OK},
        {"no stream", D3DPT_LINELIST, 0, 1, 16, 0, fvf, false, D3D_OK},
        {"short stride", D3DPT_LINELIST, 0, 1, 12, 0, fvf, true, D3D_OK},
        {"list past the end", D3DPT_LINELIST, 0, 3, 16, 0, fvf, true, D3D_OK},
        {"strip past the end", D3DPT_LINESTRIP, 1, 3, 16, 0, fvf, true, D3D_OK},
        {"offset past the end", D3DPT_LINELIST, 0, 2, 16, 4, fvf, true, D3D_OK},
        {"start overflows", D3DPT_LINESTRIP, 0xFFFFFFFF, 1, 16, 0, fvf, true, D3D_OK},
        {"count overflows", D3DPT_LINELIST, 0, 0x80000000, 16, 0, fvf, true, D3D_OK},
        {"stride overflows", D3DPT_LINESTRIP, 0, 1, 0xFFFFFFF0, 0, fvf, true, D3D_OK},
    };
    for (const Case& c : cases) {
        device->SetStreamSource(0, c.bound ? vb : NULL, c.offset, c.stride);
        device->SetFVF(c.fvf);
        EXPECT_EQ(device->DrawPrimitive(c.type, c.start, c.count), c.result) << c.what;
        EXPECT_EQ(pixels(), black) << c.what;
    }
    // The same buffer and state, valid: both lines are drawn.
    device->SetStreamSource(0, vb, 0, 16);
    device->SetFVF(fvf);
    EXPECT_EQ(device->DrawPrimitive(D3DPT_LINELIST, 0, 2), D3D_OK);
    EXPECT_NE(pixels(), black);
    vb->Release();
}

TEST_F(DeviceApi, StatesAreKeptAndStartFromTheDocumentedDefaults) {
    DWORD value = 0;
    const std::pair<D3DRENDERSTATETYPE, DWORD> defaults[] = {
        {D3DRS_ZENABLE, D3DZB_TRUE},     {D3DRS_ZWRITEENABLE, TRUE},
        {D3DRS_ZFUNC, D3DCMP_LESSEQUAL}, {D3DRS_LIGHTING, TRUE},
        {D3DRS_CULLMODE, D3DCULL_CCW},   {D3DRS_ALPHABLENDENABLE, FALSE}};
    for (auto d : defaults) {
        ASSERT_EQ(device->GetRenderState(d.first, &value), D3D_OK);
        EXPECT_EQ(value, d.second) << d.first;
    }
    for (auto state : {D3DRS_LIGHTING, D3DRS_CULLMODE, D3DRS_FOGENABLE, D3DRS_AMBIENT}) {
        ASSERT_EQ(device->SetRenderState(state, 0x12345), D3D_OK);
        device->GetRenderState(state, &value);
        EXPECT_EQ(value, 0x12345u) << state;
    }
    EXPECT_EQ(device->SetRenderState(static_cast<D3DRENDERSTATETYPE>(4096), 1), D3D_OK);
    ASSERT_EQ(device->GetRenderState(static_cast<D3DRENDERSTATETYPE>(4096), &value), D3D_OK);
    EXPECT_EQ(value, 0u);
    EXPECT_EQ(device->GetRenderState(D3DRS_LIGHTING, NULL), D3DERR_INVALIDCALL);

    D3DMATRIX m = {}, back = {};
    device->GetTransform(D3DTS_VIEW, &back);
    EXPECT_EQ(back._11 + back._22 + back._33 + back._44, 4.0f);
    EXPECT_EQ(back._12 + back._41, 0.0f);
    m._11 = 3;
    m._43 = 7;
    for (D3DTRANSFORMSTATETYPE t : {D3DTS_WORLD, D3DTS_VIEW, D3DTS_PROJECTION}) {
        ASSERT_EQ(device->SetTransform(t, &m), D3D_OK);
        device->GetTransform(t, &back);
        EXPECT_EQ(std::memcmp(&m, &back, sizeof m), 0) << t;
    }
    ASSERT_EQ(device->GetTransform(D3DTS_WORLDMATRIX(1), &back), D3D_OK);
    EXPECT_EQ(back._11 + back._22 + back._33 + back._44, 4.0f) << "the identity until set";
    for (D3DTRANSFORMSTATETYPE t : {D3DTS_TEXTURE0, D3DTS_WORLDMATRIX(1)}) {
        ASSERT_EQ(device->SetTransform(t, &m), D3D_OK) << t;
        device->GetTransform(t, &back);
        EXPECT_EQ(std::memcmp(&m, &back, sizeof m), 0) << t;
    }
    D3DMATRIX other = m;
    other._43 = 9;
    device->SetTransform(D3DTS_WORLDMATRIX(1), &other);
    device->GetTransform(D3DTS_WORLD, &back);
    EXPECT_EQ(back._43, 7.0f) << "the second world matrix is not the first";
    EXPECT_EQ(device->SetTransform(D3DTS_WORLD, NULL), D3DERR_INVALIDCALL);

    D3DVIEWPORT9 viewport;
    ASSERT_EQ(device->GetViewport(&viewport), D3D_OK);
    EXPECT_EQ(viewport.Width, 16u);
    EXPECT_EQ(viewport.Height, 8u);
    EXPECT_EQ(viewport.MaxZ, 1.0f);
    const D3DVIEWPORT9 empty = {0, 0, 0, 8, 0, 1};
    EXPECT_EQ(device->SetViewport(&empty), D3DERR_INVALIDCALL);
    const D3DVIEWPORT9 anyDepthRange[] = {{0, 0, 16, 8, 0, 1.5f}, {0, 0, 16, 8, NAN, 1}};
    for (const D3DVIEWPORT9& v : anyDepthRange) {
        EXPECT_EQ(device->SetViewport(&v), D3D_OK) << v.MinZ << " " << v.MaxZ;
    }

    DWORD fvf = 0;
    device->SetFVF(0x42);
    device->GetFVF(&fvf);
    EXPECT_EQ(fvf, 0x42u);

    EXPECT_EQ(device->EndScene(), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->BeginScene(), D3D_OK);
    EXPECT_EQ(device->BeginScene(), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->EndScene(), D3D_OK);
}

TEST_F(DeviceApi, BackBufferSurfaceLocksOnceAndReadsTheClearedPixels) {
    D3DRECT rect = {2, 1, 5, 3};
    device->Clear(0, NULL, D3DCLEAR_TARGET, 0x00000000, 1.0f, 0);
    device->Clear(1, &rect, D3DCLEAR_TARGET, 0x00FF8800, 1.0f, 0);
    IDirect3DSurface9* surface = nullptr;
    EXPECT_EQ(device->GetBackBuffer(1, 0, D3DBACKBUFFER_TYPE_MONO, &surface), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->GetBackBuffer(0, 1, D3DBACKBUFFER_TYPE_MONO, &surface), D3DERR_INVALIDCALL);
    ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &surface), D3D_OK);
    D3DLOCKED_RECT locked, again;
    ASSERT_EQ(surface->LockRect(&locked, NULL, D3DLOCK_READONLY), D3D_OK);
    const std::uint32_t* p0 = static_cast<std::uint32_t*>(locked.pBits);
    surface->UnlockRect();
    RECT part = {2, 1, 4, 2};
    ASSERT_EQ(surface->LockRect(&locked, &part, 0), D3D_OK);
    EXPECT_EQ(surface->LockRect(&again, NULL, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(locked.Pitch, 16 * 4);
    EXPECT_EQ(static_cast<std::uint32_t*>(locked.pBits)[0], 0xFFFF8800u);
    EXPECT_EQ(surface->UnlockRect(), D3D_OK);
    EXPECT_EQ(surface->UnlockRect(), D3DERR_INVALIDCALL);
    const RECT outside[] = {{10, 0, 17, 1}, {-1, 0, 2, 1}, {0, 7, 2, 9}, {16, 0, 16, 1}};
    for (const RECT& r : outside) {
        EXPECT_EQ(surface->LockRect(&locked, &r, 0), D3DERR_INVALIDCALL) << r.left << "," << r.top;
    }
    const RECT emptyOrInverted[] = {{5, 3, 5, 6}, {9, 3, 2, 7}};
    for (const RECT& r : emptyOrInverted) {
        ASSERT_EQ(surface->LockRect(&locked, &r, D3DLOCK_READONLY), D3D_OK) << r.left;
        EXPECT_EQ(static_cast<std::uint32_t*>(locked.pBits), p0 + 3 * 16 + r.left);
        surface->UnlockRect();
    }
    surface->Release();
    std::vector<std::uint32_t> p = pixels();
    int orange = 0;
    for (std::uint32_t v : p) {
        orange += v == 0xFFFF8800u;
    }
    EXPECT_EQ(orange, 6);
    EXPECT_EQ(p[1 * 16 + 2], 0xFFFF8800u);
    EXPECT_EQ(p[2 * 16 + 4], 0xFFFF8800u);
}

struct FormatCase {
    D3DFORMAT colour, depth;
    D3DCOLOR clear;
    std::uint32_t cleared; // as LockRect lends it out
    bool clearsStencil;
};

// Each back buffer and depth format, created and reset to, read back in its own layout.
TEST_F(DeviceApi, BackBufferAndDepthFormatsAreKeptInTheirOwnLayout) {
    const FormatCase cases[] = {
        {D3DFMT_X8R8G8B8, D3DFMT_D16, 0x12345678, 0xFF345678, false},
        {D3DFMT_A8R8G8B8, D3DFMT_D24S8, 0x12345678, 0x12345678, true},
        {D3DFMT_R5G6B5, D3DFMT_D24X8, 0x12345678, 0x32AF, false}, // channels rounded to nearest
        {D3DFMT_R5G6B5, D3DFMT_D24S8, 0xFF8C4A21, 0x8A44, true},
    };
    for (const FormatCase& c : cases) {
        for (bool reset : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.colour << " " << c.depth << " reset " << reset);
            D3DPRESENT_PARAMETERS pp = windowedParameters(8, 4);
            pp.BackBufferFormat = c.colour;
            pp.AutoDepthStencilFormat = c.depth;
            IDirect3DDevice9* made = device;
            if (reset) {
                ASSERT_EQ(device->Reset(&pp), D3D_OK);
            } else {
                ASSERT_EQ(create(&pp, &made), D3D_OK);
            }
            EXPECT_EQ(pp.BackBufferFormat, c.colour);
            EXPECT_EQ(made->Clear(0, NULL, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, c.clear, 1, 0),
                      D3D_OK);
            EXPECT_EQ(made->Clear(0, NULL, D3DCLEAR_STENCIL, 0, 1, 0),
                      c.clearsStencil ? D3D_OK : D3DERR_INVALIDCALL);
            IDirect3DSurface9* surface = nullptr;
            ASSERT_EQ(made->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &surface), D3D_OK);
            D3DSURFACE_DESC desc;
            ASSERT_EQ(surface->GetDesc(&desc), D3D_OK);
            EXPECT_EQ(desc.Format, c.colour);
            bool sixteen = c.colour == D3DFMT_R5G6B5;
            D3DLOCKED_RECT locked;
            ASSERT_EQ(surface->LockRect(&locked, NULL, 0), D3D_OK);
            EXPECT_EQ(locked.Pitch, sixteen ? 16 : 32);
            auto* row = static_cast<unsigned char*>(locked.pBits) + locked.Pitch;
            std::uint32_t read = sixteen ? reinterpret_cast<std::uint16_t*>(row)[7]
                                         : reinterpret_cast<std::uint32_t*>(row)[7];
            EXPECT_EQ(read, c.cleared);
            if (sixteen) {
                reinterpret_cast<std::uint16_t*>(row)[2] = 0x1234; // kept through the unlock
            }
            surface->UnlockRect();
            ASSERT_EQ(surface->LockRect(&locked, NULL, D3DLOCK_READONLY), D3D_OK);
            if (sixteen) {
                row = static_cast<unsigned char*>(locked.pBits) + locked.Pitch;
                EXPECT_EQ(reinterpret_cast<std::uint16_t*>(row)[2], 0x1234);
            }
            surface->UnlockRect();
            surface->Release();
            if (!reset) {
                EXPECT_EQ(made->Release(), 0u);
            }
        }
    }
}

// A line drawn into an R5G6B5 buffer reads back and presents as 16 bits hold it.
TEST_F(DeviceApi, LinesInASixteenBitBufferHoldSixteenBitColours) {
    D3DPRESENT_PARAMETERS pp = windowedParameters(16, 8);
    pp.BackBufferFormat = D3DFMT_R5G6B5;
    ASSERT_EQ(device->Reset(&pp), D3D_OK);
    D3DMATRIX projection = pixelProjection(16, 8);
    device->SetTransform(D3DTS_PROJECTION, &projection);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    IDirect3DVertexBuffer9* vb = buffer({{0, 2, 0.5f, 0xFFFF8040}, {16, 2, 0.5f, 0xFFFF8040}});
    device->SetStreamSource(0, vb, 0, sizeof(Vertex));
    device->Clear(0, NULL, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1, 0);
    ASSERT_EQ(device->DrawPrimitive(D3DPT_LINELIST, 0, 1), D3D_OK);
    IDirect3DSurface9* surface = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &surface), D3D_OK);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(surface->LockRect(&locked, NULL, D3DLOCK_READONLY), D3D_OK);
    const auto* row = reinterpret_cast<const std::uint16_t*>(
        static_cast<const unsigned char*>(locked.pBits) + 2 * locked.Pitch);
    EXPECT_EQ(row[5], 0xFC08) << "0x80 of green is 32 of 63, 0x40 of blue 8 of 31";
    surface->UnlockRect();
    surface->Release();
    vb->Release();
}

TEST_F(DeviceApi, OnlyALockableBackBufferLocks) {
    D3DPRESENT_PARAMETERS pp = windowedParameters(16, 8);
    pp.Flags = 0;
    ASSERT_EQ(device->Reset(&pp), D3D_OK);
    IDirect3DSurface9* surface = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &surface), D3D_OK);
    D3DLOCKED_RECT locked;
    EXPECT_EQ(surface->LockRect(&locked, NULL, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(surface->LockRect(&locked, NULL, D3DLOCK_READONLY), D3DERR_INVALIDCALL);
    EXPECT_EQ(surface->UnlockRect(), D3DERR_INVALIDCALL);
    surface->Release();
}

TEST_F(DeviceApi, ALostDeviceComesBackThroughReset) {
    IDirect3DVertexBuffer9* vb = buffer({{0, 0, 0.5f, 0xFFFFFF}, {0.5f, 0.5f, 0.5f, 0xFFFFFF}});
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    device->SetStreamSource(0, vb, 0, 16);
    markDeviceLost(device, 2);
    EXPECT_EQ(device->Present(NULL, NULL, NULL, NULL), D3DERR_DEVICELOST);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICELOST);
    D3DPRESENT_PARAMETERS pp = windowedParameters(32, 4);
    EXPECT_EQ(device->Reset(&pp), D3DERR_DEVICELOST) << "not while still lost";
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    // Drawing while lost succeeds and does nothing.
    device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    std::vector<std::uint32_t> before = pixels();
    EXPECT_EQ(device->Clear(0, NULL, D3DCLEAR_TARGET, 0x00FFFFFF, 1.0f, 0), D3D_OK);
    EXPECT_EQ(device->DrawPrimitive(D3DPT_LINELIST, 0, 1), D3D_OK);
    EXPECT_EQ(pixels(), before);

    EXPECT_EQ(device->Reset(&pp), D3D_OK);
    EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);
    EXPECT_EQ(device->Present(NULL, NULL, NULL, NULL), D3D_OK);
    EXPECT_EQ(pixels().size(), 32u * 4u);
    DWORD zEnable = 0;
    device->GetRenderState(D3DRS_ZENABLE, &zEnable);
    EXPECT_EQ(zEnable, DWORD(D3DZB_TRUE)) << "states back to their defaults";
    D3DVIEWPORT9 viewport;
    device->GetViewport(&viewport);
    EXPECT_EQ(viewport.Width, 32u);
    EXPECT_EQ(vb->AddRef(), 2u) << "Reset unbound the stream but the buffer lives on";
    vb->Release();
    void* data = nullptr;
    EXPECT_EQ(vb->Lock(0, 0, &data, 0), D3D_OK);
    vb->Unlock();

    D3DPRESENT_PARAMETERS bad = windowedParameters(20000, 4);
    EXPECT_EQ(device->Reset(&bad), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    EXPECT_EQ(device->Reset(&pp), D3D_OK);
    EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);
    vb->Release();
}

} // namespace
