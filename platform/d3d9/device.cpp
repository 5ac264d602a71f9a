#include "d3d9/device.h"

#include "common/com_object.h"
#include "d3d9/device_loss.h"
#include "d3d9/device_parameters.h"
#include "d3d9/frame_buffers.h"
#include "d3d9/pipeline.h"
#include "d3d9/present_log.h"
#include "d3d9/rasterizer.h"
#include "d3d9/render_states.h"
#include "d3d9/surface.h"
#include "d3d9/vertex_buffer.h"
#include "win32/presentation.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <new>
#include <vector>

namespace {

constexpr UINT STREAM_COUNT = 16;
constexpr DWORD LINE_FVF = D3DFVF_XYZ | D3DFVF_DIFFUSE;

enum class Loss { none, lost, notReset };

struct Stream {
    VertexBuffer* buffer = nullptr; // bound
    UINT offset = 0;
    UINT stride = 0;
};

// Everything the device knows. Buffers are replaced by Reset; vertex buffers are not ours.
struct DeviceState {
    IDirect3D9* direct3d = nullptr; // holds a reference
    HWND focusWindow = nullptr;
    HWND window = nullptr; // NULL: headless
    D3DPRESENT_PARAMETERS parameters = {};
    FrameBuffers::Mode mode = FrameBuffers::Mode::deferred;
    std::shared_ptr<FrameBuffers> buffers;
    IDirect3DSurface9* backBufferSurface = nullptr; // the one GetBackBuffer hands out
    unsigned defaultPoolBuffers = 0;                // D3DPOOL_DEFAULT ones the application holds
    DWORD renderStates[RENDER_STATE_COUNT] = {};
    D3DMATRIX world = {}, view = {}, projection = {};
    std::map<DWORD, D3DMATRIX> otherTransforms; // kept, not used: identity until set
    D3DVIEWPORT9 viewport = {};
    DWORD fvf = 0;
    Stream streams[STREAM_COUNT];
    bool inScene = false;
    Loss loss = Loss::none;
    int lostRepliesLeft = 0;
    std::uint64_t shownPicture = 0;      // the last picture presented, 0 when it is not known
    std::vector<PixelBounds> shownRects; // kept to save allocations
    PresentLog presentLog;
};

// Each picture presented gets its own number, whichever device shows it into whichever window.
std::uint64_t nextPicture() {
    static std::atomic<std::uint64_t> last{0};
    return ++last;
}

D3DMATRIX identity() {
    D3DMATRIX m = {};
    m._11 = m._22 = m._33 = m._44 = 1.0f;
    return m;
}

void releaseStreams(DeviceState* s) {
    for (Stream& stream : s->streams) {
        if (stream.buffer != nullptr) {
            stream.buffer->unbind();
        }
        stream = Stream();
    }
}

// The state a new or reset device starts from; the buffers must already exist.
void setDefaultState(DeviceState* s) {
    setDefaultRenderStates(s->renderStates, s->buffers->hasDepth());
    s->world = s->view = s->projection = identity();
    s->otherTransforms.clear();
    s->viewport = {0,
                   0,
                   static_cast<DWORD>(s->buffers->width()),
                   static_cast<DWORD>(s->buffers->height()),
                   0.0f,
                   1.0f};
    s->fvf = 0;
    releaseStreams(s);
}

// New buffers for the parameters; null when memory ran out. Depth is kept in 16 bits
// whatever its format (the rasterizer's depth buffer); no format's depth can be locked.
std::shared_ptr<FrameBuffers> makeBuffers(const D3DPRESENT_PARAMETERS& p, FrameBuffers::Mode mode) {
    try {
        return makeFrameBuffers(static_cast<int>(p.BackBufferWidth),
                                static_cast<int>(p.BackBufferHeight),
                                p.EnableAutoDepthStencil != FALSE, mode);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

DepthMode depthMode(const DeviceState& s) {
    DWORD compare = s.renderStates[D3DRS_ZFUNC];
    bool known = compare >= D3DCMP_NEVER && compare <= D3DCMP_ALWAYS;
    return {s.renderStates[D3DRS_ZENABLE] != D3DZB_FALSE && s.buffers->hasDepth(),
            s.renderStates[D3DRS_ZWRITEENABLE] != FALSE,
            known ? static_cast<DepthCompare>(compare) : DepthCompare::always};
}

class Device final : public RefCounted<Device, IDirect3DDevice9, interface_ids::device9> {
  public:
    // Throws std::bad_alloc.
    Device(IDirect3D9* direct3d, HWND focusWindow, HWND window,
           const D3DPRESENT_PARAMETERS& parameters, std::shared_ptr<FrameBuffers> buffers,
           FrameBuffers::Mode mode) {
        s.backBufferSurface = surfaceOver(buffers, parameters);
        s.direct3d = direct3d;
        direct3d->AddRef();
        s.focusWindow = focusWindow;
        s.window = window;
        s.parameters = parameters;
        s.mode = mode;
        s.buffers = std::move(buffers);
        setDefaultState(&s);
        s.presentLog = openPresentLog();
    }
    // Nothing of ours is held by then: each reference on a surface or buffer holds one on
    // the device.
    ~Device() {
        releaseStreams(&s);
        closePresentLog(&s.presentLog);
        destroyBackBufferSurface(s.backBufferSurface);
        s.direct3d->Release();
    }

    std::size_t recordedWork() const { return s.buffers->recordedOps(); }

    bool readDepth(std::vector<std::uint16_t>* values) {
        s.buffers->resolve();
        const DepthRect depth = s.buffers->depth();
        if (depth.pixels == nullptr) {
            return false;
        }
        values->assign(depth.pixels, depth.pixels + std::size_t(depth.width) * depth.height);
        return true;
    }

    void markLost(int lostReplies) {
        s.loss = lostReplies > 0 ? Loss::lost : Loss::notReset;
        s.lostRepliesLeft = lostReplies;
    }

    HRESULT STDMETHODCALLTYPE TestCooperativeLevel() override {
        switch (s.loss) {
        case Loss::none:
            return D3D_OK;
        case Loss::lost:
            if (--s.lostRepliesLeft <= 0) {
                s.loss = Loss::notReset;
            }
            return D3DERR_DEVICELOST;
        default:
            return D3DERR_DEVICENOTRESET;
        }
    }

    HRESULT STDMETHODCALLTYPE Reset(D3DPRESENT_PARAMETERS* parameters) override {
        if (s.loss == Loss::lost) {
            return D3DERR_DEVICELOST;
        }
        if (parameters == nullptr) {
            return D3DERR_INVALIDCALL;
        }
        // As Direct3D: the back buffer is replaced, so nobody may still hold its surface, and
        // D3DPOOL_DEFAULT resources would be lost, so none may be left.
        if (!areSupported(*parameters) || isSurfaceHeld(s.backBufferSurface) ||
            s.defaultPoolBuffers > 0) {
            s.loss = Loss::notReset;
            return D3DERR_INVALIDCALL;
        }
        HWND window = parameters->hDeviceWindow ? parameters->hDeviceWindow : s.focusWindow;
        settleParameters(parameters, window);
        std::shared_ptr<FrameBuffers> buffers = makeBuffers(*parameters, s.mode);
        IDirect3DSurface9* surface = nullptr;
        try {
            if (buffers == nullptr) {
                throw std::bad_alloc();
            }
            surface = surfaceOver(buffers, *parameters);
        } catch (const std::bad_alloc&) {
            s.loss = Loss::notReset;
            return D3DERR_OUTOFVIDEOMEMORY;
        }
        destroyBackBufferSurface(s.backBufferSurface);
        s.backBufferSurface = surface;
        s.window = window;
        s.parameters = *parameters;
        s.buffers = std::move(buffers);
        s.shownPicture = 0;
        setDefaultState(&s);
        s.loss = Loss::none;
        return D3D_OK;
    }

    HRESULT STDMETHODCALLTYPE Present(const RECT* sourceRect, const RECT* destRect,
                                      HWND destWindowOverride, const RGNDATA*) override {
        if (sourceRect != nullptr || destRect != nullptr) {
            return D3DERR_INVALIDCALL;
        }
        if (s.loss != Loss::none) {
            return D3DERR_DEVICELOST;
        }
        HWND window = destWindowOverride ? destWindowOverride : s.window;
        if (window == nullptr) {
            return D3D_OK;
        }
        // A window that shows nothing (minimised, hidden) costs no drawing work: it waits
        // recorded, and the next frame's clears drop it.
        PresentationTarget target;
        if (presentationBegin(window, s.shownPicture, &target)) {
            s.buffers->resolve();
            show(window, target);
            notePresent(&s.presentLog);
        }
        // Also when nothing could be shown (e.g. minimised), so that the caller is paced.
        if (s.parameters.PresentationInterval != D3DPRESENT_INTERVAL_IMMEDIATE) {
            presentationWaitForRefresh(window);
        }
        return D3D_OK;
    }

    HRESULT STDMETHODCALLTYPE GetBackBuffer(UINT swapChain, UINT index, D3DBACKBUFFER_TYPE,
                                            IDirect3DSurface9** surface) override {
        if (surface == nullptr) {
            return D3DERR_INVALIDCALL;
        }
        *surface = nullptr;
        if (swapChain != 0 || index != 0) {
            return D3DERR_INVALIDCALL;
        }
        s.backBufferSurface->AddRef();
        *surface = s.backBufferSurface;
        return D3D_OK;
    }

    HRESULT STDMETHODCALLTYPE CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                                 IDirect3DVertexBuffer9** buffer,
                                                 HANDLE* sharedHandle) override {
        return createVertexBuffer(this, &s.defaultPoolBuffers, length, usage, fvf, pool, buffer,
                                  sharedHandle);
    }

    HRESULT STDMETHODCALLTYPE BeginScene() override {
        if (s.inScene) {
            return D3DERR_INVALIDCALL;
        }
        s.inScene = true;
        return D3D_OK;
    }

    HRESULT STDMETHODCALLTYPE EndScene() override {
        if (!s.inScene) {
            return D3DERR_INVALIDCALL;
        }
        s.inScene = false;
        return D3D_OK;
    }

    HRESULT STDMETHODCALLTYPE Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR colour,
                                    float z, DWORD) override {
        bool depthFlag = (flags & D3DCLEAR_ZBUFFER) != 0;
        bool stencilFlag = (flags & D3DCLEAR_STENCIL) != 0;
        if ((depthFlag && !s.buffers->hasDepth()) || (stencilFlag && !hasStencil())) {
            return D3DERR_INVALIDCALL;
        }
        if (s.loss != Loss::none || (flags & (D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER)) == 0) {
            return D3D_OK;
        }
        // The viewport may reach past the buffers; what is cleared may not.
        const PixelBounds viewport =
            intersect(viewportBounds(s.viewport), {0, 0, s.buffers->width(), s.buffers->height()});
        const std::uint16_t depth = depthValue(z);
        const std::uint32_t pixel = storedColour(s.parameters.BackBufferFormat, colour);
        // No rectangles, whatever the count, clear the viewport, as Windows does (clear_test).
        const DWORD areas = rects != nullptr ? count : 1;
        for (DWORD i = 0; i < areas; ++i) {
            const PixelBounds area = rects != nullptr ? clampedRect(rects[i], viewport) : viewport;
            s.buffers->clear(area, flags & (D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER), pixel, depth);
        }
        return D3D_OK;
    }

    HRESULT STDMETHODCALLTYPE SetTransform(D3DTRANSFORMSTATETYPE state,
                                           const D3DMATRIX* matrix) override {
        if (matrix == nullptr) {
            return D3DERR_INVALIDCALL;
        }
        try {
            *transformSlot(state) = *matrix;
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        return D3D_OK;
    }

    HRESULT STDMETHODCALLTYPE GetTransform(D3DTRANSFORMSTATETYPE state,
                                           D3DMATRIX* matrix) override {
        if (matrix == nullptr) {
            return D3DERR_INVALIDCALL;
        }
        const D3DMATRIX* slot = knownTransform(state);
        *matrix = slot != nullptr ? *slot : identity();
        return D3D_OK;
    }

    HRESULT STDMETHODCALLTYPE SetViewport(const D3DVIEWPORT9* viewport) override {
        if (viewport == nullptr || !isValidViewport(*viewport)) {
            return D3DERR_INVALIDCALL;
        }
        s.viewport = *viewport;
        return D3D_OK;
    }

    HRESULT STDMETHODCALLTYPE GetViewport(D3DVIEWPORT9* viewport) override {
        if (viewport == nullptr) {
            return D3DERR_INVALIDCALL;
        }
        *viewport = s.viewport;
        return D3D_OK;
    }

    // Direct3D does not refuse states it has no use for; those beyond the table read as 0.
    HRESULT STDMETHODCALLTYPE SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override {
        if (static_cast<DWORD>(state) < RENDER_STATE_COUNT) {
            s.renderStates[state] = value;
        }
        return D3D_OK;
    }

    HRESULT STDMETHODCALLTYPE GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override {
        if (value == nullptr) {
            return D3DERR_INVALIDCALL;
        }
        *value = static_cast<DWORD>(state) < RENDER_STATE_COUNT ? s.renderStates[state] : 0;
        return D3D_OK;
    }

    HRESULT STDMETHODCALLTYPE DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex,
                                            UINT primitiveCount) override {
        bool list = type == D3DPT_LINELIST;
        if ((!list && type != D3DPT_LINESTRIP) || s.fvf != LINE_FVF) {
            return D3DERR_INVALIDCALL;
        }
        std::uint64_t vertices = list ? 2ull * primitiveCount : primitiveCount + 1ull;
        const Stream& stream = s.streams[0];
        // Direct3D does not check what a draw reads; here it is checked, and nothing drawn.
        if (primitiveCount == 0 || !holdsVertices(stream, startVertex, vertices) ||
            s.loss != Loss::none) {
            return D3D_OK;
        }
        const Shading shading = {s.renderStates[D3DRS_SHADEMODE] == D3DSHADE_FLAT,
                                 s.renderStates[D3DRS_LIGHTING] != FALSE};
        const unsigned char* first =
            stream.buffer->bytes() + stream.offset + std::uint64_t(startVertex) * stream.stride;
        s.buffers->draw({first, stream.stride, static_cast<std::size_t>(vertices), list, &s.world,
                         &s.view, &s.projection, drawnViewport(s.viewport), depthMode(s), shading});
        return D3D_OK;
    }

    HRESULT STDMETHODCALLTYPE SetFVF(DWORD fvf) override {
        s.fvf = fvf;
        return D3D_OK;
    }

    HRESULT STDMETHODCALLTYPE GetFVF(DWORD* fvf) override {
        if (fvf == nullptr) {
            return D3DERR_INVALIDCALL;
        }
        *fvf = s.fvf;
        return D3D_OK;
    }

    HRESULT STDMETHODCALLTYPE SetStreamSource(UINT number, IDirect3DVertexBuffer9* data,
                                              UINT offset, UINT stride) override {
        VertexBuffer* buffer = data ? dynamic_cast<VertexBuffer*>(data) : nullptr;
        if (number >= STREAM_COUNT || (data != nullptr && buffer == nullptr)) {
            return D3DERR_INVALIDCALL;
        }
        Stream& stream = s.streams[number];
        if (buffer != nullptr) {
            buffer->bind();
        }
        if (stream.buffer != nullptr) {
            stream.buffer->unbind();
        }
        stream = {buffer, offset, stride};
        return D3D_OK;
    }

  private:
    // The stencil bits are cleared and never read: nothing here tests against them.
    bool hasStencil() const {
        return s.buffers->hasDepth() && s.parameters.AutoDepthStencilFormat == D3DFMT_D24S8;
    }

    IDirect3DSurface9* surfaceOver(const std::shared_ptr<FrameBuffers>& buffers,
                                   const D3DPRESENT_PARAMETERS& parameters) {
        return createBackBufferSurface(buffers, parameters.BackBufferFormat,
                                       (parameters.Flags & D3DPRESENTFLAG_LOCKABLE_BACKBUFFER) != 0,
                                       this);
    }

    // Stretches the back buffer into the window's pixels and shows them: when they still
    // hold this device's last picture, only what changed since.
    void show(HWND window, const PresentationTarget& target) {
        bool inRects = false;
        std::uint64_t picture = nextPicture();
        settlePixels(s.parameters.BackBufferFormat, s.buffers->colour());
        try {
            inRects = s.buffers->show(target.pixels, target.holdsPicture, &s.shownRects);
        } catch (const std::bad_alloc&) { // the window shows what it can; redone next time
            picture = 0;
        }
        s.shownPicture = picture;
        presentationEnd(window, picture, inRects ? &s.shownRects : nullptr);
    }

    // The three that drawing uses, else the kept one (made, as the identity, when missing;
    // throws std::bad_alloc).
    D3DMATRIX* transformSlot(D3DTRANSFORMSTATETYPE state) {
        switch (static_cast<DWORD>(state)) {
        case D3DTS_WORLD:
            return &s.world;
        case D3DTS_VIEW:
            return &s.view;
        case D3DTS_PROJECTION:
            return &s.projection;
        default:
            return &s.otherTransforms.emplace(state, identity()).first->second;
        }
    }

    const D3DMATRIX* knownTransform(D3DTRANSFORMSTATETYPE state) {
        auto kept = s.otherTransforms.find(state);
        if (kept != s.otherTransforms.end()) {
            return &kept->second;
        }
        DWORD id = state;
        bool used = id == D3DTS_WORLD || id == D3DTS_VIEW || id == D3DTS_PROJECTION;
        return used ? transformSlot(state) : nullptr;
    }

    static bool holdsVertices(const Stream& stream, UINT start, std::uint64_t count) {
        if (stream.buffer == nullptr || stream.stride < LINE_VERTEX_BYTES) {
            return false;
        }
        std::uint64_t size = stream.buffer->size();
        if (size < stream.offset + LINE_VERTEX_BYTES) {
            return false;
        }
        std::uint64_t lastIndex = (size - stream.offset - LINE_VERTEX_BYTES) / stream.stride;
        return start + count - 1 <= lastIndex;
    }

    DeviceState s;
};

} // namespace

