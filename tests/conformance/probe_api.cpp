#include "tests/conformance/probe_api.h"

#include <d3dx9.h>

#include <cmath>
#include <cstring>
#include <string>

namespace {

FILE* out = NULL;

void value(const std::string& name, long long v) {
    writeValue(out, name, v);
}

void result(const std::string& name, HRESULT hr) {
    writeResult(out, name, hr);
}

// Six significant digits, -0 and rounding dust shown as 0: implementations may differ in the
// last bits of a matrix and still agree.
void matrix(const std::string& name, const D3DMATRIX& m) {
    std::fprintf(out, "%s", name.c_str());
    for (int i = 0; i < 16; ++i) {
        float f = m.m[i / 4][i % 4];
        std::fprintf(out, " %.6g", std::fabs(f) < 1e-6f ? 0.0 : static_cast<double>(f));
    }
    std::fprintf(out, "\n");
}

// Interface identifiers as Direct3D 9 publishes them.
const GUID UNKNOWN_IID = {0x00000000, 0x0000, 0x0000, {0xc0, 0, 0, 0, 0, 0, 0, 0x46}};
const GUID DIRECT3D9_IID = {
    0x81bdcbca, 0x64d4, 0x426d, {0xae, 0x8d, 0xad, 0x01, 0x47, 0xf4, 0x27, 0x5c}};
const GUID DEVICE9_IID = {
    0xd0223b96, 0xbf7a, 0x43fd, {0x92, 0xbd, 0xa4, 0x3b, 0x0d, 0x82, 0xb9, 0xeb}};
const GUID RESOURCE9_IID = {
    0x05eec05d, 0x8f7d, 0x4362, {0xb9, 0x99, 0xd1, 0xba, 0xf3, 0x57, 0xc7, 0x04}};
const GUID SURFACE9_IID = {
    0x0cfbaf3a, 0x9ff6, 0x429a, {0x99, 0xb3, 0xa2, 0x79, 0x6a, 0xf8, 0xb8, 0x9b}};
const GUID VERTEXBUFFER9_IID = {
    0xb64bb1b5, 0xfd70, 0x4df6, {0xbf, 0x91, 0x19, 0xd0, 0xa1, 0x24, 0x55, 0xe3}};
const GUID MADE_UP_IID = {0x12345678, 0x1234, 0x5678, {1, 2, 3, 4, 5, 6, 7, 8}};

IDirect3D9* direct3d = NULL;
HWND window = NULL;

HRESULT createDevice(D3DFORMAT backBuffer, D3DFORMAT depth, DWORD flags,
                     IDirect3DDevice9** device) {
    D3DPRESENT_PARAMETERS pp = probePresentParameters(window, backBuffer, depth, flags);
    *device = NULL;
    return direct3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                                  D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, device);
}

void release(IUnknown* object) {
    if (object != NULL) {
        object->Release();
    }
}

