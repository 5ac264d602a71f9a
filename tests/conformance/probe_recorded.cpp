// The calls whose answers Wine's d3d9 tests record of Windows (checks outside broken() and
// todo_wine) where Direct3D 9's documentation says otherwise; each group names its Wine test.
#include "tests/conformance/probe_api.h"

#include <cstring>
#include <string>

namespace {

struct Recorder {
    IDirect3D9* direct3d;
    HWND window;
    FILE* out;

    void value(const std::string& name, long long v) const { writeValue(out, name, v); }
    void result(const std::string& name, HRESULT hr) const { writeResult(out, name, hr); }

    D3DPRESENT_PARAMETERS parameters() const {
        return probePresentParameters(window, D3DFMT_X8R8G8B8, D3DFMT_D16,
                                      D3DPRESENTFLAG_LOCKABLE_BACKBUFFER);
    }
    HRESULT create(D3DPRESENT_PARAMETERS* pp, IDirect3DDevice9** device) const {
        *device = NULL;
        return direct3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                                      D3DCREATE_SOFTWARE_VERTEXPROCESSING, pp, device);
    }
    IDirect3DDevice9* device() const {
        D3DPRESENT_PARAMETERS pp = parameters();
        IDirect3DDevice9* made = NULL;
        create(&pp, &made);
        return made;
    }
};

// The colours at a few points of the back buffer, as "name RRGGBB RRGGBB ...".
void recordPoints(const Recorder& r, IDirect3DDevice9* device, const char* name,
                  const int (*points)[2], int count) {
    IDirect3DSurface9* surface = NULL;
    device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &surface);
    D3DLOCKED_RECT locked = {};
    if (surface == NULL || FAILED(surface->LockRect(&locked, NULL, D3DLOCK_READONLY))) {
        std::fprintf(r.out, "%s none\n", name);
        if (surface != NULL) {
            surface->Release();
        }
        return;
    }
    std::fprintf(r.out, "%s", name);
    for (int i = 0; i < count; ++i) {
        const char* row = static_cast<const char*>(locked.pBits) + points[i][1] * locked.Pitch;
        DWORD pixel = reinterpret_cast<const DWORD*>(row)[points[i][0]];
        std::fprintf(r.out, " %06lx", static_cast<unsigned long>(pixel & 0xffffff));
    }
    std::fprintf(r.out, "\n");
    surface->UnlockRect();
    surface->Release();
}

// test_refcount: an implicit surface released past zero answers 0 and lets its device go
// once; nothing is left held, so Reset works.
void overRelease(const Recorder& r) {
    IDirect3DDevice9* device = r.device();
    if (device == NULL) {
        return;
    }
    IDirect3DSurface9* surface = NULL;
    device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &surface);
    if (surface != NULL) {
        r.value("over-release.backbuffer.first", static_cast<long long>(surface->Release()));
        r.value("over-release.backbuffer.second", static_cast<long long>(surface->Release()));
        r.value("over-release.device", countOf(device));
        r.value("over-release.backbuffer.AddRef", static_cast<long long>(surface->AddRef()));
        r.value("over-release.device.after-AddRef", countOf(device));
        surface->Release();
    }
    D3DPRESENT_PARAMETERS pp = r.parameters();
    r.result("over-release.Reset", device->Reset(&pp));
    r.value("over-release.device.release", static_cast<long long>(device->Release()));
}

// test_reset: a viewport at (10, 20) of the target's full size with depths 2 to 3 is taken
// as given; visual.c's clear_test: Clear(1, NULL) clears the viewport, a rectangle with a
// count of 0 nothing.
void viewportsAndClears(const Recorder& r) {
    IDirect3DDevice9* device = r.device();
    if (device == NULL) {
        return;
    }
    D3DVIEWPORT9 past = {10, 20, 256, 256, 2.0f, 3.0f}, back = {};
    r.result("SetViewport.reaching-past-target", device->SetViewport(&past));
    device->GetViewport(&back);
    r.value("SetViewport.reaching-past-target.kept", std::memcmp(&back, &past, sizeof past) == 0);
    device->Clear(0, NULL, D3DCLEAR_TARGET, 0xff000000, 1.0f, 0);
    D3DVIEWPORT9 lowerRight = {128, 128, 256, 256, 0.0f, 1.0f};
    device->SetViewport(&lowerRight);
    r.result("Clear.viewport-past-target",
             device->Clear(0, NULL, D3DCLEAR_TARGET, 0xffff0000, 1, 0));
    const int corners[][2] = {{0, 0}, {127, 127}, {128, 128}, {255, 255}};
    recordPoints(r, device, "Clear.viewport-past-target.pixels", corners, 4);

    D3DVIEWPORT9 part = {64, 32, 128, 64, 0.0f, 1.0f};
    device->SetViewport(&part);
    r.result("Clear.count-1-no-rects.in-viewport",
             device->Clear(1, NULL, D3DCLEAR_TARGET, 0xff00ff00, 1.0f, 0));
    D3DRECT whole = {0, 0, 256, 256};
    r.result("Clear.count-0-with-rect",
             device->Clear(0, &whole, D3DCLEAR_TARGET, 0xff0000ff, 1, 0));
    const int points[][2] = {{0, 0}, {63, 31}, {64, 32}, {191, 95}, {192, 96}, {200, 200}};
    recordPoints(r, device, "Clear.count-1-no-rects.pixels", points, 6);
    device->Release();
}

