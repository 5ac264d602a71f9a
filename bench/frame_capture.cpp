#include "bench/frame_capture.h"

#include "graphics/graphics_handles.h"
#include "scene/frame.h"

#include <cstring>

namespace {

constexpr UINT VERTEX_BYTES = 16;

// Passes every call on to the real device and notes what each draw is given.
class CapturingDevice final : public IDirect3DDevice9 {
  public:
    explicit CapturingDevice(IDirect3DDevice9* target) : target(target) {}
    virtual ~CapturingDevice() = default;

    std::vector<CapturedDraw> draws;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
        return target->QueryInterface(id, object);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE TestCooperativeLevel() override {
        return target->TestCooperativeLevel();
    }
    HRESULT STDMETHODCALLTYPE Reset(D3DPRESENT_PARAMETERS* p) override { return target->Reset(p); }
    HRESULT STDMETHODCALLTYPE Present(const RECT* a, const RECT* b, HWND w,
                                      const RGNDATA* r) override {
        return target->Present(a, b, w, r);
    }
    HRESULT STDMETHODCALLTYPE GetBackBuffer(UINT c, UINT i, D3DBACKBUFFER_TYPE t,
                                            IDirect3DSurface9** s) override {
        return target->GetBackBuffer(c, i, t, s);
    }
    HRESULT STDMETHODCALLTYPE CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                                 IDirect3DVertexBuffer9** buffer,
                                                 HANDLE* shared) override {
        return target->CreateVertexBuffer(length, usage, fvf, pool, buffer, shared);
    }
    HRESULT STDMETHODCALLTYPE BeginScene() override { return target->BeginScene(); }
    HRESULT STDMETHODCALLTYPE EndScene() override { return target->EndScene(); }
    HRESULT STDMETHODCALLTYPE Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR colour,
                                    float z, DWORD stencil) override {
        return target->Clear(count, rects, flags, colour, z, stencil);
    }
    HRESULT STDMETHODCALLTYPE SetTransform(D3DTRANSFORMSTATETYPE state,
                                           const D3DMATRIX* matrix) override {
        return target->SetTransform(state, matrix);
    }
    HRESULT STDMETHODCALLTYPE GetTransform(D3DTRANSFORMSTATETYPE state,
                                           D3DMATRIX* matrix) override {
        return target->GetTransform(state, matrix);
    }
    HRESULT STDMETHODCALLTYPE SetViewport(const D3DVIEWPORT9* v) override {
        return target->SetViewport(v);
    }
    HRESULT STDMETHODCALLTYPE GetViewport(D3DVIEWPORT9* v) override {
        return target->GetViewport(v);
    }
    HRESULT STDMETHODCALLTYPE SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override {
        return target->SetRenderState(state, value);
    }
    HRESULT STDMETHODCALLTYPE GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override {
        return target->GetRenderState(state, value);
    }
    HRESULT STDMETHODCALLTYPE DrawPrimitive(D3DPRIMITIVETYPE type, UINT start,
                                            UINT primitives) override {
        note(type, start, primitives);
        return target->DrawPrimitive(type, start, primitives);
    }
    HRESULT STDMETHODCALLTYPE SetFVF(DWORD fvf) override { return target->SetFVF(fvf); }
    HRESULT STDMETHODCALLTYPE GetFVF(DWORD* fvf) override { return target->GetFVF(fvf); }
    HRESULT STDMETHODCALLTYPE SetStreamSource(UINT number, IDirect3DVertexBuffer9* buffer,
                                              UINT offset, UINT stride) override {
        if (number == 0) {
            stream = buffer;
            streamOffset = offset;
        }
        return target->SetStreamSource(number, buffer, offset, stride);
    }

  private:
    void note(D3DPRIMITIVETYPE type, UINT start, UINT primitives) {
        CapturedDraw draw = {type, primitives, {}, {}, {}, {}};
        target->GetTransform(D3DTS_WORLD, &draw.world);
        target->GetTransform(D3DTS_VIEW, &draw.view);
        target->GetTransform(D3DTS_PROJECTION, &draw.projection);
        UINT count = type == D3DPT_LINELIST ? 2 * primitives : primitives + 1;
        void* bytes = nullptr;
        if (stream != nullptr && SUCCEEDED(stream->Lock(0, 0, &bytes, 0)) && bytes != nullptr) {
            const auto* first =
                static_cast<const unsigned char*>(bytes) + streamOffset + start * VERTEX_BYTES;
            draw.vertices.assign(first, first + count * VERTEX_BYTES);
            stream->Unlock();
        }
        draws.push_back(std::move(draw));
    }

    IDirect3DDevice9* target;
    IDirect3DVertexBuffer9* stream = nullptr;
    UINT streamOffset = 0;
};

} // namespace

std::vector<CapturedDraw> captureFrame(IDirect3DDevice9* target) {
    CapturingDevice capturing(target);
    IDirect3DDevice9* saved = device;
    device = &capturing;
    drawFrame();
    device = saved;
    return std::move(capturing.draws);
}