void creationFormats() {
    const struct {
        const char* name;
        D3DFORMAT format;
    } backBuffers[] = {{"X8R8G8B8", D3DFMT_X8R8G8B8},
                       {"A8R8G8B8", D3DFMT_A8R8G8B8},
                       {"R5G6B5", D3DFMT_R5G6B5},
                       {"UNKNOWN", D3DFMT_UNKNOWN}},
      depths[] = {{"D16", D3DFMT_D16}, {"D24S8", D3DFMT_D24S8}, {"D24X8", D3DFMT_D24X8},
                  {"D32", D3DFMT_D32}, {"D15S1", D3DFMT_D15S1}, {"X8R8G8B8", D3DFMT_X8R8G8B8}};
    for (const auto& b : backBuffers) {
        IDirect3DDevice9* device = NULL;
        result(std::string("CreateDevice.backbuffer.") + b.name,
               createDevice(b.format, D3DFMT_D16, 0, &device));
        D3DSURFACE_DESC desc = {};
        if (device != NULL) {
            IDirect3DSurface9* surface = NULL;
            device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &surface);
            if (surface != NULL) {
                surface->GetDesc(&desc);
            }
            release(surface);
        }
        value(std::string("CreateDevice.backbuffer.") + b.name + ".format", desc.Format);
        release(device);
    }
    for (const auto& d : depths) {
        IDirect3DDevice9* device = NULL;
        result(std::string("CreateDevice.depth.") + d.name,
               createDevice(D3DFMT_X8R8G8B8, d.format, 0, &device));
        release(device);
    }
    IDirect3DDevice9* device = NULL;
    D3DPRESENT_PARAMETERS pp = probePresentParameters(window, D3DFMT_X8R8G8B8, D3DFMT_D16, 0);
    pp.BackBufferCount = 2;
    result("CreateDevice.backbuffer-count-2",
           direct3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                                  D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &device));
    value("CreateDevice.backbuffer-count-2.after", pp.BackBufferCount);
    release(device);
    device = NULL;
    result("CreateDevice.adapter-1",
           direct3d->CreateDevice(1, D3DDEVTYPE_HAL, window, D3DCREATE_SOFTWARE_VERTEXPROCESSING,
                                  &pp, &device));
    release(device);
    device = NULL;
    pp = probePresentParameters(window, D3DFMT_X8R8G8B8, D3DFMT_D16, 0);
    result("CreateDevice.no-vertex-processing-flag",
           direct3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window, 0, &pp, &device));
    release(device);
}

void referenceCounts() {
    value("refcount.direct3d", countOf(direct3d));
    IDirect3DDevice9* device = NULL;
    createDevice(D3DFMT_X8R8G8B8, D3DFMT_D16, D3DPRESENTFLAG_LOCKABLE_BACKBUFFER, &device);
    if (device == NULL) {
        return;
    }
    value("refcount.direct3d.with-device", countOf(direct3d));
    value("refcount.device", countOf(device));
    IDirect3DSurface9* surface = NULL;
    device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &surface);
    value("refcount.device.with-backbuffer", countOf(device));
    if (surface != NULL) {
        value("refcount.backbuffer", countOf(surface));
    }
    IDirect3DVertexBuffer9* buffer = NULL;
    device->CreateVertexBuffer(64, 0, D3DFVF_XYZ | D3DFVF_DIFFUSE, D3DPOOL_MANAGED, &buffer, NULL);
    value("refcount.device.with-vertexbuffer", countOf(device));
    if (buffer != NULL) {
        value("refcount.vertexbuffer", countOf(buffer));
        device->SetStreamSource(0, buffer, 0, 16);
        value("refcount.vertexbuffer.as-stream-source", countOf(buffer));
        device->SetStreamSource(0, NULL, 0, 0);
        value("refcount.vertexbuffer.stream-source-unset", countOf(buffer));
    }
    release(surface);
    release(buffer);
    value("refcount.device.children-released", countOf(device));
    value("refcount.device.release", static_cast<long long>(device->Release()));
    value("refcount.direct3d.device-released", countOf(direct3d));
}

// Released before its children: they stay usable, and they keep the device alive.
void releaseOrder() {
    IDirect3DDevice9* device = NULL;
    createDevice(D3DFMT_X8R8G8B8, D3DFMT_D16, D3DPRESENTFLAG_LOCKABLE_BACKBUFFER, &device);
    if (device == NULL) {
        return;
    }
    IDirect3DVertexBuffer9* buffer = NULL;
    device->CreateVertexBuffer(64, 0, D3DFVF_XYZ | D3DFVF_DIFFUSE, D3DPOOL_MANAGED, &buffer, NULL);
    if (buffer == NULL) {
        device->Release();
        return;
    }
    value("release-order.device-first", static_cast<long long>(device->Release()));
    void* data = NULL;
    result("release-order.vertexbuffer.Lock", buffer->Lock(0, 0, &data, 0));
    result("release-order.vertexbuffer.Unlock", buffer->Unlock());
    value("release-order.vertexbuffer.release", static_cast<long long>(buffer->Release()));
}