// test_swapchain_parameters: D3DSWAPEFFECT_COPY takes one back buffer at most, the others
// three, and swap effect 0 none; in CreateDevice and in Reset alike.
void swapEffects(const Recorder& r) {
    const struct {
        const char* name;
        D3DSWAPEFFECT swap;
        UINT backBuffers;
    } cases[] = {
        {"COPY-0", D3DSWAPEFFECT_COPY, 0},           {"COPY-1", D3DSWAPEFFECT_COPY, 1},
        {"COPY-2", D3DSWAPEFFECT_COPY, 2},           {"FLIP-2", D3DSWAPEFFECT_FLIP, 2},
        {"DISCARD-3", D3DSWAPEFFECT_DISCARD, 3},     {"DISCARD-4", D3DSWAPEFFECT_DISCARD, 4},
        {"none-1", static_cast<D3DSWAPEFFECT>(0), 1}};
    IDirect3DDevice9* device = r.device();
    for (const auto& c : cases) {
        D3DPRESENT_PARAMETERS pp = r.parameters();
        pp.SwapEffect = c.swap;
        pp.BackBufferCount = c.backBuffers;
        IDirect3DDevice9* other = NULL;
        r.result(std::string("CreateDevice.swap.") + c.name, r.create(&pp, &other));
        if (other != NULL) {
            other->Release();
        }
        if (device == NULL) {
            continue;
        }
        pp.BackBufferCount = c.backBuffers;
        HRESULT reset = device->Reset(&pp);
        r.result(std::string("Reset.swap.") + c.name, reset);
        if (FAILED(reset)) {
            D3DPRESENT_PARAMETERS good = r.parameters();
            device->Reset(&good);
        }
    }
    if (device != NULL) {
        device->Release();
    }
}

// test_shared_handle: a vertex buffer is not shared; Windows 7 and later answer
// D3DERR_NOTAVAILABLE in system memory and D3DERR_INVALIDCALL in the default pool.
void sharedHandles(const Recorder& r) {
    IDirect3DDevice9* device = r.device();
    if (device == NULL) {
        return;
    }
    const struct {
        const char* name;
        D3DPOOL pool;
    } pools[] = {{"SYSTEMMEM", D3DPOOL_SYSTEMMEM}, {"DEFAULT", D3DPOOL_DEFAULT}};
    for (const auto& p : pools) {
        HANDLE handle = NULL;
        IDirect3DVertexBuffer9* buffer = NULL;
        r.result(std::string("CreateVertexBuffer.shared-handle.") + p.name,
                 device->CreateVertexBuffer(16, 0, 0, p.pool, &buffer, &handle));
        if (buffer != NULL) {
            buffer->Release();
        }
    }
    device->Release();
}

// stateblock.c: every render state Direct3D 9 names starts at Windows' value; by number, so
// that a misnumbered state shows as a difference from Wine. POINTSIZE (154) and POINTSIZE_MAX
// (166) are the driver's, DEBUGMONITORTOKEN (165) is not kept.
void renderStateDefaults(const Recorder& r) {
    const int named[][2] = {{7, 61},    {128, 138}, {139, 144}, {145, 149}, {151, 153},
                            {155, 164}, {167, 169}, {170, 177}, {178, 196}, {198, 210}};
    IDirect3DDevice9* device = r.device();
    if (device == NULL) {
        return;
    }
    for (const auto& range : named) {
        for (int state = range[0]; state < range[1]; ++state) {
            if ((state > 9 && state < 14) || state == 17 || state == 18 || state == 21 ||
                (state > 29 && state < 34) || (state > 38 && state < 48) ||
                (state > 48 && state < 52)) {
                continue; // numbers Direct3D 9 does not name
            }
            DWORD value = 0xdeadbeef;
            device->GetRenderState(static_cast<D3DRENDERSTATETYPE>(state), &value);
            r.value("renderstate.default.number-" + std::to_string(state),
                    static_cast<long long>(value));
        }
    }
    device->Release();
}

} // namespace

void probeRecordedAnswers(IDirect3D9* direct3d, HWND window, FILE* out) {
    const Recorder r = {direct3d, window, out};
    overRelease(r);
    viewportsAndClears(r);
    swapEffects(r);
    sharedHandles(r);
    renderStateDefaults(r);
}