namespace {

HRESULT createDeviceIn(FrameBuffers::Mode mode, IDirect3D9* direct3d, HWND focusWindow,
                       D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** device) {
    if (device == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    *device = nullptr;
    if (parameters == nullptr || !areSupported(*parameters)) {
        return D3DERR_INVALIDCALL;
    }
    HWND window = parameters->hDeviceWindow ? parameters->hDeviceWindow : focusWindow;
    if (window != nullptr && !presentationAvailable(window)) {
        return D3DERR_NOTAVAILABLE; // as Direct3D on a desktop format it cannot render to
    }
    settleParameters(parameters, window);
    std::shared_ptr<FrameBuffers> buffers = makeBuffers(*parameters, mode);
    if (buffers == nullptr) {
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    try {
        *device = new Device(direct3d, focusWindow, window, *parameters, std::move(buffers), mode);
    } catch (const std::bad_alloc&) {
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    return D3D_OK;
}

} // namespace

HRESULT createDevice(IDirect3D9* direct3d, HWND focusWindow, D3DPRESENT_PARAMETERS* parameters,
                     IDirect3DDevice9** device) {
    return createDeviceIn(FrameBuffers::Mode::deferred, direct3d, focusWindow, parameters, device);
}

HRESULT createDeviceDoingAllWork(HWND focusWindow, D3DPRESENT_PARAMETERS* parameters,
                                 IDirect3DDevice9** device) {
    IDirect3D9* direct3d = Direct3DCreate9(D3D_SDK_VERSION);
    if (direct3d == nullptr) {
        return D3DERR_NOTAVAILABLE;
    }
    const HRESULT made =
        createDeviceIn(FrameBuffers::Mode::allWork, direct3d, focusWindow, parameters, device);
    direct3d->Release(); // the device holds its own
    return made;
}

std::size_t recordedWork(IDirect3DDevice9* device) {
    auto* ours = dynamic_cast<Device*>(device);
    return ours != nullptr ? ours->recordedWork() : 0;
}

bool readDepthBuffer(IDirect3DDevice9* device, std::vector<std::uint16_t>* values) {
    auto* ours = dynamic_cast<Device*>(device);
    return ours != nullptr && ours->readDepth(values);
}

void markDeviceLost(IDirect3DDevice9* device, int lostReplies) {
    if (auto* ours = dynamic_cast<Device*>(device)) {
        ours->markLost(lostReplies);
    }
}