void backBufferLocks() {
    IDirect3DDevice9* device = NULL;
    createDevice(D3DFMT_X8R8G8B8, D3DFMT_D16, D3DPRESENTFLAG_LOCKABLE_BACKBUFFER, &device);
    if (device == NULL) {
        return;
    }
    IDirect3DSurface9* first = NULL;
    IDirect3DSurface9* second = NULL;
    result("GetBackBuffer", device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &first));
    device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &second);
    value("GetBackBuffer.same-object", first != NULL && first == second);
    release(second);
    IDirect3DSurface9* other = NULL;
    result("GetBackBuffer.index-1", device->GetBackBuffer(0, 1, D3DBACKBUFFER_TYPE_MONO, &other));
    release(other);
    other = NULL;
    result("GetBackBuffer.swapchain-1",
           device->GetBackBuffer(1, 0, D3DBACKBUFFER_TYPE_MONO, &other));
    release(other);
    if (first == NULL) {
        device->Release();
        return;
    }
    D3DSURFACE_DESC desc = {};
    result("backbuffer.GetDesc", first->GetDesc(&desc));
    value("backbuffer.desc.Format", desc.Format);
    value("backbuffer.desc.Type", desc.Type);
    value("backbuffer.desc.Usage", static_cast<long long>(desc.Usage));
    value("backbuffer.desc.Pool", desc.Pool);
    value("backbuffer.desc.MultiSampleType", desc.MultiSampleType);
    value("backbuffer.desc.MultiSampleQuality", static_cast<long long>(desc.MultiSampleQuality));
    value("backbuffer.desc.Width", desc.Width);
    value("backbuffer.desc.Height", desc.Height);
    D3DLOCKED_RECT whole = {};
    result("backbuffer.LockRect", first->LockRect(&whole, NULL, 0));
    value("backbuffer.LockRect.pitch-at-least-width", whole.Pitch >= 256 * 4);
    D3DLOCKED_RECT again = {};
    result("backbuffer.LockRect.while-locked", first->LockRect(&again, NULL, 0));
    result("backbuffer.UnlockRect", first->UnlockRect());
    result("backbuffer.UnlockRect.not-locked", first->UnlockRect());
    RECT part = {8, 4, 24, 20};
    D3DLOCKED_RECT partial = {};
    result("backbuffer.LockRect.part", first->LockRect(&partial, &part, D3DLOCK_READONLY));
    if (partial.pBits != NULL) {
        value("backbuffer.LockRect.part.offset", static_cast<const char*>(partial.pBits) -
                                                     static_cast<const char*>(whole.pBits) -
                                                     4 * whole.Pitch - 8 * 4);
        first->UnlockRect();
    }
    RECT outside = {200, 200, 300, 300};
    D3DLOCKED_RECT beyond = {};
    result("backbuffer.LockRect.beyond", first->LockRect(&beyond, &outside, 0));
    if (beyond.pBits != NULL) {
        first->UnlockRect();
    }
    first->Release();
    device->Release();

    createDevice(D3DFMT_X8R8G8B8, D3DFMT_D16, 0, &device);
    if (device != NULL) {
        IDirect3DSurface9* surface = NULL;
        device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &surface);
        if (surface != NULL) {
            D3DLOCKED_RECT locked = {};
            HRESULT hr = surface->LockRect(&locked, NULL, D3DLOCK_READONLY);
            result("backbuffer.not-lockable.LockRect", hr);
            if (SUCCEEDED(hr)) {
                surface->UnlockRect();
            }
            surface->Release();
        }
        device->Release();
    }
}

void queryOne(const std::string& name, IUnknown* object, const GUID& iid) {
    void* pointer = &pointer;
    HRESULT hr = object->QueryInterface(iid, &pointer);
    result("QueryInterface." + name, hr);
    // What it handed back: the object itself, NULL, or something else.
    const char* handed = pointer == NULL ? "null" : pointer == object ? "same" : "other";
    std::fprintf(out, "QueryInterface.%s.object %s\n", name.c_str(), handed);
    if (SUCCEEDED(hr) && pointer != NULL) {
        static_cast<IUnknown*>(pointer)->Release();
    }
}

void queryInterfaces() {
    queryOne("direct3d.IUnknown", direct3d, UNKNOWN_IID);
    queryOne("direct3d.IDirect3D9", direct3d, DIRECT3D9_IID);
    queryOne("direct3d.made-up", direct3d, MADE_UP_IID);
    IDirect3DDevice9* device = NULL;
    createDevice(D3DFMT_X8R8G8B8, D3DFMT_D16, 0, &device);
    if (device == NULL) {
        return;
    }
    queryOne("device.IUnknown", device, UNKNOWN_IID);
    queryOne("device.IDirect3DDevice9", device, DEVICE9_IID);
    queryOne("device.IDirect3D9", device, DIRECT3D9_IID);
    queryOne("device.made-up", device, MADE_UP_IID);
    IDirect3DSurface9* surface = NULL;
    device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &surface);
    if (surface != NULL) {
        queryOne("surface.IUnknown", surface, UNKNOWN_IID);
        queryOne("surface.IDirect3DSurface9", surface, SURFACE9_IID);
        queryOne("surface.IDirect3DResource9", surface, RESOURCE9_IID);
        queryOne("surface.made-up", surface, MADE_UP_IID);
        surface->Release();
    }
    IDirect3DVertexBuffer9* buffer = NULL;
    device->CreateVertexBuffer(64, 0, D3DFVF_XYZ | D3DFVF_DIFFUSE, D3DPOOL_MANAGED, &buffer, NULL);
    if (buffer != NULL) {
        queryOne("vertexbuffer.IUnknown", buffer, UNKNOWN_IID);
        queryOne("vertexbuffer.IDirect3DVertexBuffer9", buffer, VERTEXBUFFER9_IID);
        queryOne("vertexbuffer.IDirect3DResource9", buffer, RESOURCE9_IID);
        queryOne("vertexbuffer.made-up", buffer, MADE_UP_IID);
        buffer->Release();
    }
    device->Release();
}

const struct {
    const char* name;
    D3DRENDERSTATETYPE state;
} RENDER_STATES[] = {{"ZENABLE", D3DRS_ZENABLE},
                     {"FILLMODE", D3DRS_FILLMODE},
                     {"SHADEMODE", D3DRS_SHADEMODE},
                     {"ZWRITEENABLE", D3DRS_ZWRITEENABLE},
                     {"ALPHATESTENABLE", D3DRS_ALPHATESTENABLE},
                     {"LASTPIXEL", D3DRS_LASTPIXEL},
                     {"SRCBLEND", D3DRS_SRCBLEND},
                     {"DESTBLEND", D3DRS_DESTBLEND},
                     {"CULLMODE", D3DRS_CULLMODE},
                     {"ZFUNC", D3DRS_ZFUNC},
                     {"ALPHAREF", D3DRS_ALPHAREF},
                     {"ALPHAFUNC", D3DRS_ALPHAFUNC},
                     {"DITHERENABLE", D3DRS_DITHERENABLE},
                     {"ALPHABLENDENABLE", D3DRS_ALPHABLENDENABLE},
                     {"FOGENABLE", D3DRS_FOGENABLE},
                     {"SPECULARENABLE", D3DRS_SPECULARENABLE},
                     {"STENCILENABLE", D3DRS_STENCILENABLE},
                     {"CLIPPING", D3DRS_CLIPPING},
                     {"LIGHTING", D3DRS_LIGHTING},
                     {"AMBIENT", D3DRS_AMBIENT},
                     {"COLORVERTEX", D3DRS_COLORVERTEX},
                     {"NORMALIZENORMALS", D3DRS_NORMALIZENORMALS},
                     {"ANTIALIASEDLINEENABLE", D3DRS_ANTIALIASEDLINEENABLE}};

void renderStates(IDirect3DDevice9* device, const std::string& prefix) {
    for (const auto& s : RENDER_STATES) {
        DWORD v = 0xdeadbeef;
        HRESULT hr = device->GetRenderState(s.state, &v);
        if (FAILED(hr)) {
            result(prefix + s.name, hr);
        } else {
            value(prefix + s.name, static_cast<long long>(v));
        }
    }
}

void defaults() {
    IDirect3DDevice9* device = NULL;
    createDevice(D3DFMT_X8R8G8B8, D3DFMT_D16, 0, &device);
    if (device == NULL) {
        return;
    }
    renderStates(device, "renderstate.default.");
    D3DMATRIX m;
    const struct {
        const char* name;
        D3DTRANSFORMSTATETYPE state;
    } transforms[] = {
        {"WORLD", D3DTS_WORLD}, {"VIEW", D3DTS_VIEW}, {"PROJECTION", D3DTS_PROJECTION}};
    for (const auto& t : transforms) {
        std::memset(&m, 0xff, sizeof(m));
        result(std::string("GetTransform.default.") + t.name, device->GetTransform(t.state, &m));
        matrix(std::string("transform.default.") + t.name, m);
    }
    D3DVIEWPORT9 viewport = {};
    result("GetViewport.default", device->GetViewport(&viewport));
    std::fprintf(out, "viewport.default %lu %lu %lu %lu %g %g\n",
                 static_cast<unsigned long>(viewport.X), static_cast<unsigned long>(viewport.Y),
                 static_cast<unsigned long>(viewport.Width),
                 static_cast<unsigned long>(viewport.Height), static_cast<double>(viewport.MinZ),
                 static_cast<double>(viewport.MaxZ));
    DWORD fvf = 0xdeadbeef;
    result("GetFVF.default", device->GetFVF(&fvf));
    value("fvf.default", static_cast<long long>(fvf));
    result("TestCooperativeLevel", device->TestCooperativeLevel());
    D3DVIEWPORT9 tooBig = {200, 200, 100, 100, 0.0f, 1.0f};
    result("SetViewport.beyond-target", device->SetViewport(&tooBig));
    D3DVIEWPORT9 inverted = {0, 0, 64, 64, 0.75f, 0.25f};
    result("SetViewport.min-z-above-max-z", device->SetViewport(&inverted));
    result("SetFVF.XYZ-DIFFUSE", device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE));
    device->GetFVF(&fvf);
    value("fvf.after-set", static_cast<long long>(fvf));
    device->Release();

    createDevice(D3DFMT_X8R8G8B8, D3DFMT_UNKNOWN, 0, &device);
    if (device != NULL) {
        DWORD zEnable = 0xdeadbeef;
        device->GetRenderState(D3DRS_ZENABLE, &zEnable);
        value("renderstate.default.no-depth-buffer.ZENABLE", static_cast<long long>(zEnable));
        result("Clear.zbuffer.no-depth-buffer",
               device->Clear(0, NULL, D3DCLEAR_ZBUFFER, 0, 1.0f, 0));
        device->Release();
    }
}

// A few pixels of the back buffer, for what Clear reached: (0,0) and (100,50) outside and
// inside the viewport cleared to blue, (15,15) in the rectangle cleared to black.
void recordPixels(IDirect3DDevice9* device, const char* name) {
    IDirect3DSurface9* surface = NULL;
    device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &surface);
    D3DLOCKED_RECT locked = {};
    if (surface == NULL || FAILED(surface->LockRect(&locked, NULL, D3DLOCK_READONLY))) {
        std::fprintf(out, "%s none\n", name);
        release(surface);
        return;
    }
    std::fprintf(out, "%s", name);
    const int points[3][2] = {{0, 0}, {100, 50}, {15, 15}};
    for (const auto& p : points) {
        const DWORD* row = reinterpret_cast<const DWORD*>(static_cast<const char*>(locked.pBits) +
                                                          p[1] * locked.Pitch);
        std::fprintf(out, " %06lx", static_cast<unsigned long>(row[p[0]] & 0xffffff));
    }
    std::fprintf(out, "\n");
    surface->UnlockRect();
    surface->Release();
}

void sceneCalls() {
    IDirect3DDevice9* device = NULL;
    createDevice(D3DFMT_X8R8G8B8, D3DFMT_D16, D3DPRESENTFLAG_LOCKABLE_BACKBUFFER, &device);
    if (device == NULL) {
        return;
    }
    result("Clear.target", device->Clear(0, NULL, D3DCLEAR_TARGET, 0xffffffff, 1.0f, 0));
    result("Clear.stencil.D16", device->Clear(0, NULL, D3DCLEAR_STENCIL, 0, 1.0f, 0));
    D3DVIEWPORT9 part = {64, 32, 128, 64, 0.0f, 1.0f};
    device->SetViewport(&part);
    result("Clear.in-viewport", device->Clear(0, NULL, D3DCLEAR_TARGET, 0xff0000ff, 1.0f, 0));
    D3DVIEWPORT9 whole = {0, 0, 256, 256, 0.0f, 1.0f};
    device->SetViewport(&whole);
    D3DRECT rect = {10, 10, 20, 20};
    result("Clear.one-rect", device->Clear(1, &rect, D3DCLEAR_TARGET, 0, 1.0f, 0));
    result("Clear.no-flags", device->Clear(0, NULL, 0, 0, 1.0f, 0));
    recordPixels(device, "Clear.pixels");
    result("Clear.count-1-no-rects", device->Clear(1, NULL, D3DCLEAR_TARGET, 0, 1.0f, 0));
    result("EndScene.outside-scene", device->EndScene());
    result("BeginScene", device->BeginScene());
    result("BeginScene.inside-scene", device->BeginScene());
    result("DrawPrimitive.no-stream", device->DrawPrimitive(D3DPT_LINELIST, 0, 1));
    IDirect3DVertexBuffer9* buffer = NULL;
    device->CreateVertexBuffer(64, 0, D3DFVF_XYZ | D3DFVF_DIFFUSE, D3DPOOL_MANAGED, &buffer, NULL);
    if (buffer != NULL) {
        result("SetStreamSource", device->SetStreamSource(0, buffer, 0, 16));
        result("SetStreamSource.stream-16", device->SetStreamSource(16, buffer, 0, 16));
        device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
        result("DrawPrimitive.LINELIST", device->DrawPrimitive(D3DPT_LINELIST, 0, 2));
        result("DrawPrimitive.LINESTRIP", device->DrawPrimitive(D3DPT_LINESTRIP, 0, 3));
        result("DrawPrimitive.LINELIST.zero-count", device->DrawPrimitive(D3DPT_LINELIST, 0, 0));
        result("DrawPrimitive.TRIANGLELIST", device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1));
        result("DrawPrimitive.POINTLIST", device->DrawPrimitive(D3DPT_POINTLIST, 0, 4));
    }
    result("EndScene", device->EndScene());
    if (buffer != NULL) {
        result("DrawPrimitive.outside-scene", device->DrawPrimitive(D3DPT_LINELIST, 0, 1));
        device->SetStreamSource(0, NULL, 0, 0);
        buffer->Release();
    }
    result("Present", device->Present(NULL, NULL, NULL, NULL));
    device->Release();
}

void vertexBuffers() {
    IDirect3DDevice9* device = NULL;
    createDevice(D3DFMT_X8R8G8B8, D3DFMT_D16, 0, &device);
    if (device == NULL) {
        return;
    }
    const struct {
        const char* name;
        D3DPOOL pool;
        DWORD usage;
    } kinds[] = {{"DEFAULT", D3DPOOL_DEFAULT, 0},
                 {"DEFAULT.WRITEONLY", D3DPOOL_DEFAULT, D3DUSAGE_WRITEONLY},
                 {"DEFAULT.DYNAMIC", D3DPOOL_DEFAULT, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY},
                 {"MANAGED", D3DPOOL_MANAGED, 0},
                 {"MANAGED.DYNAMIC", D3DPOOL_MANAGED, D3DUSAGE_DYNAMIC},
                 {"SYSTEMMEM", D3DPOOL_SYSTEMMEM, 0},
                 {"SCRATCH", D3DPOOL_SCRATCH, 0}};
    for (const auto& k : kinds) {
        IDirect3DVertexBuffer9* buffer = NULL;
        std::string name = std::string("CreateVertexBuffer.") + k.name;
        result(name, device->CreateVertexBuffer(96, k.usage, D3DFVF_XYZ | D3DFVF_DIFFUSE, k.pool,
                                                &buffer, NULL));
        D3DVERTEXBUFFER_DESC desc = {};
        if (buffer != NULL) {
            buffer->GetDesc(&desc);
            buffer->Release();
        }
        std::fprintf(out, "%s.desc %d %d %lu %d %u %lu\n", name.c_str(), desc.Format, desc.Type,
                     static_cast<unsigned long>(desc.Usage), desc.Pool, desc.Size,
                     static_cast<unsigned long>(desc.FVF));
    }
    IDirect3DVertexBuffer9* buffer = NULL;
    result("CreateVertexBuffer.length-0",
           device->CreateVertexBuffer(0, 0, D3DFVF_XYZ | D3DFVF_DIFFUSE, D3DPOOL_MANAGED, &buffer,
                                      NULL));
    release(buffer);
    buffer = NULL;
    result("CreateVertexBuffer.no-fvf",
           device->CreateVertexBuffer(64, 0, 0, D3DPOOL_MANAGED, &buffer, NULL));
    release(buffer);
    buffer = NULL;
    device->CreateVertexBuffer(64, 0, D3DFVF_XYZ | D3DFVF_DIFFUSE, D3DPOOL_MANAGED, &buffer, NULL);
    if (buffer != NULL) {
        void* whole = NULL;
        void* part = NULL;
        result("vertexbuffer.Lock", buffer->Lock(0, 0, &whole, 0));
        result("vertexbuffer.Lock.nested", buffer->Lock(16, 16, &part, 0));
        if (whole != NULL && part != NULL) {
            value("vertexbuffer.Lock.nested.offset",
                  static_cast<char*>(part) - static_cast<char*>(whole));
        }
        result("vertexbuffer.Unlock", buffer->Unlock());
        result("vertexbuffer.Unlock.nested", buffer->Unlock());
        result("vertexbuffer.Unlock.not-locked", buffer->Unlock());
        buffer->Release();
    }
    device->Release();
}

void resets() {
    IDirect3DDevice9* device = NULL;
    createDevice(D3DFMT_X8R8G8B8, D3DFMT_D16, 0, &device);
    if (device == NULL) {
        return;
    }
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    D3DVIEWPORT9 small = {8, 8, 64, 64, 0.0f, 1.0f};
    device->SetViewport(&small);
    D3DPRESENT_PARAMETERS pp = probePresentParameters(window, D3DFMT_X8R8G8B8, D3DFMT_D16, 0);
    IDirect3DSurface9* held = NULL;
    device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &held);
    result("Reset.backbuffer-held", device->Reset(&pp));
    release(held);
    result("TestCooperativeLevel.after-failed-reset", device->TestCooperativeLevel());
    IDirect3DVertexBuffer9* defaultPool = NULL;
    device->CreateVertexBuffer(64, D3DUSAGE_WRITEONLY, D3DFVF_XYZ | D3DFVF_DIFFUSE, D3DPOOL_DEFAULT,
                               &defaultPool, NULL);
    result("Reset.default-pool-buffer-held", device->Reset(&pp));
    release(defaultPool);
    pp.BackBufferWidth = 128;
    pp.BackBufferHeight = 64;
    result("Reset", device->Reset(&pp));
    result("TestCooperativeLevel.after-reset", device->TestCooperativeLevel());
    IDirect3DSurface9* surface = NULL;
    device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &surface);
    if (surface != NULL) {
        D3DSURFACE_DESC desc = {};
        surface->GetDesc(&desc);
        value("Reset.backbuffer.Width", desc.Width);
        value("Reset.backbuffer.Height", desc.Height);
        surface->Release();
    }
    D3DVIEWPORT9 viewport = {};
    device->GetViewport(&viewport);
    std::fprintf(out, "Reset.viewport %lu %lu %lu %lu\n", static_cast<unsigned long>(viewport.X),
                 static_cast<unsigned long>(viewport.Y), static_cast<unsigned long>(viewport.Width),
                 static_cast<unsigned long>(viewport.Height));
    DWORD lighting = 0xdeadbeef;
    device->GetRenderState(D3DRS_LIGHTING, &lighting);
    value("Reset.renderstate.LIGHTING", static_cast<long long>(lighting));
    device->Release();
}

void d3dxMatrices() {
    D3DXMATRIX m, a, b;
    value("D3DXMatrixIdentity.returns-out", D3DXMatrixIdentity(&m) == &m);
    matrix("D3DXMatrixIdentity", m);
    D3DXMatrixTranslation(&a, 1.5f, -2.0f, 3.25f);
    matrix("D3DXMatrixTranslation", a);
    D3DXMatrixRotationX(&m, 0.5f);
    matrix("D3DXMatrixRotationX", m);
    D3DXMatrixRotationY(&b, -1.25f);
    matrix("D3DXMatrixRotationY", b);
    D3DXMatrixMultiply(&m, &a, &b);
    matrix("D3DXMatrixMultiply", m);
    D3DXMatrixMultiply(&a, &a, &b);
    matrix("D3DXMatrixMultiply.out-is-first", a);
    matrix("D3DXMATRIX.operator*", D3DXMATRIX(a) * b);
    D3DXVECTOR3 eye(2.0f, 3.0f, -8.0f), at(0.0f, 0.5f, 0.0f), up(0.0f, 1.0f, 0.0f);
    D3DXMatrixLookAtLH(&m, &eye, &at, &up);
    matrix("D3DXMatrixLookAtLH", m);
    D3DXMatrixPerspectiveFovLH(&m, D3DX_PI / 4, 4.0f / 3.0f, 1.0f, 100.0f);
    matrix("D3DXMatrixPerspectiveFovLH", m);
}

void matrixStack() {
    ID3DXMatrixStack* stack = NULL;
    result("D3DXCreateMatrixStack", D3DXCreateMatrixStack(0, &stack));
    if (stack == NULL) {
        return;
    }
    value("matrixstack.refcount", countOf(stack));
    matrix("matrixstack.top.fresh", *stack->GetTop());
    D3DXMATRIX translation, turn;
    D3DXMatrixTranslation(&translation, 1.0f, 2.0f, 3.0f);
    D3DXMatrixRotationY(&turn, 0.5f);
    result("matrixstack.LoadMatrix", stack->LoadMatrix(&translation));
    result("matrixstack.Push", stack->Push());
    result("matrixstack.MultMatrix", stack->MultMatrix(&turn));
    matrix("matrixstack.top.MultMatrix", *stack->GetTop());
    result("matrixstack.Pop", stack->Pop());
    result("matrixstack.MultMatrixLocal", stack->MultMatrixLocal(&turn));
    matrix("matrixstack.top.MultMatrixLocal", *stack->GetTop());
    result("matrixstack.LoadIdentity", stack->LoadIdentity());
    result("matrixstack.Pop.last-entry", stack->Pop());
    D3DXMATRIX* top = stack->GetTop();
    value("matrixstack.top.after-last-pop.null", top == NULL);
    if (top != NULL) {
        matrix("matrixstack.top.after-last-pop", *top);
    }
    result("matrixstack.Push.after-last-pop", stack->Push());
    value("matrixstack.release", static_cast<long long>(stack->Release()));
}

} // namespace

D3DPRESENT_PARAMETERS probePresentParameters(HWND deviceWindow, D3DFORMAT backBuffer,
                                             D3DFORMAT depth, DWORD flags) {
    D3DPRESENT_PARAMETERS pp;
    std::memset(&pp, 0, sizeof(pp));
    pp.BackBufferWidth = 256;
    pp.BackBufferHeight = 256;
    pp.BackBufferFormat = backBuffer;
    pp.BackBufferCount = 1;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.hDeviceWindow = deviceWindow;
    pp.Windowed = TRUE;
    pp.EnableAutoDepthStencil = depth != D3DFMT_UNKNOWN;
    pp.AutoDepthStencilFormat = depth;
    pp.Flags = flags;
    pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    return pp;
}

void probeApi(IDirect3D9* d3d, HWND deviceWindow, FILE* file) {
    direct3d = d3d;
    window = deviceWindow;
    out = file;
    creationFormats();
    referenceCounts();
    releaseOrder();
    backBufferLocks();
    queryInterfaces();
    defaults();
    sceneCalls();
    vertexBuffers();
    resets();
    d3dxMatrices();
    matrixStack();
    probeRecordedAnswers(d3d, deviceWindow, file);
}
